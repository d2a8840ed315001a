#pragma once

#include <QList>
#include <QString>

#include "shell/ui/ReportButtons.h"

class QAction;
class QWidget;

namespace velmora {

struct AppState;
class Launcher;
class UserDialogs;

// What the main window offers the rooms: a room's windows add their menu commands
// here and read the open book (state().data1), the selection, the dialogs and the
// shared state through it, so that no room needs the main window itself.
class RoomHost {
public:
    virtual ~RoomHost() = default;

    // The window a room's dialogs and windows belong to.
    virtual QWidget* owner() = 0;
    virtual AppState& state() = 0;
    virtual UserDialogs& dialogs() = 0;
    virtual Launcher& launcher() = 0;

    // A new item at the end of the named menu, found by action(name) afterwards.
    virtual QAction* addMenuItem(const QString& menuName, const QString& name, const QString& caption,
                                 const QString& shortcut = {}) = 0;
    virtual QAction* action(const QString& name) const = 0;

    // The rows the teacher has selected in the grid, in order.
    virtual QList<int> selectedRows() const = 0;

    // The edit gate of protected books: false (after the message) when editing is
    // protected and nobody has logged in.
    virtual bool passEditGate() = 0;
    // Opens and shows a book as the open dialog does; false when it did not open.
    virtual bool showBook(const QString& path) = 0;

    // The 图表 and 打印/PDF commands of a report window, owned by that window.
    virtual ReportButtons& addReportButtons(QWidget* window, ReportButtons::Charts charts,
                                            ReportButtons::Source source) = 0;
    // A chart drawn in a widget of the parent's.
    virtual QWidget* chartView(const ChartPlan& plan, QWidget* parent) = 0;
};

}  // namespace velmora
