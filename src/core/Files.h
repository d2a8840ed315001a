#pragma once

#include <QByteArray>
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

}  // namespace velmora
