// 从表格导入: exam results from a spreadsheet into the open book, after a preview
// and a summary the teacher confirms.
#include <QDir>
#include <QFileInfo>

#include "app/ui/MainWindow.h"
#include "gradebook/NewBook.h"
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
    // With no book open, a platform's file is the natural start: the book is made from it,
    // as velmora-import does for a book that does not exist yet.
    const bool fresh = !state().data1.isBound();
    if (fresh) {
        if (dialogs().message(this,
                              QStringLiteral("还没有打开成绩册。要用表格里的学生和成绩新建一个各科成绩册吗？\n"
                                             "（先选表格，再给新成绩册起名。要导入已有的成绩册，请先打开它。）"),
                              title, Buttons::YesNo) != Answer::Yes)
            return;
    } else if (!passEditGate()) {
        return;
    }
    const QString file = dialogs().openFileName(
        this, QStringLiteral("表格文件(*.xlsx;*.xls;*.csv;*.zip)|*.xlsx;*.xls;*.csv;*.zip|所有文件(*.*)|*.*"));
    if (file.isEmpty()) return;
    QString bookPath = fresh ? QString() : state().data1.path();
    if (fresh) {
        const QString name = dialogs().saveFileName(this, QStringLiteral("成绩册文件(*.vmb)|*.vmb"));
        if (name.isEmpty()) return;
        bookPath = finalBookPath(name);
        if (QFileInfo::exists(bookPath)) {
            dialogs().message(this,
                              QStringLiteral("文件“%1”已经存在。新建的成绩册要用一个新名字；要导入到它里面，请先打开它。")
                                  .arg(QDir::toNativeSeparators(bookPath)),
                              title);
            return;
        }
    }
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
        if (!written) {
            dialogs().message(this, error, title);
            if (!fresh) state().data1.requery();
            return;
        }
        if (fresh)
            openBookPath(bookPath, true);
        else
            state().data1.requery();
        return;
    }
}

}  // namespace velmora
