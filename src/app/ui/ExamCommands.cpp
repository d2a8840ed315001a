// 考试设置 and 成绩概况 of the main window.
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
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void MainWindow::showOverview() {
    if (!bookOpen(*this)) return;
    auto* window = new OverviewWindow(overviewReportText(state().data1, overlayOf(*this)->book()), dialogs(), this);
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
}

}  // namespace velmora
