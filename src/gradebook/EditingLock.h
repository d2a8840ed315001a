#pragma once

#include <QString>

namespace velmora {

// The editing lock of a book whose protection record guards editing (etext "y"):
// no connection of this process writes to it until its password has been given,
// by the window's 高级登录 or a command's --password-file. The lock sits on the
// connection itself (Db::open installs it), so every writer passes it, whatever
// path its write takes. It guards against accidental edits in Velmora, not against
// someone who has the file.

// Whether a protection record's editing flag guards editing.
bool guardsEditing(const QString& etext);

// The password was given for the book at path: its connections write again.
void unlockBook(const QString& path);
// Opening the book again locks it again.
void lockBook(const QString& path);
bool bookUnlocked(const QString& path);

// Whether the book at path is guarded and not unlocked; false when it cannot be read.
bool bookLocked(const QString& path);

// Unlocks the book when the password matches the stored one; false, with *error
// saying so, when it does not or the book cannot be read.
bool unlockWithPassword(const QString& path, const QString& password, QString* error);

// For a command that writes the book at path: unlocks it with the password kept in
// passwordFile (its first line) when one is given. False, with *error saying what
// to do, when the book stays locked or the password is wrong.
bool unlockForCommand(const QString& path, const QString& passwordFile, QString* error);

// The sentence a write refused by the lock reports.
QString lockedBookText();

}  // namespace velmora
