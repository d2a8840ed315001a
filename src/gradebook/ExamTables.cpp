/*
 * Creates a book's optional tables when a write first needs them, and can be run again at no harm
 * because existing tables are left alone. The exam, choice and file-assigned functions first ask
 * hasTable whether their tables are all there, then run the CREATE statements, and call
 * logNewTables only if one was missing. A false result therefore means that either the creation or
 * the logging failed.
 */
#include "gradebook/ExamTables.h"

#include "gradebook/ChangeLog.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// A table made inside an operation of the change log is logged from its first row.
bool logNewTables(Db& db, QString* error) { return ChangeLog(db).logNewTables(error); }

}  // namespace

// The name is bound, not pasted into the SQL, and compared with regard to case. A statement that
// cannot be prepared gives the same false as a missing table.
bool hasTable(const Db& db, const QString& table) {
    Stmt find(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    find.bindText(1, table);
    return find.ok() && find.next();
}

bool ensureExamTables(Db& db, QString* error) {
    static const QString sql = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS velmora_exam (key TEXT PRIMARY KEY, value TEXT NOT NULL) STRICT;"
        "CREATE TABLE IF NOT EXISTS velmora_subject (col TEXT PRIMARY KEY, full_marks REAL NOT NULL "
        "CHECK (full_marks > 0), excellent REAL, good REAL, pass REAL, low REAL) STRICT;"
        "CREATE TABLE IF NOT EXISTS velmora_status (au_id INTEGER NOT NULL, col TEXT NOT NULL, status TEXT "
        "NOT NULL CHECK (status IN ('缺考', '免考', '缓考', '作弊')), PRIMARY KEY (au_id, col)) STRICT;"
        "CREATE TABLE IF NOT EXISTS velmora_mark (au_id INTEGER NOT NULL, col TEXT NOT NULL, tenths INTEGER "
        "NOT NULL, PRIMARY KEY (au_id, col)) STRICT;");
    // This must be read before the exec, since afterwards all four tables exist and nothing would
    // look new. With three of the four present it is false, so the exec adds the fourth and the
    // log is told. The constants must match the names spelled out in the SQL, or logNewTables
    // would run on each call.
    const bool made = hasTable(db, kExamTable) && hasTable(db, kSubjectTable) && hasTable(db, kStatusTable) &&
                      hasTable(db, kExactMarkTable);
    return db.exec(sql, error) && (made || logNewTables(db, error));
}

bool ensureAnalysisTable(Db& db, QString* error) {
    return db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS velmora_analysis (key TEXT PRIMARY KEY, value TEXT NOT NULL) STRICT"),
                   error);
}

bool ensureChoiceTables(Db& db, QString* error) {
    const bool made = hasTable(db, kChoiceTable) && hasTable(db, kSchemeTable);
    // SQLite's length counts characters, not bytes, so 物化生 uses 3 of the 40.
    return db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS velmora_choice (au_id INTEGER PRIMARY KEY, choice TEXT NOT NULL "
                                  "CHECK (length(choice) <= 40)) STRICT;"
                                  "CREATE TABLE IF NOT EXISTS velmora_scheme (pos INTEGER PRIMARY KEY, scheme TEXT NOT NULL, "
                                  "kind TEXT NOT NULL, level TEXT NOT NULL, share TEXT NOT NULL, high INTEGER NOT NULL, "
                                  "low INTEGER NOT NULL) STRICT;"),
                   error) &&
           (made || logNewTables(db, error));
}

bool ensureFileAssignedTable(Db& db, QString* error) {
    const bool made = hasTable(db, kFileAssignedTable);
    // The key allows one row per student and subject, and STRICT refuses a mark with a fraction.
    return db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS velmora_file_assigned (au_id INTEGER NOT NULL, subject TEXT NOT NULL, "
                                  "mark INTEGER NOT NULL, level TEXT NOT NULL CHECK (length(level) <= 20), "
                                  "PRIMARY KEY (au_id, subject)) STRICT"),
                   error) &&
           (made || logNewTables(db, error));
}

}  // namespace velmora
