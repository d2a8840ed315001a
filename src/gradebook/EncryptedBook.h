#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace velmora {

// A book encrypted with a password to open. The file is a header, the whole SQLite
// image sealed with AES-256-GCM, and the tag:
//
//   "VELMORA-LOCKED", version (2 bytes, big-endian), KDF (1 = scrypt), log2 N, r, p,
//   salt (16), key check (16), nonce (12), ciphertext, tag (16)
//
// The key and the key check come from the password by scrypt with the header's
// salt and cost; the 64 header bytes are authenticated with the image, so that
// neither the cost nor the salt can be swapped. A connection reads the image into
// memory once and works on it there (the journal too); each commit seals the new
// image into a temporary file beside the book, syncs it and renames it over the
// book. Nothing of the book is ever on disk unsealed.
//
// It protects the file at rest (a lost stick, a forwarded file); not a screen, and
// not a forgotten password: there is no way back in without it.

// Whether the file at path (through links) begins as an encrypted book.
bool isEncryptedBook(const QString& path);
bool startsEncryptedBook(const QByteArray& head);

// Where the password of an encrypted book comes from when a book is opened and its
// key is not yet known to this process: the window asks the teacher, a command
// reads its --password-file. One source serves the whole process.
class BookPasswords {
public:
    virtual ~BookPasswords() = default;
    // The password to try for the book at path; attempt counts this opening's tries
    // from 1 (attempt 2 follows a wrong one). Nothing gives the opening up.
    virtual std::optional<QString> password(const QString& path, int attempt) = 0;
    // Said when an opening is given up before a password was tried.
    virtual QString missingText() const;
    // Told how an opening ended: whether the last password tried was right.
    virtual void finished(const QString& /*path*/, bool /*opened*/) {}
};
// The process's source (none until one is set; then encrypted books are refused).
// The caller keeps it alive while it is set.
void setBookPasswords(BookPasswords* source);
BookPasswords* bookPasswords();

// For a command line: every encrypted book is opened with the first line of file
// (an empty name: no password given, and encrypted books are refused saying how to
// give one). The file is read when a book first needs it.
void usePasswordFile(const QString& file);
// The first line of a password file, without its line end; false with *error.
bool readPasswordFile(const QString& file, QString* password, QString* error);

// What a book refused for want of a password, or for a wrong one, says. Neither
// names anything the book holds.
QString encryptedBookNeedsPasswordText();
QString wrongBookPasswordText();

// How long to wait before the next try after wrongInRow wrong passwords in a row:
// nothing for the first four, then a little longer each time.
int secondsBeforeNextTry(int wrongInRow);

// Encrypts the plain book at path in place with password (a kill leaves the plain
// book or the encrypted one). Refused for a book already encrypted, an empty
// password, or a file that is no grade book.
bool encryptBook(const QString& path, const QString& password, QString* error);
// Re-encrypts an encrypted book under a new password in one step; the book is
// opened first (its key known to the process or asked from the password source).
bool changeBookPassword(const QString& path, const QString& password, QString* error);
// Writes an encrypted book back as a plain one, after it has been opened.
bool decryptBook(const QString& path, QString* error);

// Whether password opens the encrypted book at path (asks no password source).
bool bookPasswordMatches(const QString& path, const QString& password);

// Forgets every key this process has learnt: the next opening asks again.
void forgetBookKeys();

// Lets tests derive keys quickly (log2 of scrypt's N); the program never uses it.
class ScopedEncryptionCost {
public:
    explicit ScopedEncryptionCost(int log2N);
    ~ScopedEncryptionCost();
    ScopedEncryptionCost(const ScopedEncryptionCost&) = delete;
    ScopedEncryptionCost& operator=(const ScopedEncryptionCost&) = delete;

private:
    int previous_;
};

// Lets tests make the next writes of encrypted books fail as a full disk (ENOSPC),
// a read-only folder (EROFS) or another error would, after the sealed file was
// written and before it is renamed into place; 0 lifts it.
class ScopedEncryptedWriteFailure {
public:
    explicit ScopedEncryptedWriteFailure(int error);
    ~ScopedEncryptedWriteFailure();
    ScopedEncryptedWriteFailure(const ScopedEncryptedWriteFailure&) = delete;
    ScopedEncryptedWriteFailure& operator=(const ScopedEncryptedWriteFailure&) = delete;
};

// The decrypted image of one encrypted book, shared by every connection of this
// process that has it open (Db::open makes them). The connections reach it
// through an SQLite file layer of our own that keeps it in memory and seals it to
// the book at each commit.
class EncryptedImage {
public:
    // The image of the book at path: the one already open in this process, when the
    // file is still the one it was read from, or the file read anew (asking the
    // password source for a password when the key is not known).
    static std::shared_ptr<EncryptedImage> open(const QString& path, QString* error);
    ~EncryptedImage();
    EncryptedImage(const EncryptedImage&) = delete;
    EncryptedImage& operator=(const EncryptedImage&) = delete;

    // The name of the file layer and of the image in it, for sqlite3_open_v2.
    static const char* fileLayerName();
    const QByteArray& fileName() const { return token_; }
    const QString& path() const { return path_; }
    // Why the last write of the book failed, for the teacher.
    QString lastFailure() const;

    struct State;
    State& state() { return *state_; }

private:
    EncryptedImage() = default;
    QString path_;
    QByteArray token_;
    std::unique_ptr<State> state_;
    friend struct EncryptedAccess;
};

}  // namespace velmora
