/*
 * Writes files so that the old content stays until the new content is complete, and gives the
 * locks, identities and syncs that go with it. A NewFile collects bytes in a temporary file beside
 * its target; open() first clears old leftovers from the folder and then tries to take a lock,
 * flushAndClose() brings the bytes to disk and place() renames the file to its final name. The
 * calls belong in that order, as writeWholeFile() shows. Helpers with a Windows and a POSIX form
 * sit behind the public functions, and a lock handle of -1 stands for no lock in both.
 */
#include "core/Files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <ctime>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

constexpr QFileDevice::Permissions kReadWriteForAll =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;

// Must match the template in NewFile's constructor, or leftovers would not be found.
const QString kNewFilePattern = QStringLiteral(".velmora-new-*.tmp");
// A leftover untouched for this long is no longer being written by anyone.
constexpr qint64 kLeftoverSeconds = 10 * 60;

#ifdef Q_OS_WIN
int lockNewFile(const QString&) { return -1; }
void unlockNewFile(int) {}
bool removeIfLeftover(const QString&) { return false; }
bool sameInode(const QString&, const QString&) { return false; }
bool syncToDisk(int fd) { return ::_commit(fd) == 0; }
std::optional<FileIdentity> identityOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    // No device or inode here, so a file is known by size and time alone; milliseconds are scaled
    // to the nanoseconds used on the other systems, 1500 ms becoming 1500000000.
    return FileIdentity{0, 0, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000};
}
bool syncFolderNow(const QString&) { return true; }
int lockFileNow(const QString&) { return -1; }
void unlockFileNow(int) {}
bool hardLink(const QByteArray&, const QByteArray&) { return false; }
QFileDevice::Permissions maskedPermissions(const QString&) { return kReadWriteForAll; }
#else
// Linux shows the umask in /proc/self/status; reading it leaves it alone, where
// umask() can only be read by setting it (a moment in which another thread's new
// file would get the wrong mode).
std::optional<mode_t> statusUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Umask:")) continue;
        bool ok = false;
        // The field is octal: in a line with the value 0022, cutting six characters and trimming
        // leaves 0022, which base 8 reads as 18, the bits of 022.
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok && mask <= 0777) return mode_t(mask);
    }
    return std::nullopt;
}

// Elsewhere the kernel tells: a probe file made with mode 0666 gets 0666 less
// the umask (and less what a default ACL of the folder takes away).
std::optional<mode_t> probedUmask(const QString& folder) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray probe = QFile::encodeName(
            folder + QStringLiteral("/.velmora-mode-%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // O_EXCL makes sure the mode read back is that of a file created here and not of one
        // already there; a taken name is replaced by a new random one, up to eight tries in all.
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0;
        ::close(fd);
        ::unlink(probe.constData());
        // A umask of 022 gives the probe mode 0644, and the complement within 0777 is 0133. The
        // extra execute bits do no harm, because kReadWriteForAll contains none to take away.
        if (known) return mode_t(~st.st_mode & 0777);
    }
    return std::nullopt;
}

QFileDevice::Permissions maskedPermissions(const QString& folder) {
    const mode_t mask = statusUmask().value_or(probedUmask(folder).value_or(022));
    QFileDevice::Permissions permissions = kReadWriteForAll;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser}, {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IRGRP, QFileDevice::ReadGroup}, {S_IWGRP, QFileDevice::WriteGroup},
        {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}};
    for (const auto& [bit, flags] : bits)
        if (mask & bit) permissions &= ~flags;
    return permissions;
}

// The lock is on a descriptor of its own, so that it holds while SQLite or another
// writer opens and closes the file by its name.
int lockNewFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Does not wait: NewFile::open() goes on without a lock when this gives -1.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
void unlockNewFile(int fd) {
    if (fd >= 0) ::close(fd);
}

bool removeIfLeftover(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from hanging on a pipe that happens to bear such a name; S_ISREG
    // turns it away below.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat held {}, named {};
    // The age test also covers the moment between creating a temporary file and locking it, and a
    // writer that got no lock: a file changed 599 seconds ago stays, one of 600 seconds may go. A
    // file put under the name after the open fails the device and inode comparison.
    bool removed = false;
    // Under our lock, nobody else can be building it; the name must still be this file.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        held.st_uid == ::geteuid() && ::time(nullptr) - held.st_mtime >= kLeftoverSeconds &&
        ::lstat(name.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

bool hardLink(const QByteArray& from, const QByteArray& to) { return ::link(from.constData(), to.constData()) == 0; }
bool sameInode(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
bool syncToDisk(int fd) { return ::fsync(fd) == 0; }
std::optional<FileIdentity> identityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                        static_cast<long long>(st.st_size),
                        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}
bool syncFolderNow(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
int lockFileNow(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        return -1;
    }
    return fd;
}
void unlockFileNow(int fd) {
    if (fd >= 0) ::close(fd);
}
#endif

}  // namespace

// flush() first moves Qt's buffer to the system, since the sync covers only what the system
// already has.
bool flushToDisk(QFileDevice& file) { return file.flush() && syncToDisk(file.handle()); }

bool sameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so two missing files never
    // count as the same, even under one name. The inode comparison then finds hard links, whose
    // canonical paths differ.
    if (ca.isEmpty() || cb.isEmpty()) return false;
    return ca == cb || sameInode(ca, cb);
}

QFileDevice::Permissions newFilePermissions(const QString& folder) { return maskedPermissions(folder); }

