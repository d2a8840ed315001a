#include "core/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

#ifdef Q_OS_WIN
bool sameInode(const QString&, const QString&) { return false; }
bool syncToDisk(int fd) { return ::_commit(fd) == 0; }
bool hardLink(const QByteArray&, const QByteArray&) { return false; }
#else
bool hardLink(const QByteArray& from, const QByteArray& to) { return ::link(from.constData(), to.constData()) == 0; }
bool sameInode(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
bool syncToDisk(int fd) { return ::fsync(fd) == 0; }
#endif

}  // namespace

bool flushToDisk(QFileDevice& file) { return file.flush() && syncToDisk(file.handle()); }

bool sameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (ca.isEmpty() || cb.isEmpty()) return false;
    return ca == cb || sameInode(ca, cb);
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    auto fail = [&](const QString& why) {
        file.cancelWriting();
        if (error) *error = why;
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("无法建立文件 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // QSaveFile buffers, and its commit overlooks a buffer that cannot be flushed
    // (a full disk): everything is pushed out and synced before the rename.
    auto failed = [&](const QString& why) {
        return fail(QStringLiteral("写入文件 %1 失败，原有的文件没有改动：%2").arg(QDir::toNativeSeparators(path), why));
    };
    if (file.write(bytes) != bytes.size()) return failed(file.errorString());
    if (!flushToDisk(file)) return failed(file.error() != QFileDevice::NoError ? file.errorString() : qt_error_string(errno));
    if (!file.commit()) return failed(file.errorString());
    return true;
}

bool addFileName(const QString& existing, const QString& newName) {
    return hardLink(QFile::encodeName(existing), QFile::encodeName(newName));
}

QFile::Permissions ordinaryFilePermissions() {
    QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                             QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup |
                             QFile::ReadOther | QFile::WriteOther;
#ifdef Q_OS_UNIX
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (mask & S_IWGRP) all &= ~QFile::Permissions(QFile::WriteGroup);
    if (mask & S_IRGRP) all &= ~QFile::Permissions(QFile::ReadGroup);
    if (mask & S_IWOTH) all &= ~QFile::Permissions(QFile::WriteOther);
    if (mask & S_IROTH) all &= ~QFile::Permissions(QFile::ReadOther);
#endif
    return all;
}

bool replaceFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace velmora
