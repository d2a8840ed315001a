/*
 * Keeps named settings inside the book, one row per name, in a table that the first write creates.
 * Reading leaves a book without that table unchanged and returns the caller's fallback.
 */
#include "gradebook/BookOptions.h"

#include "gradebook/ExamTables.h"
#include "gradebook/Sqlite.h"

namespace velmora {

QVariant bookOption(const Db& db, const QString& name, const QVariant& fallback) {
    if (!hasTable(db, kOptionsTable)) return fallback;
    Stmt read(db, QStringLiteral("SELECT value FROM velmora_options WHERE name = ?"));
    read.bindText(1, name);
    // A row that holds NULL counts as found, so fallback is not used for it.
    return read.next() ? read.value(0) : fallback;
}

bool setBookOption(Db& db, const QString& name, const QVariant& value, QString* error) {
    // In a STRICT table, ANY keeps a value in the type it was bound with.
    if (!db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS velmora_options (name TEXT PRIMARY KEY, value ANY) STRICT"),
                 error))
        return false;
    Stmt write(db, QStringLiteral("INSERT OR REPLACE INTO velmora_options (name, value) VALUES (?, ?)"));
    write.bindText(1, name);
    write.bind(2, value);
    if (write.run()) return true;
    if (error) *error = write.explained(QStringLiteral("保存设置"));
    return false;
}

}  // namespace velmora
