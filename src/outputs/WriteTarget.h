#pragma once

#include <QString>

#include "core/Files.h"

namespace velmora {

// A file written by another library (a PDF, a picture, a workbook) under a
// temporary name in the target's folder and moved over the target only when
// complete, so that a failure leaves whatever was there before. The messages
// name the file, and the folder when it cannot be written.
class WriteTarget {
public:
    explicit WriteTarget(QString path);
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;

    bool reserve(QString* error);
    QString temporaryPath() const { return file_.tempPath(); }
    // The temporary file, which must hold something, takes the target's name.
    bool commit(QString* error);

private:
    QString path_;
    NewFile file_;  // removed unless committed
};

}  // namespace velmora
