// 统计 → 等级赋分…: the teacher picks the books of the year group; the window
// assigns, ranks and keeps 选科 through the open book's connection where it is one of them.
#include "assign/ui/AssignCommands.h"

#include <QAction>
#include <QWidget>

#include "assign/ui/AssignWindow.h"
#include "gradebook/RecordSet.h"
#include "shell/AppState.h"
#include "shell/ui/RoomHost.h"
#include "shell/ui/UserDialogs.h"
#include "shell/ui/YearGroupBooks.h"

namespace velmora {

void addAssignCommands(RoomHost& host) {
    QAction* item = host.addMenuItem(QStringLiteral("tj"), QStringLiteral("dengjifufen"), QStringLiteral("等级赋分…"));
    QObject::connect(item, &QAction::triggered, host.owner(), [&host] {
        const QString tip = QStringLiteral("等级赋分-提示");
        const QStringList books = chooseYearGroupBooks(host, tip);
        if (books.isEmpty()) return;
        AppState& state = host.state();
        auto* assign =
            new AssignWindow(books, state.data1.db(), state.bookPath, state.editAllowed(), host, host.owner());
        QString error;
        if (!assign->refresh(&error)) {
            delete assign;
            host.dialogs().message(host.owner(), error, tip, Buttons::Ok, Icon::Exclamation);
            return;
        }
        rememberYearGroupBooks(host, books);
        assign->show();
    });
}

}  // namespace velmora