// The temporary file lies in the target's folder because a rename replaces in one step only within
// one file system.
NewFile::NewFile(const QString& path)
    : path_(path), temp_(QFileInfo(path).absolutePath() + QStringLiteral("/.velmora-new-XXXXXX.tmp")) {}

NewFile::~NewFile() { unlockNewFile(lock_); }

bool NewFile::open(QString* error) {
    // Each folder once a run: a killed run's leftovers go when the next writes there.
    static QMutex mutex;
    static QSet<QString> swept;
    const QString folder = QFileInfo(path_).absolutePath();
    bool sweep = false;
    {
        // The mutex guards just the set, so the sweep itself runs without holding up other
        // threads; a second thread may therefore go on before the sweep is done.
        QMutexLocker locked(&mutex);
        if (!swept.contains(folder)) {
            swept.insert(folder);
            sweep = true;
        }
    }
    if (sweep) removeLeftoverNewFiles(folder);
    if (!temp_.open()) {
        if (error) *error = temp_.errorString();
        return false;
    }
    lock_ = lockNewFile(tempPath());
    return true;
}

int removeLeftoverNewFiles(const QString& folder) {
    int removed = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({kNewFilePattern}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries)
        if (removeIfLeftover(entry.absoluteFilePath())) ++removed;
    return removed;
}

bool NewFile::flushAndClose(QString* error) {
    // Buffered bytes that cannot be written (a full disk) show at the flush or the
    // sync, and only then: a close would drop the failure.
    const bool ok = flushToDisk(temp_);
    // A failed sync happens outside QFile, which then reports NoError, and errno holds the reason.
    // It is read before close(), which could overwrite it.
    if (!ok && error) *error = temp_.error() != QFileDevice::NoError ? temp_.errorString() : qt_error_string(errno);
    temp_.close();
    return ok;
}

bool NewFile::place(bool replace, QString* error, bool* exists, std::optional<QFileDevice::Permissions> permissions) {
    if (exists) *exists = false;
    temp_.close();
    const QFileInfo target(path_);
    // A file written anew over an old one keeps the old one's permissions.
    if (!permissions)
        permissions = replace && target.exists() ? QFile::permissions(path_) : newFilePermissions(target.absolutePath());
    // Set before the rename, so the file does not appear under its final name with the temporary
    // file's permissions.
    if (!QFile::setPermissions(tempPath(), *permissions)) {
        if (error) *error = qt_error_string(errno);
        return false;
    }
    if (replace ? replaceFile(tempPath(), path_) : QFile::rename(tempPath(), path_)) {
        keep();
        unlockNewFile(lock_);
        lock_ = -1;
        return true;
    }
    // Saved at once, as the existence checks below may change errno. isSymLink() is asked too
    // because exists() is false for a link whose target is missing.
    const int why = errno;
    if (!replace && (QFileInfo::exists(path_) || QFileInfo(path_).isSymLink())) {
        if (exists) *exists = true;
        if (error) *error = QStringLiteral("文件已经存在");
    } else if (error) {
        *error = qt_error_string(why);
    }
    return false;
}

bool holdsGradeBook(const QString& path) {
    QFile file(path);  // opening follows a link to what it names
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The explicit length 16 keeps the closing zero byte in the SQLite comparison. The Jet and ACE
    // texts begin at byte 4 and end at byte 18, well within the 32 read.
    const QByteArray head = file.read(32);
    return head.startsWith(QByteArray("SQLite format 3\0", 16)) || head.startsWith(QByteArray(kEncryptedBookMagic)) ||
           head.mid(4).startsWith(QByteArray("Standard Jet DB")) || head.mid(4).startsWith(QByteArray("Standard ACE DB"));
}

QString gradeBookTargetText(const QString& path) {
    return QStringLiteral("%1 是一份成绩册，不能把输出保存在它上面。请另选文件名。").arg(QDir::toNativeSeparators(path));
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    if (holdsGradeBook(path)) {
        if (error) *error = gradeBookTargetText(path);
        return false;
    }
    // A link is followed: the file it names gets the new content, the link stays.
    const QFileInfo info(path);
    NewFile file(info.isSymLink() ? info.symLinkTarget() : path);
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QString why;
    if (!file.open(&why)) return fail(QStringLiteral("无法建立文件 %1：%2").arg(QDir::toNativeSeparators(path), why));
    auto failed = [&](const QString& why) {
        return fail(QStringLiteral("写入文件 %1 失败，原有的文件没有改动：%2").arg(QDir::toNativeSeparators(path), why));
    };
    if (file.file().write(bytes) != bytes.size()) return failed(file.file().errorString());
    // Synced before renamed: the other way round, a crash could leave the final name on content
    // that never reached the disk. Until place() succeeds, the old file is untouched.
    if (!file.flushAndClose(&why) || !file.place(true, &why)) return failed(why);
    return true;
}

bool addFileName(const QString& existing, const QString& newName) {
    // On POSIX, link() fails when the new name exists, so nothing is overwritten.
    return hardLink(QFile::encodeName(existing), QFile::encodeName(newName));
}

std::optional<FileIdentity> fileIdentity(const QString& path) { return identityOf(path); }
bool syncFolder(const QString& folder) { return syncFolderNow(folder); }
int lockFile(const QString& path) { return lockFileNow(path); }
void unlockFile(int handle) { unlockFileNow(handle); }

bool replaceFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace velmora
