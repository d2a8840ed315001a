#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// The teacher's choices that outlive a run of the program and belong to no book
// live in QSettings under this organisation and application.
inline const QString kSettingsOrganization = QStringLiteral("Velmora");
inline const QString kSettingsApplication = QStringLiteral("Velmora");

// How many books the 文件 menu remembers.
constexpr int kRecentBookCount = 8;

// The list with path first: a path already in it moves up instead of standing
// twice (paths are compared as the files they name), and the oldest falls off.
QStringList withRecentBook(const QStringList& books, const QString& path);
QStringList withoutRecentBook(const QStringList& books, const QString& path);

QStringList loadRecentBooks();
void saveRecentBooks(const QStringList& books);

// The books whose columns the teacher fitted (适应列宽): they open fitted again.
// Kept beside the recent books, not in the book, so that a view leaves the file
// alone; as many are remembered as recent books.
bool columnsFitted(const QString& path);
void rememberColumnsFitted(const QString& path);

}  // namespace velmora
