#include "shell/OpenBook.h"

#include "gradebook/Protection.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "shell/AppState.h"
#include "gradebook/EditingLock.h"

namespace velmora {

QString bookNameFromPath(const QString& path) {
    if (path.isEmpty()) return QString();
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString file = path.mid(cut + 1);
    return file.left(std::max<qsizetype>(0, file.size() - 4));
}

bool commandLinePath(const QString& commandLine, QString* path) {
    QString text = commandLine.trimmed();
    if (text.isEmpty()) return false;
    if (text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        if (text.size() < 2) return false;
        text = text.mid(1, text.size() - 2);
    }
    *path = text;
    return true;
}

namespace {

void takeProtection(AppState& state, const ProtectionRecord& record, ProtectionMode mode, QString* stored) {
    state.openProtect = record.otext;
    state.editProtect = record.etext;
    const QString mtext = record.mtext.trimmed();
    if (mode == ProtectionMode::Open && mtext != kNoPassword) state.hasPassword = true;
    if (stored) *stored = mtext;
}

}  // namespace

bool readProtection(AppState& state, const QString& path, ProtectionMode mode, QString* stored,
                    QString* error) {
    ProtectionRecord record;
    if (!readProtectionRecord(path, &record, error)) return false;
    takeProtection(state, record, mode, stored);
    return true;
}

std::unique_ptr<Db> checkBookToOpen(const QString& path, QString* error) {
    // It writes only where the folder takes the journal too: a hot journal in a
    // read-only folder is never rolled back into the book.
    return openGradeBook(path, error, QStringLiteral("打开"), mayWrite(path));
}

bool openBook(AppState& state, const QString& path, QString* error, bool* protectionRead, bool countStudents) {
    auto db = checkBookToOpen(path, error);
    return db && openBook(state, std::move(db), path, error, protectionRead, countStudents);
}

bool openBook(AppState& state, std::unique_ptr<Db> db, const QString& path, QString* error, bool* protectionRead,
              bool countStudents) {
    // The connection that checked the file binds the record set and reads the
    // protection record.
    state.bookKind = 0;
    state.selectedColumnIndex = 0;
    state.columnChosenInThisBook = false;
    state.bookPath = path;
    if (!state.data1.bind(std::move(db), path, error)) return false;
    state.bookName = bookNameFromPath(path);
    // Counted by the file, for the caption: the rows themselves are read only
    // when shown or walked.
    state.studentCount = countStudents ? int(std::max(0LL, state.data1.table().count(nullptr))) : 0;
    state.data1.moveFirst();
    state.bookKind = int16_t(state.data1.layout().kind);
    state.hasPassword = false;
    state.loggedIn = false;
    lockBook(path);
    ProtectionRecord record;
    const bool read = readProtectionRecord(*state.data1.db(), &record);
    if (read) takeProtection(state, record, ProtectionMode::Open, nullptr);
    if (!read) {
        // Without a readable protection record the book opens like any other;
        // nothing of the previous book's protection may carry over.
        state.editProtect.clear();
        state.openProtect.clear();
    }
    if (protectionRead) *protectionRead = read;
    return true;
}

}  // namespace velmora
