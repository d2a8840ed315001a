// The 统计 menu items that turn the open book into report columns or totals.
#include <QStatusBar>

#include "app/RecentBooks.h"
#include "app/ui/DataGrid.h"
#include "app/ui/MainWindow.h"
#include "exam/ui/ExamOverlay.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/BookOptions.h"
#include "reports/ui/ReportWindows.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"
#include "stats/ClassAnalysis.h"
#include "stats/Ranking.h"
#include "stats/SingleSubjectAnalysis.h"
#include "stats/ui/StatsSettingsDialog.h"

namespace velmora {

namespace {

constexpr int kRankedColumnWidth = 700;

void showMessage(MainWindow& window, const StatsMessage& message) {
    window.dialogs().message(&window, message.text,
                             message.title.isEmpty() ? kAppTitle : message.title);
}

// The report column the next analysis writes: beside the earlier ones when the
// teacher answers Yes, column 0 of an emptied table when No.
int askTargetColumn(MainWindow& window) {
    ReportTable& table = window.state().report;
    bool append = false;
    if (needsAppendQuestion(table))
        append = window.dialogs().message(&window, kAppendQuestionText, kAppendQuestionTitle,
                                          Buttons::YesNo, Icon::Information) == Answer::Yes;
    return chooseTargetColumn(table, append);
}

void showAnalysisResult(MainWindow& window, const AnalysisResult& result) {
    if (result.message.shown())
        showMessage(window, result.message);
    else if (result.done())
        window.reports().showAnalysis(result.reportText);
}

}  // namespace

void MainWindow::singleSubjectAnalysis() {
    const int target = askTargetColumn(*this);
    const AnalysisResult result =
        velmora::singleSubjectAnalysis(state_.data1, state_.settings, state_.selectedColumnIndex,
                                       state_.clock.today(), state_.report, target, openExamBook(*this));
    showAnalysisResult(*this, result);
}

void MainWindow::rankByTotals() {
    const StatsSettings& settings = state_.settings;
    const ExamBook* exam = openExamBook(*this);
    if (needsPassMarkQuestion(settings, exam) &&
        dialogs_.message(this, passMarkQuestionText(settings.passScore), kPassMarkQuestionTitle,
                         Buttons::OkCancel) != Answer::Ok)
        return;
    // A ranking refused at once must leave the book untouched, its change log included.
    if (const StatsMessage refused = rankingPrecheck(state_.data1, settings); refused.shown()) {
        showMessage(*this, refused);
        return;
    }
    const RankResult result = [&] {
        ChangeLog::Operation op(state_.data1.db(), QStringLiteral("总分排名"));
        return totalAndRank(state_.data1, settings, exam);
    }();
    // Totals kept current later recompute with the settings of this run.
    if (result.done()) setBookOption(*state_.data1.db(), kRankSettingsOption, rankSettingsText(settings));
    if (result.message.shown()) showMessage(*this, result.message);
    // The lines and the status rule the totals follow stay in view until the next message.
    if (!result.notes.isEmpty()) statusBar()->showMessage(result.notes.join(QStringLiteral(" ")));
    // A run that got as far as the sort shows the book re-read; give it the
    // ranking's widths whatever happened after.
    if (result.status != RankResult::Status::Refused) {
        grid_->setAllColumnWidths(kRankedColumnWidth);
        // A book the teacher fitted (适应列宽) stays fitted.
        if (columnsFitted(state_.data1.path())) grid_->view()->resizeColumnsToContents();
    }
}

void MainWindow::classAnalysis() {
    // Checked before the question, so that a refused analysis never empties the table.
    if (const StatsMessage refused = classAnalysisPrecheck(state_.data1, state_.settings);
        refused.shown()) {
        showMessage(*this, refused);
        return;
    }
    const int target = askTargetColumn(*this);
    const AnalysisResult result = velmora::classAnalysis(
        state_.data1, state_.settings, state_.clock.today(), state_.report, target, openExamBook(*this));
    showAnalysisResult(*this, result);
}

ReportWindows& MainWindow::reports() {
    auto* windows = findChild<ReportWindows*>(QString(), Qt::FindDirectChildrenOnly);
    return windows ? *windows : *new ReportWindows(*this);
}

void MainWindow::showStatsSettings() {
    StatsSettingsDialog* dialog = loadedStatsSettings(*this);
    if (!dialog) {
        dialog = new StatsSettingsDialog(state_.settings, state_.data1, dialogs_, this);
        if (!dialog->fill(state_.bookKind)) {
            delete dialog;
            return;
        }
        dialog->centreOn(this);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace velmora
