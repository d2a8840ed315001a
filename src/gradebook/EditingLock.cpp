/*
 * Remembers, for this process only, which books had their editing password given, and tells
 * writers whether a book is locked. A book is locked when its protection record guards editing and
 * its key is missing from the shared set, which the mutex protects. A command passes through
 * unlockForCommand and unlockWithPassword to unlockBook, the one place that adds a key.
 */
#include "gradebook/EditingLock.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include "gradebook/PasswordDigest.h"
#include "gradebook/Protection.h"

namespace velmora {

namespace {

QMutex mutex;
QSet<QString>& unlocked()
{
    static QSet<QString> books;
    return books;
}

// One book under every name it is reached by.
QString bookKey(const QString& path)
{
    // A file that does not exist has no canonical path, so its absolute path stands in.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

bool guardsEditing(const QString& etext) { return etext == QStringLiteral("y"); }

void unlockBook(const QString& path)
{
    const QMutexLocker lock(&mutex);
    unlocked().insert(bookKey(path));
}

void lockBook(const QString& path)
{
    const QMutexLocker lock(&mutex);
    unlocked().remove(bookKey(path));
}

bool bookUnlocked(const QString& path)
{
    const QMutexLocker lock(&mutex);
    return unlocked().contains(bookKey(path));
}

bool bookLocked(const QString& path)
{
    ProtectionRecord record;
    return readProtectionRecord(path, &record) && guardsEditing(record.etext) && !bookUnlocked(path);
}

bool unlockWithPassword(const QString& path, const QString& password, QString* error)
{
    ProtectionRecord record;
    if (!readProtectionRecord(path, &record, error)) return false;
    const QString stored = record.mtext.trimmed();
    if (!passwordMatches(password, stored)) {
        if (error) *error = QStringLiteral("成绩册的编辑密码不对");
        return false;
    }
    // unlockBook takes the mutex itself; QMutex is not recursive by default, so it must not be
    // held here.
    unlockBook(path);
    return true;
}

bool unlockForCommand(const QString& path, const QString& passwordFile, QString* error)
{
    // A book whose editing is not guarded needs no password, whatever the command was given
    // for the other books of its group.
    if (!bookLocked(path)) return true;
    if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("无法读取密码文件 %1：%2").arg(passwordFile, file.errorString());
            return false;
        }
        // At most 1024 bytes of the first line are taken; "abc\r\n" gives "abc", while spaces are
        // not stripped here.
        QString password = QString::fromUtf8(file.readLine(1024));
        while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r'))) password.chop(1);
        return unlockWithPassword(path, password, error);
    }
    *error = QStringLiteral("成绩册的编辑受密码保护，没有写入：请用 --password-file 给出存有密码的文件");
    return false;
}

QString lockedBookText()
{
    return QStringLiteral("此成绩册的编辑受密码保护，没有写入。请先用“高级登录”输入密码（命令行用 --password-file 给出）。");
}

}  // namespace velmora
