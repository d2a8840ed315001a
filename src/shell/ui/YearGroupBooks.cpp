/*
 * Settles which grade books a year-group window works on, by asking the teacher. The books kept in
 * the shared state are offered again when they still suit the open book; otherwise the open book
 * is offered alone, and the file dialog comes last. Choosing does not store the list: a window
 * passes it to rememberYearGroupBooks, and the next choice starts from there.
 */
#include "shell/ui/YearGroupBooks.h"

#include <QFileInfo>

#include "gradebook/RecordSet.h"
#include "shell/AppState.h"
#include "shell/ui/RoomHost.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

// canonicalFilePath resolves links and dots but is empty for a file that does not exist, so the
// absolute path stands in and two missing files do not compare equal.
QString sameFile(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

bool holds(const QStringList& books, const QString& book) {
    const QString wanted = sameFile(book);
    for (const QString& b : books)
        if (sameFile(b) == wanted) return true;
    return false;
}

QString listed(const QStringList& books) {
    QStringList names;
    for (const QString& b : books) names << QStringLiteral("  ") + QFileInfo(b).fileName();
    return names.join(QLatin1Char('\n'));
}

}  // namespace

QStringList chooseYearGroupBooks(RoomHost& host, const QString& tip) {
    UserDialogs& dialogs = host.dialogs();
    AppState& state = host.state();
    const QString open = state.data1.isBound() ? state.data1.path() : QString();
    const QStringList& kept = state.yearGroupBooks;
    bool withOpen = false;
    // Last time's books are offered only if they include the open book, or if no book is open.
    if (!kept.isEmpty() && (open.isEmpty() || holds(kept, open))) {
        const Answer again = dialogs.message(
            host.owner(),
            QStringLiteral("还用上次选的这 %1 本成绩册吗？\n%2\n\n选“否”重新选择。").arg(kept.size()).arg(listed(kept)),
            tip, Buttons::YesNoCancel, Icon::Information);
        if (again == Answer::Cancel) return {};
        if (again == Answer::Yes) return kept;
    } else if (!open.isEmpty()) {
        const Answer onlyOpen = dialogs.message(
            host.owner(),
            QStringLiteral("只用当前成绩册“%1”吗？\n选“否”再选同年级的其他成绩册（当前成绩册也算在内）。")
                .arg(QFileInfo(open).fileName()),
            tip, Buttons::YesNoCancel, Icon::Information);
        if (onlyOpen == Answer::Cancel) return {};
        if (onlyOpen == Answer::Yes) return {open};
        withOpen = true;
    }
    QStringList books = dialogs.openFileNames(host.owner(), QStringLiteral("成绩册文件(*.vmb)|*.vmb"),
                                              QStringLiteral("请选择本次考试全年级的成绩册（可一次选择多个）"));
    if (books.isEmpty()) return {};
    // The question promised that the open book counts too, so it goes first unless it was picked
    // again, under whatever spelling of its path.
    if (withOpen && !holds(books, open)) books.prepend(open);
    return books;
}

void rememberYearGroupBooks(RoomHost& host, const QStringList& books) {
    host.state().yearGroupBooks = books;
}

}  // namespace velmora
