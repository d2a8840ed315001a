#include "gradebook/Protection.h"

#include <QFileInfo>

#include "gradebook/EditingLock.h"
#include "gradebook/PasswordDigest.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

constexpr int kDigestColumnSize = 255;

// Root may write any file; a book marked read-only is still left alone. (WriteUser
// is what the current user may do, so only the mode bits tell the mark.)
bool markedReadOnly(const QFileInfo& info) {
    const auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !info.isWritable() || !(info.permissions() & writeBits);
}

// SQLite cannot change a column's CHECK, so an mtext narrower than a digest needs
// the table rebuilt: every column and value is copied into a wider twin, which then
// takes the old table's place. Runs inside the caller's transaction.
bool widenPasswordColumn(Db& db, QString* error) {
    QList<FieldDef> fields;
    if (!readFields(db, kProtectionTable, &fields, error)) return false;
    bool narrow = false;
    QStringList columns;
    for (FieldDef& f : fields) {
        columns << quoteIdentifier(f.name);
        if (f.name.compare(QStringLiteral("mtext"), Qt::CaseInsensitive) == 0 && !f.integer &&
            f.textSize < kDigestColumnSize) {
            f.textSize = kDigestColumnSize;
            narrow = true;
        }
    }
    if (!narrow) return true;
    const QString wide = kProtectionTable + QStringLiteral("_wide");
    const QString list = columns.join(QLatin1Char(','));
    return db.exec(createTableSql(wide, fields), error) &&
           db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY rowid")
                       .arg(quoteIdentifier(wide), list, quoteIdentifier(kProtectionTable)),
                   error) &&
           db.exec(QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(kProtectionTable)), error) &&
           db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                       .arg(quoteIdentifier(wide), quoteIdentifier(kProtectionTable)),
                   error);
}

bool writeFirstRecord(Db& db, const QString& mtext, const QString& otext, const QString& etext,
                      QString* error) {
    const QString table = quoteIdentifier(kProtectionTable);
    Stmt first(db, QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 1").arg(table));
    if (!first.next()) {
        *error = first.failed() ? first.error() : QStringLiteral("保护记录不存在");
        return false;
    }
    Stmt update(
        db,
        QStringLiteral("UPDATE %1 SET mtext = ?, otext = ?, etext = ? WHERE rowid = ?").arg(table));
    update.bindText(1, mtext);
    update.bindText(2, otext);
    update.bindText(3, etext);
    update.bindInt(4, first.integer(0));
    if (!update.run()) {
        *error = update.error();
        return false;
    }
    return true;
}

}  // namespace

bool writeProtection(const QString& path, const std::optional<QString>& password,
                     const QString& editFlag, const QString& openFlag, QString* error) {
    QString why;
    auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    const QFileInfo info(path);
    if (info.exists() && markedReadOnly(info)) return fail(QStringLiteral("成绩册文件是只读的"));
    QString mtext = kNoPassword;
    if (password) {
        mtext = passwordDigest(*password, passwordIterations());
        if (mtext.isEmpty()) return fail(QStringLiteral("无法生成密码摘要"));
    }
    auto db = Db::open(path, Db::Mode::ReadWrite, &why);
    if (!db) return fail(why);
    // IMMEDIATE takes the write lock at once, so a book held by another writer fails
    // here rather than halfway through.
    Transaction transaction(*db, Transaction::Lock::Immediate);
    if (!transaction.active()) return fail(transaction.beginError());
    const bool written = (!password || widenPasswordColumn(*db, &why)) &&
                         writeFirstRecord(*db, mtext, openFlag, editFlag, &why) && transaction.commit(&why);
    return written || fail(why);
}

PasswordUpgrade upgradePlainPassword(const QString& path, const QString& entered, QString* error) {
    ProtectionRecord record;
    if (!readProtectionRecord(path, &record, error)) return PasswordUpgrade::Failed;
    const QString stored = record.mtext.trimmed();
    if (!isPlainPassword(stored) || !passwordMatches(entered, stored))
        return PasswordUpgrade::NotNeeded;
    unlockBook(path);  // the password was given
    return writeProtection(path, stored, record.etext, record.otext, error)
               ? PasswordUpgrade::Upgraded
               : PasswordUpgrade::Failed;
}

}  // namespace velmora
