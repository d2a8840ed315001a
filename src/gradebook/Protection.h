#pragma once

#include <QString>
#include <optional>

namespace velmora {

class Db;

// The first record of a book's mtable, as stored (not trimmed).
struct ProtectionRecord {
    QString mtext;
    QString otext;
    QString etext;
    int mtextSize = 255;  // declared size of mtext: 10 in books written before the digest form
};

// Opens the book at path by itself, reads the first mtable record and closes the
// book again. Fails when the book, the table or the record cannot be read.
bool readProtectionRecord(const QString& path, ProtectionRecord* record, QString* error = nullptr);
// The same from a book already open.
bool readProtectionRecord(const Db& db, ProtectionRecord* record, QString* error = nullptr);

// Opens the book at path by itself and writes its first mtable record: mtext is
// "nomima" without a password, otherwise the password's digest (mtext is widened to
// 255 characters first where a book written before the digest form keeps it
// narrower); otext is openFlag and etext editFlag. All of it happens in one
// transaction. Fails, with *error saying why, when the file is marked read-only or
// cannot be written, is locked, or has no mtable record; the book is then unchanged.
bool writeProtection(const QString& path, const std::optional<QString>& password,
                     const QString& editFlag, const QString& openFlag, QString* error = nullptr);

enum class PasswordUpgrade { NotNeeded, Upgraded, Failed };

// After the entered password matched a plain password of a book written before the
// digest form, stores its digest instead, keeping the record's flags. NotNeeded when
// the stored value is no plain password or the entered one does not match it.
PasswordUpgrade upgradePlainPassword(const QString& path, const QString& entered,
                                     QString* error = nullptr);

}  // namespace velmora
