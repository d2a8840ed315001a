// The 编辑 menu's switch and gate, and what follows an edit in the grid.
#include <QGuiApplication>
#include <QInputMethod>

#include "app/ui/DataGrid.h"
#include "app/ui/MainWindow.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

bool MainWindow::passEditGate() {
    if (state_.editAllowed()) return true;
    dialogs_.message(this, kEditProtectedMessage, kAppTitle);
    return false;
}

void MainWindow::setEditing(bool on) {
    editing_ = on;
    grid_->setAllowUpdate(on);
    updateActions();
    setStateStatus(on);
}

void MainWindow::switchEditingOff() { setEditing(false); }

void MainWindow::toggleEditing() {
    if (!passEditGate()) return;
    setEditing(!editing_);
}

void MainWindow::afterCellEdit() {
    // Windows needed the thread's keyboard layout reset after a grid edit; the
    // equivalent here is resetting the input method, which the user never sees.
    QGuiApplication::inputMethod()->reset();
}

void MainWindow::showEditRefused(const QString& column, const QString& reason) {
    const int f = state_.data1.fieldIndex(column);
    QString text;
    if (state_.data1.readOnly())
        text = QStringLiteral("成绩册文件是只读的，修改不能保存。");
    else if (f >= 0 && state_.data1.field(f).integer)
        text = QStringLiteral("“%1”列只能填写整数（-2147483648 到 2147483647），没有保存。").arg(column);
    else if (f >= 0)
        text = QStringLiteral("“%1”列最多只能填写 %2 个字，没有保存。").arg(column).arg(state_.data1.field(f).textSize);
    else
        text = QStringLiteral("修改没有保存：%1").arg(reason);
    dialogs_.message(this, text, kAppTitle);
}

}  // namespace velmora
