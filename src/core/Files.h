#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QString>

namespace velmora {

// Whether two paths name one existing file: the same canonical path, or the same
// device and inode (a hard link under another name).
bool sameFile(const QString& a, const QString& b);

// Pushes what was written to file out of every buffer onto the disk, so that a
// full disk shows now and not after the file was renamed into place.
bool flushToDisk(QFileDevice& file);

// Writes bytes to path whole or not at all: into a temporary file in the same
// folder, renamed over the target only after every write, the flush to the disk
// and the close succeeded. On a failure the temporary file is removed, a file
// already at path stays as it was, and *error says why.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);

// Gives a file a second name in the same folder (a hard link) without touching
// the first; refuses when a file of the new name exists or the file system has no
// links.
bool addFileName(const QString& existing, const QString& newName);

// The permissions a new file gets from the user's umask (a temporary file starts
// readable by its owner only).
QFile::Permissions ordinaryFilePermissions();

// Renames from to to, replacing a file already at to in one step, so that to
// never stops naming a whole file.
bool replaceFile(const QString& from, const QString& to);

}  // namespace velmora
