/*
 * Creates the two per-question tables in one exec, leaving existing ones untouched, so it can run
 * before each write of questions.
 */
#include "gradebook/ItemTables.h"

#include "gradebook/Sqlite.h"

namespace velmora {

bool ensureItemTables(Db& db, QString* error) {
    // No foreign key ties a score to its question, so deletes must handle both tables. The default
    // partial of 0.5 gives 3 of 6 marks.
    static const QString sql = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS velmora_item (col TEXT NOT NULL, seq INTEGER NOT NULL, label TEXT NOT NULL, "
        "full_marks REAL NOT NULL CHECK (full_marks > 0), kind TEXT NOT NULL CHECK (kind IN ('score', 'single', "
        "'multiple')), answer TEXT NOT NULL DEFAULT '', partial REAL NOT NULL DEFAULT 0.5 CHECK (partial >= 0 AND "
        "partial <= 1), points TEXT NOT NULL DEFAULT '', level TEXT NOT NULL DEFAULT '', PRIMARY KEY (col, label)) STRICT;"
        "CREATE TABLE IF NOT EXISTS velmora_item_score (au_id INTEGER NOT NULL, col TEXT NOT NULL, label TEXT NOT NULL, "
        "score REAL NOT NULL CHECK (score >= 0), response TEXT, PRIMARY KEY (au_id, col, label)) STRICT;");
    return db.exec(sql, error);
}

}  // namespace velmora
