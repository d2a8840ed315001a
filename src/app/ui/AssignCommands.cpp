// 统计 → 等级赋分…: the teacher picks the books of the year group; the window
// assigns, ranks and keeps 选科 through the open book's connection where it is one of them.
#include "app/ui/DailyCommands.h"
#include "app/ui/MainWindow.h"
#include "shell/ui/YearGroupBooks.h"
#include "assign/ui/AssignWindow.h"
#include "gradebook/RecordSet.h"
#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

void installAssignCommands(MainWindow& window) {
    QAction* item = window.addMenuItem(QStringLiteral("tj"), QStringLiteral("dengjifufen"), QStringLiteral("等级赋分…"));
    QObject::connect(item, &QAction::triggered, &window, [&window] {
        const QString tip = QStringLiteral("等级赋分-提示");
        const QStringList books = chooseYearGroupBooks(window, tip);
        if (books.isEmpty()) return;
        AppState& state = window.state();
        auto* assign = new AssignWindow(books, state.data1.db(), state.bookPath, state.editAllowed(), window, &window);
        QString error;
        if (!assign->refresh(&error)) {
            delete assign;
            window.dialogs().message(&window, error, tip, Buttons::Ok, Icon::Exclamation);
            return;
        }
        rememberYearGroupBooks(window, books);
        assign->show();
    });
}

}  // namespace velmora
