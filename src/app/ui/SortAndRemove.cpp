// 排序（升）, 排序（降） and 删除学生 of the main window.
#include "app/SortRemove.h"
#include "app/ui/DataGrid.h"
#include "app/ui/MainWindow.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"
#include "gradebook/ChangeLog.h"
#include "app/ui/EditCommands.h"

namespace velmora {

namespace {

constexpr int kNameColumn = 3;

void sortGrid(MainWindow& window, bool descending) {
    AppState& state = window.state();
    if (!sortByColumn(state.data1, state.selectedColumnIndex, descending)) return;
    window.grid()->setAllColumnWidths(700);
}

}  // namespace

void MainWindow::sortAscending() {
    sortGrid(*this, false);
}

void MainWindow::sortDescending() {
    sortGrid(*this, true);
}

namespace {
const QString kRemovalWarning =
    QStringLiteral("删除后可以用“编辑”菜单中的“撤销”或“修改记录”恢复。你真的要删除吗？");
}  // namespace

void MainWindow::removeStudent() {
    if (EditCommands::of(*this).removeSelected()) return;
    RecordSet& records = state().data1;
    if (records.eof()) return;  // nobody to remove
    const QString name = records.textAt(records.position(), kNameColumn);
    if (dialogs().message(this, removalQuestion(name), QStringLiteral("删除学生"),
                          Buttons::YesNo) != Answer::Yes)
        return;
    // The change log keeps the student: the warning says how to take it back.
    if (dialogs().message(this, kRemovalWarning,
                          QStringLiteral("警告"), Buttons::YesNo, Icon::Exclamation) != Answer::Yes)
        return;
    ChangeLog::Operation op(records.db(), QStringLiteral("删除学生"));
    removeCurrentStudent(records);
}

}  // namespace velmora
