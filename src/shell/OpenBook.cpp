#include "shell/OpenBook.h"

#include "gradebook/Protection.h"
#include "gradebook/Schema.h"
#include "shell/AppState.h"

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

bool readProtection(AppState& state, const QString& path, ProtectionMode mode, QString* stored,
                    QString* error) {
    ProtectionRecord record;
    if (!readProtectionRecord(path, &record, error)) return false;
    state.openProtect = record.otext;
    state.editProtect = record.etext;
    const QString mtext = record.mtext.trimmed();
    if (mode == ProtectionMode::Open && mtext != kNoPassword) state.hasPassword = true;
    if (stored) *stored = mtext;
    return true;
}

bool openBook(AppState& state, const QString& path, QString* error, bool* protectionRead) {
    if (!checkGradeBook(path, error)) return false;
    state.bookKind = 0;
    state.selectedColumnIndex = 0;
    state.columnChosenInThisBook = false;
    state.bookPath = path;
    if (!state.data1.bind(path, error)) return false;
    state.bookName = bookNameFromPath(path);
    // Counted by the file: the rows themselves are read only when shown or walked.
    state.studentCount = int(std::max(0LL, state.data1.table().count(nullptr)));
    state.data1.moveFirst();
    state.bookKind = state.data1.fieldName(4) == QStringLiteral("平时1") ? 1 : 6;
    state.hasPassword = false;
    state.loggedIn = false;
    const bool read = readProtection(state, path, ProtectionMode::Open);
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
