#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "gradebook/RecordSet.h"

namespace velmora {

struct AppState;
class Db;

// The display name of a book: the file name after the last folder separator with
// its last four characters removed (三一班.vmb gives 三一班, a.b.vmb gives a.b).
QString bookNameFromPath(const QString& path);

// The command line as opening takes it: trimmed, and one pair of surrounding
// double quotes removed. Returns false when nothing is to be opened.
bool commandLinePath(const QString& commandLine, QString* path);

enum class ProtectionMode { Open, Read };

// Reads the book's protection record into the shared values: always openProtect
// and editProtect; in Open mode sets hasPassword when the trimmed mtext is not
// "nomima"; in Read mode returns the trimmed mtext in *stored.
bool readProtection(AppState& state, const QString& path, ProtectionMode mode,
                    QString* stored = nullptr, QString* error = nullptr);

// What opening a book does to the shared values and the data source. The file is
// checked first: when it is not a grade book nothing changes and *error says why.
// On success *protectionRead tells whether the protection record could be read.
// A command that shows no caption leaves the students uncounted (studentCount 0):
// counting reads the whole table once more.
bool openBook(AppState& state, const QString& path, QString* error, bool* protectionRead = nullptr,
              bool countStudents = true);
// The two halves of that, for a window that must know the file is a grade book
// before it lets go of the book it shows: the check, which keeps its connection
// (null with *error), then the opening on that connection.
std::unique_ptr<Db> checkBookToOpen(const QString& path, QString* error);
bool openBook(AppState& state, std::unique_ptr<Db> db, const QString& path, QString* error,
              bool* protectionRead = nullptr, bool countStudents = true);

}  // namespace velmora
