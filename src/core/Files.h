#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QString>
#include <QTemporaryFile>
#include <optional>

namespace velmora {

// Whether two paths name one existing file: the same canonical path, or the same
// device and inode (a hard link under another name).
bool sameFile(const QString& a, const QString& b);

// Pushes what was written to file out of every buffer onto the disk, so that a
// full disk shows now and not after the file was renamed into place.
bool flushToDisk(QFileDevice& file);

// The permissions a file the user makes in folder gets: read and write for all,
// less what the umask takes away. The umask is read, never set, so other threads
// creating files meanwhile are not affected.
QFileDevice::Permissions newFilePermissions(const QString& folder);

// A file made whole or not at all: built under a temporary name in the folder of
// its final name (private to its owner while it is being built) and given that
// name only when complete. Until then, or when it is dropped, the temporary file is
// removed and nothing at the final name is touched.
//
// A process killed while building one leaves its temporary file behind; the next
// NewFile in that folder removes such leftovers (see removeLeftoverNewFiles).
class NewFile {
public:
    explicit NewFile(const QString& path);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Makes the temporary file, open for writing; *error names the folder on failure.
    bool open(QString* error);
    QFile& file() { return temp_; }
    // For a writer that opens the file by name itself (SQLite, libxlsxwriter):
    // close() first, then write to tempPath().
    QString tempPath() const { return temp_.fileName(); }
    void close() { temp_.close(); }

    // Pushes what was written through file() out to the disk and closes it; the
    // reason for a failure (a full disk) is in *error.
    bool flushAndClose(QString* error);
    // Gives the temporary file the permissions a new file of the user gets (or
    // those given), then its final name. With replace false a file that appeared
    // at the name meanwhile is never replaced, and *exists tells that apart from
    // other failures.
    bool place(bool replace, QString* error, bool* exists = nullptr,
               std::optional<QFileDevice::Permissions> permissions = std::nullopt);
    // Gives up ownership of the temporary file (a caller that placed it itself).
    void keep() { temp_.setAutoRemove(false); }

private:
    QString path_;
    QTemporaryFile temp_;
    int lock_ = -1;  // held while the temporary file is ours: it is not left over
};

// Removes the temporary files of NewFiles in folder that their process left behind
// when it was killed: ours, unlocked (no live process is building them) and
// untouched for a while (a process of an older release, without the lock, would
// have touched them). Returns how many were removed.
int removeLeftoverNewFiles(const QString& folder);

// The first bytes of an encrypted grade book (gradebook/EncryptedBook.h).
inline constexpr char kEncryptedBookMagic[] = "VELMORA-LOCKED";

// Whether the file at path, followed through links, is a grade book by its content
// (an SQLite database, an encrypted book, or a Jet-era book), whatever its name.
bool holdsGradeBook(const QString& path);
// The sentence an output gives when its target is a grade book.
QString gradeBookTargetText(const QString& path);

// Writes bytes to path whole or not at all: into a temporary file in the same
// folder, renamed over the target only after every write, the flush to the disk
// and the close succeeded. On a failure the temporary file is removed, a file
// already at path stays as it was, and *error says why. A grade book, or a link
// to one, is never the target.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);

// Gives a file a second name in the same folder (a hard link) without touching
// the first; refuses when a file of the new name exists or the file system has no
// links.
bool addFileName(const QString& existing, const QString& newName);

// Renames from to to, replacing a file already at to in one step, so that to
// never stops naming a whole file.
bool replaceFile(const QString& from, const QString& to);

// Which file a name stands for and how it last changed: a file put in its place
// by another program (a rename over it, a copy onto it) shows as a different one.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const QString& path);
// Makes a rename inside folder survive a power cut.
bool syncFolder(const QString& folder);
// Holds an exclusive lock on the file at path (not on its name) until the returned
// handle is given to unlockFile; -1 when it cannot be opened. Waits for another
// holder.
int lockFile(const QString& path);
void unlockFile(int handle);

}  // namespace velmora
