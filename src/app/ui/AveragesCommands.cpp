// 平均分 and 总平分 of the main window.
#include "app/Averages.h"
#include "app/ui/MainWindow.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"
#include "gradebook/ChangeLog.h"
#include "exam/ExamRules.h"

namespace velmora {

namespace {

const QString kOverallTitle = QStringLiteral("总平");

// The answer is handed back as typed; computeOverallMarks checks the total and blank answers once
// all three are in.
QString askPercentage(MainWindow& window, const QString& part, const QString& defaultText) {
    return window.dialogs().inputBox(&window, part + QStringLiteral("\r\n在总平中占%"),
                                     kOverallTitle, defaultText);
}

// The book's 考试设置, when it has them and they can be read.
std::optional<ExamBook> governingExam(MainWindow& window) {
    ExamBook exam;
    Db* db = window.state().data1.db();
    // No open database, settings that fail to load and settings that do not govern all give
    // nullopt, so the callers then calculate the plain way. The load error is not reported.
    if (!db || !ExamBook::load(*db, &exam, nullptr) || !governs(&exam)) return std::nullopt;
    return exam;
}

// In a book with 考试设置 the teacher is told the rule and chooses how 缺考 counts;
// none when the question was cancelled.
std::optional<StatusRule> askStatusRule(MainWindow& window, const ExamBook& exam, bool overall) {
    const QString title = overall ? kOverallTitle : QStringLiteral("平均分");
    // The teacher has not answered yet, so the rule is described with a default StatusRule;
    // tellSummary later describes it with the chosen one.
    const QString text = averagesRuleText(exam, StatusRule{}, overall) +
                         QStringLiteral("\r\n\r\n缺考、缓考按 0 分计入吗？（选“否”：%1）")
                             .arg(overall ? QStringLiteral("不算总平，留空") : QStringLiteral("该次不计入平均"));
    switch (window.dialogs().message(&window, text, title, Buttons::YesNoCancel, Icon::Information)) {
        case Answer::Yes:
            return StatusRule{true};
        case Answer::No:
            return StatusRule{false};
        // Any answer but Yes or No gives no rule, and the callers then return before anything is
        // calculated.
        default:
            return std::nullopt;
    }
}

void tellSummary(MainWindow& window, const ExamBook& exam, StatusRule rule, const PassResult& result, bool overall) {
    QString text = overall ? QStringLiteral("总平已算完。") : QStringLiteral("平均已算完。");
    // A failure replaces the opening sentence only; the summary of the result and the rule still
    // follow it.
    if (!result.error.isEmpty()) text = QStringLiteral("计算停在当前学生：%1").arg(result.error);
    const QString summary = averagesSummary(result, overall);
    if (!summary.isEmpty()) text += QStringLiteral("\r\n") + summary;
    text += QStringLiteral("\r\n\r\n") + averagesRuleText(exam, rule, overall);
    window.dialogs().message(&window, text, overall ? kOverallTitle : QStringLiteral("平均分"), Buttons::Ok,
                             Icon::Information);
}

}  // namespace

void MainWindow::computeAverages() {
    const std::optional<ExamBook> exam = governingExam(*this);
    if (exam) {
        const std::optional<StatusRule> rule = askStatusRule(*this, *exam, false);
        if (!rule) return;
        PassResult result;
        {
            // The inner block ends the operation as soon as the calculation returns, before
            // tellSummary opens a message and waits for the teacher.
            ChangeLog::Operation op(state().data1.db(), QStringLiteral("平均分"));
            result = computeRegularAverages(state().data1, &*exam, *rule);
        }
        tellSummary(*this, *exam, *rule, result, false);
        return;
    }
    // Without governing settings the averages are calculated with no question and no summary; the
    // operation lasts until the method returns.
    ChangeLog::Operation op(state().data1.db(), QStringLiteral("平均分"));
    computeRegularAverages(state().data1);
}

void MainWindow::computeOverallMarks() {
    // The suggested shares 30, 30 and 40 add up to 100, so accepting all three passes the check
    // below.
    const QString regular = askPercentage(*this, QStringLiteral("平时平均"), QStringLiteral("30"));
    const QString midTerm = askPercentage(*this, QStringLiteral("中期"), QStringLiteral("30"));
    const QString final = askPercentage(*this, QStringLiteral("期末"), QStringLiteral("40"));
    const OverallWeights weights = readWeights(regular, midTerm, final);
    if (!weightsAddUp(weights)) {
        dialogs().message(
            this,
            QStringLiteral("平时平均、中期、期末三者百分率总和不等于100%,输入无效，请重新输入"),
            QStringLiteral("总平百分率"));
        return;
    }
    // Reached only when the weights passed the total check: a blank part then ends the command
    // without a message and before any mark is calculated.
    if (regular.isEmpty() || midTerm.isEmpty() || final.isEmpty()) return;
    if (const std::optional<ExamBook> exam = governingExam(*this)) {
        const std::optional<StatusRule> rule = askStatusRule(*this, *exam, true);
        if (!rule) return;
        PassResult result;
        {
            ChangeLog::Operation op(state().data1.db(), QStringLiteral("总平分"));
            // The namespace is needed: inside this method the plain name finds the member, which
            // takes no arguments, and hides the free function.
            result = velmora::computeOverallMarks(state().data1, weights, &*exam, *rule);
        }
        tellSummary(*this, *exam, *rule, result, true);
        return;
    }
    ChangeLog::Operation op(state().data1.db(), QStringLiteral("总平分"));
    const PassResult result = velmora::computeOverallMarks(state().data1, weights);
    // One message for each name in lacking, shown after the whole calculation has returned, so
    // dismissing them does not affect the marks.
    for (const QString& name : result.lacking)
        dialogs().message(this, name + QStringLiteral("同学无 平时平均 或中期 或期末成绩"),
                          QStringLiteral("ruridovu"));
}

}  // namespace velmora
