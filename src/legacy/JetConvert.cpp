#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QRegularExpression>

#include "core/Files.h"
#include "gradebook/EditingLock.h"
#include "gradebook/PasswordDigest.h"
#include "gradebook/Protection.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "legacy/JetBook.h"


namespace velmora {

namespace {

const QString kKeptMark = QStringLiteral(".旧格式");

// Root may write into any folder; a folder marked read-only is still left alone.
bool folderMarkedReadOnly(const QString& folder) {
    const QFileInfo info(folder);
    const auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !info.isWritable() || !(info.permissions() & writeBits);
}

bool copyDatabase(Db& from, const QString& path, QString* error) {
    auto to = Db::open(path, Db::Mode::ReadWrite, error);
    if (!to) return false;
    sqlite3_backup* backup = sqlite3_backup_init(to->handle(), "main", from.handle(), "main");
    if (!backup) {
        *error = to->lastError();
        return false;
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        *error = to->lastError();
        return false;
    }
    return true;
}

// Books written before the password digest keep the password itself; the new
// book holds only its digest. Rewriting the record leaves the old value in a
// free page, so the file is rebuilt without free pages afterwards.
bool digestPlainPassword(const QString& path, QString* error) {
    ProtectionRecord record;
    if (!readProtectionRecord(path, &record)) return true;  // no mtable record: nothing to protect
    const QString stored = record.mtext.trimmed();
    if (!isPlainPassword(stored)) return true;
    // The password is there to read: the new book is opened with it, and locked again after.
    unlockBook(path);
    const auto relock = qScopeGuard([&] { lockBook(path); });
    if (!writeProtection(path, stored, record.etext, record.otext, error)) return false;
    auto db = Db::open(path, Db::Mode::ReadWrite, error);
    return db && db->exec(QStringLiteral("VACUUM"), error);
}

long long countRows(Db& db, int* tables) {
    long long rows = 0;
    *tables = 0;
    Stmt list(db, QStringLiteral("SELECT DISTINCT table_name FROM %1")
                      .arg(quoteIdentifier(kJetColumnsTable)));
    while (list.next()) {
        ++*tables;
        Stmt count(db,
                   QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(list.text(0))));
        if (count.next()) rows += count.integer(0);
    }
    return rows;
}

}  // namespace

std::unique_ptr<Db> openBookForReading(const QString& path, QString* error) {
    std::unique_ptr<Db> db;
    if (jetFormat(path) != JetFormat::NotJet) {
        db = readJetDatabase(path, error);
        // The copy answers reads only, as the file it stands for would.
        if (db && !db->exec(QStringLiteral("PRAGMA query_only = ON"), error)) return nullptr;
    } else if (checkGradeBook(path, error)) {
        db = Db::open(path, Db::Mode::ReadOnly, error);
    }
    if (!db || !checkGradeTable(*db, error)) return nullptr;
    return db;
}

QString keptOriginalPath(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.fileName().left(info.fileName().size() - suffix.size());
    for (int n = 1;; ++n) {
        const QString number = n == 1 ? QString() : QStringLiteral("(%1)").arg(n);
        const QString candidate = info.dir().filePath(base + kKeptMark + number + suffix);
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

bool isKeptOriginal(const QString& fileName) {
    static const QRegularExpression kept(QRegularExpression::escape(kKeptMark) +
                                         QStringLiteral("(\\(\\d+\\))?(\\.[^.]*)?$"));
    return kept.match(fileName).hasMatch();
}

bool convertJetFile(const QString& path, JetConversion* result, QString* error,
                    std::unique_ptr<Db> read) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!read) read = readJetDatabase(path, error);
    if (!read) return false;
    if (folderMarkedReadOnly(folder))
        return fail(QStringLiteral("文件夹“%"
                                   "1”是只读的，转换后的成绩册无法保存在那里。请把成绩册复制到可以"
                                   "写入的文件夹再打开。")
                        .arg(QDir::toNativeSeparators(folder)));
    NewFile temp(path);
    QString why;
    if (!temp.open(&why))
        return fail(QStringLiteral("无法在文件夹“%1”中建立文件：%2")
                        .arg(QDir::toNativeSeparators(folder), why));
    temp.close();
    const QString tempPath = temp.tempPath();
    if (!copyDatabase(*read, tempPath, &why) || !digestPlainPassword(tempPath, &why))
        return fail(QStringLiteral("转换后的成绩册无法写入：%1").arg(why));
    // The new book takes the place of the old file, with its permissions.
    QFile::setPermissions(tempPath, QFile::permissions(path));

    const QString kept = keptOriginalPath(path);
    // The original gets its kept name as a second name first, so the book's own
    // name holds the original until the converted book replaces it in one step:
    // a conversion cut short anywhere leaves a whole book under that name.
    if (addFileName(path, kept)) {
        if (!replaceFile(tempPath, path)) {
            QFile::remove(kept);
            return fail(QStringLiteral("转换后的成绩册无法改名为“%1”。").arg(QDir::toNativeSeparators(path)));
        }
    } else {
        // Without links: two renames that never replace a file; should the
        // second fail, the first is undone.
        if (!QFile::rename(path, kept))
            return fail(QStringLiteral("原文件无法改名为“%1”。").arg(QDir::toNativeSeparators(kept)));
        if (!QFile::rename(tempPath, path)) {
            QFile::rename(kept, path);
            return fail(QStringLiteral("转换后的成绩册无法改名为“%1”。").arg(QDir::toNativeSeparators(path)));
        }
    }
    temp.keep();
    if (result) {
        result->keptOriginal = kept;
        result->rows = countRows(*read, &result->tables);
    }
    return true;
}

}  // namespace velmora
