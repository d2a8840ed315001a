// 编辑 → 添加学生…: the roster wizard again, for a book that already has students.
#include <QAction>
#include <QDir>

#include "shell/AppState.h"
#include "app/ui/DailyCommands.h"
#include "app/ui/MainWindow.h"
#include "app/ui/RosterWizard.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

void installAddStudents(MainWindow& window) {
    QAction* add = window.addMenuItem(QStringLiteral("edit"), QStringLiteral("tianjiaxuesheng"),
                                      QStringLiteral("添加学生…"));
    QObject::connect(add, &QAction::triggered, &window, [&window] {
        if (!window.passEditGate()) return;
        RecordSet& records = window.state().data1;
        if (!records.isBound()) return;
        if (records.readOnly()) {
            window.dialogs().message(&window,
                                     QStringLiteral("成绩册文件“%1”是只读的，不能添加学生。")
                                         .arg(QDir::toNativeSeparators(records.path())),
                                     kAppTitle);
            return;
        }
        // New students are written after the others and then filled row by row,
        // so the rows must stand in the order they were entered.
        if (records.isSorted()) {
            records.setTableSource();
            records.requery();
        }
        showRosterWizard(window, true);
    });
}

}  // namespace velmora
