/*
 * Runs four commands on question-level marks: the paper analysis, the import of a marks sheet, the
 * typing of scores and the editing of the question table. Each first settles which subject is
 * meant, then loads or plans its data, and then opens a window or, for the import, writes after
 * confirmation. The two editing commands share writableSubject, which tests the book before it
 * asks for a subject. An empty subject is the common sign to stop, and the callers then return
 * without a message of their own.
 */
#include "app/ui/ItemCommands.h"

#include "app/ui/ItemEntryWindow.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/ExamTables.h"
#include "gradebook/ItemTables.h"
#include "items/ui/QuestionTableWindow.h"

#include "app/ui/MainWindow.h"
#include "shell/ui/YearGroupBooks.h"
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
    // With no database the list stays empty, and the prompt below then asks for a column name
    // instead of listing subjects.
    if (const Db* db = state.data1.db()) subjects = items::subjectsWithQuestions(*db);
    if (subjects.contains(state.selectedColumn)) return state.selectedColumn;
    // A sole subject is taken unasked only when questions must already exist. If 数学 alone has
    // questions and another column is selected, the analysis takes 数学 at once, while the import
    // still asks, with 数学 filled in, since its sheet may be for a new subject.
    if (mustHaveQuestions && subjects.size() == 1) return subjects.first();
    const QString prompt = subjects.isEmpty()
                               ? QStringLiteral("请输入科目（成绩册中的列名）：")
                               : QStringLiteral("请输入科目（有小题分的：%1）：").arg(subjects.join(QStringLiteral("、")));
    // The typed name is returned trimmed but not compared with the list, so callers have to cope
    // with a subject that has no questions.
    return window.dialogs().inputBox(&window, prompt, title,
                                     subjects.isEmpty() ? state.selectedColumn : subjects.first()).trimmed();
}

// Keeps a long message small enough for a dialog. The text is trimmed before counting, so a
// trailing line break is not a line: 35 lines give the first 30 and a note that 5 more are not
// listed.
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
    // The report is complete before anything is shown or remembered; the choice of books is stored
    // only once they have yielded a report.
    if (!items::makeItemReport(subject, books, &report, &error)) {
        dialogs.message(&window, error, title, Buttons::Ok, Icon::Exclamation);
        return;
    }
    rememberYearGroupBooks(window, books);
    auto* shown = new items::ItemAnalysisWindow(report, window, &window);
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
    // The gate comes before the file dialog, so a refusal does not cost the teacher the choice of
    // a file and a subject.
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
    // The plan is made only from a workbook that could be read, and either step leaves its reason
    // in error. Nothing is written before applyItemImportPlan, so every return until then leaves
    // the marks as they were.
    if (!import::readWorkbook(file, &workbook, &error) ||
        !items::makeItemImportPlan(workbook, state.data1.path(), options, &plan, &error)) {
        dialogs.message(&window, shortened(error), title, Buttons::Ok, Icon::Exclamation);
        return;
    }
    if (dialogs.message(&window, shortened(items::itemImportSummary(plan)) + QStringLiteral("\n\n要导入吗？"), title,
                        Buttons::OkCancel) != Answer::Ok)
        return;
    // Asked only when some student's subject mark differs from the sum of the question scores;
    // otherwise replaceMarks keeps its default.
    if (!plan.differences.isEmpty()) {
        options.replaceMarks =
            dialogs.message(&window,
                            QStringLiteral("有 %1 名学生的科目成绩与小题合计不同。\n改为小题合计吗？选“否”则保留成绩册中的成绩。")
                                .arg(plan.differences.size()),
                            title, Buttons::YesNo) == Answer::Yes;
        // The plan already holds what will be written, so a changed option needs a new plan. After
        // a No the first plan is used as it is.
        if (options.replaceMarks && !items::makeItemImportPlan(workbook, state.data1.path(), options, &plan, &error)) {
            dialogs.message(&window, shortened(error), title, Buttons::Ok, Icon::Exclamation);
            return;
        }
    }
    const bool written = items::applyItemImportPlan(plan, &error);
    // The record set is read again whether or not the write succeeded, so the grid shows what the
    // book now holds.
    state.data1.requery();
    if (!written) dialogs.message(&window, error, title, Buttons::Ok, Icon::Exclamation);
}

