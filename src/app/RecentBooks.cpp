/*
 * Keeps two lists of book paths in QSettings, the recent books and the books with fitted columns.
 * Both go through withRecentBook, so they share the same order, length limit and idea of what
 * makes two paths equal.
 */
#include "app/RecentBooks.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace velmora {

namespace {

const QString kRecentKey = QStringLiteral("recentBooks");
const QString kFittedKey = QStringLiteral("fittedBooks");

QString sameFileKey(const QString& path) {
    const QFileInfo info(path);
    // canonicalFilePath resolves links but is empty for a file that does not exist. The absolute
    // path then stands in, so a deleted book can still be matched and removed.
    const QString canonical = info.canonicalFilePath();
    const QString key = QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
#ifdef Q_OS_WIN
    // File names on Windows normally ignore case, so two spellings of one path must give one key.
    return key.toLower();
#else
    return key;
#endif
}

}  // namespace

QStringList withoutRecentBook(const QStringList& books, const QString& path) {
    const QString key = sameFileKey(path);
    QStringList out;
    for (const QString& b : books)
        if (!b.isEmpty() && sameFileKey(b) != key) out << b;
    return out;
}

QStringList withRecentBook(const QStringList& books, const QString& path) {
    QStringList out = withoutRecentBook(books, path);
    // The stored path is absolute, so it still holds when the program is started from another
    // folder.
    out.prepend(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    while (out.size() > kRecentBookCount) out.removeLast();
    return out;
}

QStringList loadRecentBooks() {
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    QStringList books = settings.value(kRecentKey).toStringList();
    books.removeAll(QString());
    return books.mid(0, kRecentBookCount);
}

bool columnsFitted(const QString& path) {
    const QStringList books = QSettings(kSettingsOrganization, kSettingsApplication).value(kFittedKey).toStringList();
    // The list gets shorter when path is taken out of it, which shows that it was there.
    return withoutRecentBook(books, path).size() != books.size();
}

void rememberColumnsFitted(const QString& path) {
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.setValue(kFittedKey, withRecentBook(settings.value(kFittedKey).toStringList(), path));
}

void saveRecentBooks(const QStringList& books) {
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.setValue(kRecentKey, books);
}

}  // namespace velmora
