// Reading the protection record lives apart from writing it: whatever only
// opens a book (the headless reports) then starts without the password
// digest's crypto library.
#include "gradebook/Protection.h"

#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

bool readProtectionRecord(const QString& path, ProtectionRecord* record, QString* error) {
    QString why;
    auto db = Db::open(path, Db::Mode::ReadOnly, &why);
    if (!db) {
        if (error) *error = why;
        return false;
    }
    return readProtectionRecord(*db, record, error);
}

bool readProtectionRecord(const Db& db, ProtectionRecord* record, QString* error) {
    QString why;
    QList<FieldDef> fields;
    if (!readFields(db, kProtectionTable, &fields, &why)) {
        if (error) *error = why;
        return false;
    }
    Stmt first(db, QStringLiteral("SELECT mtext, otext, etext FROM %1 ORDER BY rowid LIMIT 1")
                        .arg(quoteIdentifier(kProtectionTable)));
    if (!first.next()) {
        if (error) *error = first.failed() ? first.error() : QStringLiteral("保护记录不存在");
        return false;
    }
    record->mtext = first.text(0);
    record->otext = first.text(1);
    record->etext = first.text(2);
    for (const FieldDef& f : fields)
        if (f.name == QStringLiteral("mtext")) record->mtextSize = f.textSize;
    return true;
}

}  // namespace velmora
