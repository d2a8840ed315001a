#include "app/ui/ItemCommands.h"

#include "app/ui/MainWindow.h"
#include "app/ui/YearGroupBooks.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Sqlite.h"
#include "items/ItemImport.h"
#include "items/ui/ItemAnalysisWindow.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

// The subject the teacher means: the selected column when it has questions, the
// only subject with questions, or the one typed.
QString chooseSubject(MainWindow& window, const QString& title, bool mustHaveQuestions) {
    AppState& state = window.state();
    QStringList subjects;
    if (const Db* db = state.data1.db()) subjects = items::subjectsWithQuestions(*db);
    if (subjects.contains(state.selectedColumn)) return state.selectedColumn;
    if (mustHaveQuestions && subjects.size() == 1) return subjects.first();
    const QString prompt = subjects.isEmpty()
                               ? QStringLiteral("请输入科目（成绩册中的列名）：")
                               : QStringLiteral("请输入科目（有小题分的：%1）：").arg(subjects.join(QStringLiteral("、")));
    return window.dialogs().inputBox(&window, prompt, title,
                                     subjects.isEmpty() ? state.selectedColumn : subjects.first()).trimmed();
}

QString shortened(const QString& text, int maxLines = 30) {
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    if (lines.size() <= maxLines) return lines.join(QLatin1Char('\n'));
    return lines.mid(0, maxLines).join(QLatin1Char('\n')) +
           QStringLiteral("\n……（还有 %1 行未列出）").arg(lines.size() - maxLines);
}

}  // namespace

void showItemAnalysis(MainWindow& window) {
    const QString title = QStringLiteral("试卷分析");
    UserDialogs& dialogs = window.dialogs();
    const QStringList books = chooseYearGroupBooks(window, title);
    if (books.isEmpty()) return;
    const QString subject = chooseSubject(window, title, true);
    if (subject.isEmpty()) return;
    items::ItemReport report;
    QString error;
    if (!items::makeItemReport(subject, books, &report, &error)) {
        dialogs.message(&window, error, title, Buttons::Ok, Icon::Exclamation);
        return;
    }
    rememberYearGroupBooks(window, books);
    auto* shown = new items::ItemAnalysisWindow(report, dialogs, &window);
    shown->show();
}

void importItemSheet(MainWindow& window) {
    const QString title = QStringLiteral("导入小题分");
    UserDialogs& dialogs = window.dialogs();
    AppState& state = window.state();
    if (!state.data1.isBound()) {
        dialogs.message(&window, QStringLiteral("请先打开成绩册，再导入小题分。"), title);
        return;
    }
    if (!window.passEditGate()) return;
    const QString file = dialogs.openFileName(
        &window, QStringLiteral("表格文件(*.xlsx;*.xls;*.csv;*.zip)|*.xlsx;*.xls;*.csv;*.zip|所有文件(*.*)|*.*"));
    if (file.isEmpty()) return;
    items::ItemImportOptions options;
    options.subject = chooseSubject(window, title, false);
    if (options.subject.isEmpty()) return;
    import::Workbook workbook;
    items::ItemImportPlan plan;
    QString error;
    if (!import::readWorkbook(file, &workbook, &error) ||
        !items::makeItemImportPlan(workbook, state.data1.path(), options, &plan, &error)) {
        dialogs.message(&window, shortened(error), title, Buttons::Ok, Icon::Exclamation);
        return;
    }
    if (dialogs.message(&window, shortened(items::itemImportSummary(plan)) + QStringLiteral("\n\n要导入吗？"), title,
                        Buttons::OkCancel) != Answer::Ok)
        return;
    if (!plan.differences.isEmpty()) {
        options.replaceMarks =
            dialogs.message(&window,
                            QStringLiteral("有 %1 名学生的科目成绩与小题合计不同。\n改为小题合计吗？选“否”则保留成绩册中的成绩。")
                                .arg(plan.differences.size()),
                            title, Buttons::YesNo) == Answer::Yes;
        if (options.replaceMarks && !items::makeItemImportPlan(workbook, state.data1.path(), options, &plan, &error)) {
            dialogs.message(&window, shortened(error), title, Buttons::Ok, Icon::Exclamation);
            return;
        }
    }
    const bool written = items::applyItemImportPlan(plan, &error);
    state.data1.requery();
    if (!written) dialogs.message(&window, error, title, Buttons::Ok, Icon::Exclamation);
}

}  // namespace velmora
