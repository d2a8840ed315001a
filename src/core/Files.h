#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

// Whether two paths name one existing file: the same canonical path, or the same
// device and inode (a hard link under another name).
bool sameFile(const QString& a, const QString& b);

// Writes bytes to path whole or not at all: into a temporary file in the same
// folder, renamed over the target only after every write, the flush to the disk
// and the close succeeded. On a failure the temporary file is removed, a file
// already at path stays as it was, and *error says why.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace velmora