namespace {

// The open book, writable and past the editing gate, with the subject as one of
// its columns; an empty subject when any of that is missing (the teacher was told).
QString writableSubject(MainWindow& window, const QString& title, bool mustHaveQuestions) {
    AppState& state = window.state();
    UserDialogs& dialogs = window.dialogs();
    if (!state.data1.isBound()) {
        dialogs.message(&window, QStringLiteral("请先打开成绩册。"), title);
        return {};
    }
    if (!window.passEditGate()) return {};
    if (state.data1.readOnly()) {
        dialogs.message(&window, QStringLiteral("成绩册是只读的，不能修改。"), title, Buttons::Ok, Icon::Exclamation);
        return {};
    }
    const QString subject = chooseSubject(window, title, mustHaveQuestions);
    if (subject.isEmpty()) return {};
    // The name may have been typed by hand, and the question tables may know a subject that is no
    // column. Both callers work on the subject's column, so such a name ends here.
    if (state.data1.fieldIndex(subject) < 0) {
        dialogs.message(&window, QStringLiteral("成绩册没有“%1”这一列。").arg(subject), title, Buttons::Ok, Icon::Exclamation);
        return {};
    }
    return subject;
}

// Creates the question tables in a step of their own before a logged write, so
// that the log's triggers see the first rows go in.
bool ensureTablesBeforeLogging(Db& db, QString* error) {
    // With both tables present there is nothing to create, and no transaction is opened.
    if (hasTable(db, kItemTable) && hasTable(db, kItemScoreTable)) return true;
    Transaction make(db);
    // The commit is reached only when the tables were made; a failure in either step returns false
    // with the reason in *error.
    return ensureItemTables(db, error) && make.commit(error);
}

}  // namespace

void startItemEntry(MainWindow& window) {
    const QString title = QStringLiteral("小题分录入");
    const QString subject = writableSubject(window, title, true);
    if (subject.isEmpty()) return;
    const Db& db = *window.state().data1.db();
    QList<items::Question> questions;
    QHash<qint64, items::StudentItems> stored;
    QString error;
    // The questions are loaded first because reading the scores needs them.
    if (!items::loadQuestions(db, subject, &questions, &error) ||
        !items::loadItemScores(db, subject, questions, &stored, &error)) {
        window.dialogs().message(&window, error, title, Buttons::Ok, Icon::Exclamation);
        return;
    }
    // Asking for a subject with questions does not guarantee one, since the name can be typed;
    // without questions the entry window would have no columns.
    if (questions.isEmpty()) {
        window.dialogs().message(
            &window, QStringLiteral("“%1”还没有题目：请先在“试题与双向细目表”中填写各题的题号和满分，或导入小题分。").arg(subject),
            title);
        return;
    }
    auto* entry = new ItemEntryWindow(window, subject, questions, stored);
    entry->show();
}

void editQuestionTable(MainWindow& window) {
    const QString title = QStringLiteral("试题与双向细目表");
    // Questions need not exist yet, because this is also where a subject's first ones are typed.
    const QString subject = writableSubject(window, title, false);
    if (subject.isEmpty()) return;
    QList<items::Question> questions;
    QString error;
    if (!items::loadQuestions(*window.state().data1.db(), subject, &questions, &error)) {
        window.dialogs().message(&window, error, title, Buttons::Ok, Icon::Exclamation);
        return;
    }
    const QString book = window.state().data1.path();
    // The callback runs long after this function has returned, so subject, book and title are
    // captured by value. The window can be a reference because it is the parent of the table
    // window that holds the callback.
    auto save = [&window, subject, book, title](const QList<items::Question>& paper, QString* error) {
        RecordSet& records = window.state().data1;
        if (!records.isBound() || records.path() != book) {
            *error = QStringLiteral("打开的成绩册已经换了，没有保存。请重新打开本窗口。");
            return false;
        }
        // The database is fetched anew at each save, after the path check, and not kept from the
        // time of opening.
        Db& db = *records.db();
        QList<items::Question> before;
        // The comparison uses the questions stored now, not those first shown, so a second save is
        // measured against the result of the first.
        if (!items::loadQuestions(db, subject, &before, error)) return false;
        QStringList dropped;
        // Questions are matched by label alone. Relabelling 3 as 3a therefore counts as dropping 3
        // and brings up the warning about its scores.
        for (const items::Question& q : before)
            if (std::none_of(paper.begin(), paper.end(), [&](const items::Question& p) { return p.label == q.label; }))
                dropped << q.label;
        if (!dropped.isEmpty() &&
            window.dialogs().message(&window,
                                     QStringLiteral("第 %1 题不在表中了，这些题已录入的小题分将一并删除。\n要保存吗？")
                                         .arg(dropped.join(QStringLiteral("、"))),
                                     title, Buttons::OkCancel) != Answer::Ok)
            return false;
        // The gate is passed again here because the table window may have stood open for a long
        // time since the first check.
        if (!window.passEditGate() || !ensureTablesBeforeLogging(db, error)) return false;
        // Declared before the transaction and so destroyed after it, the log operation spans the
        // whole write including the commit.
        ChangeLog::Operation logged(&db, title);
        Transaction tx(db);
        return items::saveQuestions(db, subject, paper, error) && tx.commit(error);
    };
    auto* shown = new items::QuestionTableWindow(subject, questions, window.dialogs(), save, &window);
    shown->show();
}

}  // namespace velmora
