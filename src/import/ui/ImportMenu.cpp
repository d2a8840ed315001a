// 从表格导入: exam results from a spreadsheet into the open book, after a preview
// and a summary the teacher confirms.
#include "import/ui/ImportMenu.h"

#include <QAction>
#include <QWidget>
#include <QDir>
#include <QFileInfo>

#include "assign/FileAssigned.h"
#include "exam/ui/ExamOverlay.h"
#include "gradebook/NewBook.h"
#include "import/ImportPlan.h"
#include "import/Rows.h"
#include "import/ui/ImportDialog.h"
#include "shell/AppState.h"
#include "shell/ui/RoomHost.h"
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

void importSpreadsheet(RoomHost& host) {
    AppState& state = host.state();
    UserDialogs& dialogs = host.dialogs();
    QWidget* owner = host.owner();
    const QString title = QStringLiteral("从表格导入");
    // With no book open, a platform's file is the natural start: the book is made from it,
    // as velmora-import does for a book that does not exist yet.
    const bool fresh = !state.data1.isBound();
    if (fresh) {
        if (dialogs.message(owner,
                              QStringLiteral("还没有打开成绩册。要用表格里的学生和成绩新建一个各科成绩册吗？\n"
                                             "（先选表格，再给新成绩册起名。要导入已有的成绩册，请先打开它。）"),
                              title, Buttons::YesNo) != Answer::Yes)
            return;
    } else if (!host.passEditGate()) {
        return;
    }
    const QString file = dialogs.openFileName(
        owner, QStringLiteral("表格文件(*.xlsx;*.xls;*.csv;*.zip)|*.xlsx;*.xls;*.csv;*.zip|所有文件(*.*)|*.*"));
    if (file.isEmpty()) return;
    QString bookPath = fresh ? QString() : state.data1.path();
    if (fresh) {
        const QString name = dialogs.saveFileName(owner, QStringLiteral("成绩册文件(*.vmb)|*.vmb"));
        if (name.isEmpty()) return;
        bookPath = finalBookPath(name);
        if (QFileInfo::exists(bookPath)) {
            dialogs.message(owner,
                              QStringLiteral("文件“%1”已经存在。新建的成绩册要用一个新名字；要导入到它里面，请先打开它。")
                                  .arg(QDir::toNativeSeparators(bookPath)),
                              title);
            return;
        }
    }
    // The open book is planned and written on its own connection, by its own layout:
    // its columns are known without reading a row.
    import::Target target{bookPath, nullptr, nullptr, {}};
    import::BookColumns columns;
    if (!fresh) {
        RecordSet& records = state.data1;
        target = {bookPath, records.db(), &records.layout(), records.table().rowKeySql()};
        columns = import::bookColumnsOf(records.layout());
    }
    QString error;
    // The file is read row by row, for the preview and again for each plan: never held whole.
    const std::unique_ptr<import::SheetSource> workbook = import::openSheets(file, &error);
    if (!workbook || (fresh && !import::bookColumnsOf(bookPath, false, &columns, &error))) {
        dialogs.message(owner, error, title);
        return;
    }
    import::ImportDialog preview(*workbook, bookPath, columns, owner);
    for (;;) {
        if (preview.exec() != QDialog::Accepted) return;
        import::ImportOptions options = preview.options();
        import::Plan plan;
        if (!import::makePlan(*workbook, target, options, &plan, &error)) {
            dialogs.message(owner, error, title);
            continue;
        }
        // Marks above 100 with nothing saying the full marks: the teacher says them once,
        // and they go into 考试设置 with the marks.
        if (!plan.proposedFrom.isEmpty()) {
            QStringList asked = plan.proposedFrom.keys();
            asked.sort();
            bool given = true;
            for (const QString& column : asked) {
                const double highest = plan.proposedFrom.value(column);
                const QString answer = dialogs.inputBox(
                    owner,
                    QStringLiteral("“%1”的成绩最高 %2 分，超过 100。\n请输入“%1”的满分（记入考试设置）：")
                        .arg(column)
                        .arg(highest),
                    title, QString::number(proposedFullMarks(highest)));
                bool isNumber = false;
                const double full = answer.trimmed().toDouble(&isNumber);
                if (answer.isEmpty()) return;
                if (!isNumber || full < highest || full > 1000) {
                    dialogs.message(owner, QStringLiteral("“%1”不是“%2”的满分：满分是不小于 %3 的数。").arg(answer, column).arg(highest),
                                      title);
                    given = false;
                    break;
                }
                options.fullMarks.insert(column, full);
            }
            if (!given) continue;
            if (!import::makePlan(*workbook, target, options, &plan, &error)) {
                dialogs.message(owner, error, title);
                continue;
            }
        }
        keepFileAssigned(*workbook, &plan);
        const QString question = shortened(import::summaryText(plan)) + QStringLiteral("\n\n要导入吗？");
        if (dialogs.message(owner, question, title, Buttons::OkCancel) != Answer::Ok) return;
        const bool written = import::applyPlan(plan, target, &error);
        if (!written) {
            dialogs.message(owner, error, title);
            if (!fresh) state.data1.requery();
            return;
        }
        if (fresh) {
            host.showBook(bookPath);
        } else {
            state.data1.requery();
            // Full marks the import saved are checked from the next keystroke on.
            if (!plan.fullMarks.isEmpty())
                if (auto* overlay = owner->findChild<ExamOverlay*>()) overlay->reload();
        }
        return;
    }
}

void addImportCommands(RoomHost& host) {
    QObject::connect(host.addMenuItem(QStringLiteral("file"), QStringLiteral("fromSheet"), QStringLiteral("从表格导入…")),
                     &QAction::triggered, host.owner(), [&host] { importSpreadsheet(host); });
}

}  // namespace velmora
