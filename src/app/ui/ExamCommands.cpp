// 考试设置 and 成绩概况 of the main window.
#include <QLabel>
#include <QStatusBar>
#include <cmath>

#include "app/ui/MainWindow.h"
#include "exam/ui/ExamOverlay.h"
#include "exam/ui/ExamSettingsDialog.h"
#include "exam/ui/GradeColumns.h"
#include "app/ui/DataGrid.h"
#include "reports/OverviewReport.h"
#include "reports/ui/OverviewWindow.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

ExamOverlay* overlayOf(MainWindow& window) { return window.findChild<ExamOverlay*>(); }

bool bookOpen(MainWindow& window) {
    if (window.state().data1.isBound() && overlayOf(window)) return true;
    window.dialogs().message(&window, QStringLiteral("请先打开一个成绩册，再进行考试设置！"), QStringLiteral("设置-提示"));
    return false;
}

}  // namespace

void MainWindow::showExamSettings() {
    if (!bookOpen(*this)) return;
    if (auto* open = findChild<ExamSettingsDialog*>()) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* dialog = new ExamSettingsDialog(state().data1, *overlayOf(*this), this, [this] {
        return dialogs().openFileName(this, QStringLiteral("成绩册文件(*.vmb)|*.vmb"));
    }, [this] {
        return dialogs().openFileName(this, QStringLiteral("赋分方案表(*.csv;*.xlsx;*.xls)|*.csv;*.xlsx;*.xls"));
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void MainWindow::showOverview() {
    if (!bookOpen(*this)) return;
    // A 新高考 book's 等级赋分 part is over the open book's own students.
    const QString text = overviewReportText(state().data1, overlayOf(*this)->book()) +
                         newExamOverviewTexts({state().data1.path()}).value(0);
    auto* window = new OverviewWindow(text, dialogs(), this);
    window->show();
}

// Off by default, so the grid shows the book's own columns only.
void MainWindow::showGradeColumns(bool shown) {
    GradeColumns* columns = findChild<GradeColumns*>();
    if (shown && !columns) columns = new GradeColumns(state().data1, *overlayOf(*this), this);
    grid()->showModel(shown ? columns : nullptr);
}

void MainWindow::attachExamOverlay() {
    auto* overlay = new ExamOverlay(state().data1, this);
    connect(overlay, &ExamOverlay::refused, this,
            [this](const QString& message) { dialogs().message(this, message, kAppTitle); });
    // Which books check typed marks and which do not, beside the book's name; made on the
    // first reading of a book, so the start-up status bar stays as it is.
    connect(overlay, &ExamOverlay::checking, this, [this](bool on) {
        auto* checks = statusBar()->findChild<QLabel*>(QStringLiteral("markChecks"));
        if (!checks) {
            checks = new QLabel(statusBar());
            checks->setObjectName(QStringLiteral("markChecks"));
            statusBar()->addPermanentWidget(checks);
        }
        checks->setVisible(state().data1.isBound());
        checks->setText(on ? QStringLiteral("成绩按考试设置检查") : QStringLiteral("未做考试设置：成绩不按满分检查"));
    });
    // A new book is led to its full marks by its first mark above 100 (or with a half),
    // rather than taking it without a word.
    overlay->setSettingsQuestion([this](const ExamSettings& current, const QString& column,
                                        double mark) -> std::optional<ExamSettings> {
        const QString title = QStringLiteral("考试设置");
        ExamSettings settings = current;
        if (mark > 100) {
            const QString answer = dialogs().inputBox(
                this,
                QStringLiteral("这个成绩册还没有考试设置，成绩不按满分检查。\n“%1”的成绩 %2 超过 100：请输入“%1”的满分"
                               "（记入考试设置，以后超过满分的成绩不能录入）。\n按“取消”则照旧录入，不检查。")
                    .arg(column, markText(mark)),
                title, markText(proposedFullMarks(mark)));
            bool isNumber = false;
            const double full = answer.trimmed().toDouble(&isNumber);
            if (answer.isEmpty()) return std::nullopt;
            if (!isNumber || full <= 0 || full > 1000) {
                dialogs().message(this, QStringLiteral("“%1”不是满分，考试设置没有改动。").arg(answer), title);
                return std::nullopt;
            }
            settings.fullMarks.insert(column, full);
        }
        if (mark != std::floor(mark)) {
            const bool halves =
                dialogs().message(this,
                                  QStringLiteral("这个成绩册还没有考试设置，%1 会记为整数。\n要在考试设置中允许一位小数（半分）吗？")
                                      .arg(markText(mark)),
                                  title, Buttons::YesNo) == Answer::Yes;
            if (!halves && mark <= 100) return std::nullopt;
            settings.halfMarks = halves;
        }
        return settings;
    });
}

}  // namespace velmora
