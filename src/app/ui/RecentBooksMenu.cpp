// 文件 → 最近打开的成绩册, and books dropped on the main window.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "shell/AppState.h"
#include "app/RecentBooks.h"
#include "app/ui/DailyCommands.h"
#include "app/ui/MainWindow.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

// Rebuilds the whole menu from the saved list. It runs each time the menu is about to show, so the
// handlers below only change the saved list and leave the menu alone.
void fillRecentMenu(MainWindow& window, QMenu* menu) {
    menu->clear();
    const QStringList books = loadRecentBooks();
    for (int i = 0; i < books.size(); ++i) {
        const QString path = books[i];
        // The number is the item's mnemonic; an & in a folder name is shown as itself.
        QString shown = QDir::toNativeSeparators(path);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The path is filled in last, so a "%1" or "%2" inside a folder name is not taken for a
        // placeholder.
        QAction* item = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        item->setObjectName(QStringLiteral("recent%1").arg(i + 1));
        // path is captured by value because the local variable is gone by the time the item is
        // chosen.
        QObject::connect(item, &QAction::triggered, &window, [&window, path] {
            if (!QFileInfo::exists(path)) {
                // The list is loaded afresh here, so the entry is removed from what is saved now
                // and not from the copy read when the menu was filled.
                saveRecentBooks(withoutRecentBook(loadRecentBooks(), path));
                window.dialogs().message(
                    &window,
                    QStringLiteral("成绩册“%1”已不存在（可能已被移动、改名或删除），已从最近打开的列表中去掉。")
                        .arg(QDir::toNativeSeparators(path)),
                    kAppTitle);
                return;
            }
            window.openBookPath(path, true);
        });
    }
    // An empty list shows one disabled line and no command to clear it.
    if (books.isEmpty()) {
        menu->addAction(QStringLiteral("（没有）"))->setEnabled(false);
        return;
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("清除列表"));
    clear->setObjectName(QStringLiteral("recentClear"));
    QObject::connect(clear, &QAction::triggered, &window, [] { saveRecentBooks({}); });
}

// The one local file a drag carries, or nothing.
QStringList droppedFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

// Event filter that opens a file dropped on the main window. The window is its QObject parent and
// deletes it.
class DropOpener : public QObject {
public:
    explicit DropOpener(MainWindow& window) : QObject(&window), window_(window) {}

protected:
    // Returning true ends the handling of the event here; false passes it on to the window, as for
    // drags without a local file.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_) return false;
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Qt's drag enter and drag move events both derive from QDropEvent, so one cast serves
            // the two types.
            auto* drag = static_cast<QDropEvent*>(event);
            if (droppedFiles(drag->mimeData()).isEmpty()) return false;
            drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = droppedFiles(drop->mimeData());
            if (files.isEmpty()) return false;
            drop->acceptProposedAction();
            // Several files are accepted while dragging and refused only at the drop, where a
            // message can explain why.
            if (files.size() > 1) {
                window_.dialogs().message(&window_,
                                          QStringLiteral("一次只能打开一个成绩册，请只拖入一个文件。"), kAppTitle);
                return true;
            }
            window_.openBookPath(files.first(), true);
            return true;
        }
        return false;
    }

private:
    MainWindow& window_;
};

}  // namespace

// Called once the file menu exists, since the new submenu is created under it and inserted there.
void installRecentBooks(MainWindow& window) {
    QMenu* file = window.menu(QStringLiteral("file"));
    auto* recent = new QMenu(QStringLiteral("最近打开的成绩册(&R)"), file);
    recent->setObjectName(QStringLiteral("recent"));
    recent->menuAction()->setObjectName(QStringLiteral("recent"));
    // Under the separator that follows 打开, first of the other ways in.
    file->insertMenu(window.action(QStringLiteral("Excel")), recent);
    QObject::connect(recent, &QMenu::aboutToShow, &window, [&window, recent] { fillRecentMenu(window, recent); });
    // Filled once now, so the submenu has its items before it is first shown.
    fillRecentMenu(window, recent);
    QObject::connect(&window, &MainWindow::bookOpened, &window,
                     [](const QString& path) {
                         // Opening the book already first in the list writes nothing.
                         const QStringList books = loadRecentBooks();
                         const QStringList updated = withRecentBook(books, path);
                         if (updated != books) saveRecentBooks(updated);
                     });

    // Without this the window gets no drag or drop events, and the filter installed next would
    // have none to handle.
    window.setAcceptDrops(true);
    window.installEventFilter(new DropOpener(window));
}

}  // namespace velmora
