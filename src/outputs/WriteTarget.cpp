/*
 * Checks that a target can be written, then lets another library fill a temporary file that takes
 * the target's place on commit. A caller reserves first, writes to the temporary path, closes its
 * own writer and commits last. Each refusal sets the error text and leaves the target alone.
 */
#include "outputs/WriteTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Files.h"
#include "gradebook/Schema.h"

namespace velmora {

// file_ is built from the member path_, because the parameter has already been moved from; this
// relies on path_ being declared first.
WriteTarget::WriteTarget(QString path) : path_(std::move(path)), file_(path_) {}

bool WriteTarget::reserve(QString* error) {
    const QFileInfo info(path_);
    if (info.isDir()) {
        *error = QStringLiteral("%1 是一个文件夹，请另选文件名。").arg(QDir::toNativeSeparators(path_));
        return false;
    }
    // A folder or file marked read-only is honoured even by a user who could write there.
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir() || !folder.isWritable() || !(folder.permissions() & QFileDevice::WriteOwner)) {
        *error = QStringLiteral("文件夹 %1 不存在或是只读的，无法在其中保存 %2。请另选文件夹。")
                     .arg(QDir::toNativeSeparators(info.absolutePath()), info.fileName());
        return false;
    }
    // A path that holds a grade book is refused, so an export cannot replace one.
    if (holdsGradeBook(path_)) {
        *error = gradeBookTargetText(path_);
        return false;
    }
    if (info.exists() && !mayWrite(path_)) {
        *error = QStringLiteral("文件 %1 是只读的，不能覆盖它。请另选文件名。").arg(QDir::toNativeSeparators(path_));
        return false;
    }
    QString why;
    if (!file_.open(&why)) {
        *error = QStringLiteral("无法在文件夹 %1 中写入 %2：%3")
                     .arg(QDir::toNativeSeparators(info.absolutePath()), info.fileName(), why);
        return false;
    }
    // The library that writes it opens the file by its name.
    file_.close();
    return true;
}

bool WriteTarget::commit(QString* error) {
    const QString native = QDir::toNativeSeparators(path_);
    // An empty or vanished temporary file is refused here, before it could replace a good target.
    if (QFileInfo(file_.tempPath()).size() <= 0) {
        *error = QStringLiteral("无法写入 %1：没有写出任何内容（磁盘已满？）。").arg(native);
        return false;
    }
    QString why;
    if (!file_.place(true, &why)) {
        *error = QStringLiteral("无法写入 %1：不能替换原有的文件（%2）。").arg(native, why);
        return false;
    }
    return true;
}

}  // namespace velmora
