// 从表格导入: exam results from a spreadsheet into the open book, after a preview
// and a summary the teacher confirms.
#include <QDir>
#include <QFileInfo>

#include "app/ui/MainWindow.h"
#include "import/ImportPlan.h"
#include "import/ui/ImportDialog.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

// A message box grows with its text; a long list is cut and says how long it was.
QString shortened(const QString& text, int maxLines = 30)
{
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    if (lines.size() <= maxLines) return lines.join(QLatin1Char('\n'));
    return lines.mid(0, maxLines).join(QLatin1Char('\n')) +
           QStringLiteral("\n……（还有 %1 行未列出）").arg(lines.size() - maxLines);
}

}  // namespace

void MainWindow::importSpreadsheet() {
    const QString title = QStringLiteral("从表格导入");
    if (!state().data1.isBound()) {
        dialogs().message(this, QStringLiteral("请先打开或新建成绩册，再从表格导入成绩。"), title);
        return;
    }
    if (!passEditGate()) return;
    const QString bookPath = state().data1.path();
    const QString file = dialogs().openFileName(
        this, QStringLiteral("表格文件(*.xlsx;*.xls;*.csv;*.zip)|*.xlsx;*.xls;*.csv;*.zip|所有文件(*.*)|*.*"));
    if (file.isEmpty()) return;
    import::Workbook workbook;
    import::BookColumns columns;
    QString error;
    if (!import::readWorkbook(file, &workbook, &error) || !import::bookColumnsOf(bookPath, false, &columns, &error)) {
        dialogs().message(this, error, title);
        return;
    }
    import::ImportDialog preview(workbook, bookPath, columns, this);
    for (;;) {
        if (preview.exec() != QDialog::Accepted) return;
        import::Plan plan;
        if (!import::makePlan(workbook, bookPath, preview.options(), &plan, &error)) {
            dialogs().message(this, error, title);
            continue;
        }
        const QString question = shortened(import::summaryText(plan)) + QStringLiteral("\n\n要导入吗？");
        if (dialogs().message(this, question, title, Buttons::OkCancel) != Answer::Ok) return;
        const bool written = import::applyPlan(plan, &error);
        state().data1.requery();
        if (!written) dialogs().message(this, error, title);
        return;
    }
}

}  // namespace velmora
