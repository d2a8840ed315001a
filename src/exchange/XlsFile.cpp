#include "exchange/XlsFile.h"

#include "core/Files.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <mutex>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace velmora {

namespace {

// Excel keeps the workbook stream at least 4096 bytes long, out of the compound
// file's store for small streams, and expects others to do the same; readers
// stop at the last EOF record, so the zeros after it are never seen.
constexpr qsizetype kMinWorkbookSize = 4096;

// The class id Excel gives the root of its workbooks.
constexpr guint8 kExcelClassId[16] = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

}  // namespace

QByteArray xlsContainer(const QByteArray& workbookStream, QString* error) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { gsf_init(); });

    QByteArray stream = workbookStream;
    if (stream.size() < kMinWorkbookSize) stream.append(kMinWorkbookSize - stream.size(), '\0');

    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    bool ok = ole != nullptr;
    if (ok) {
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole), kExcelClassId);
        GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
        ok = child && gsf_output_write(child, gsize(stream.size()),
                                       reinterpret_cast<const guint8*>(stream.constData()));
        if (child) {
            ok = gsf_output_close(child) && ok;
            g_object_unref(child);
        }
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
    }
    QByteArray bytes;
    if (ok) {
        const auto* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
        bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(gsf_output_size(memory)));
    }
    if (!gsf_output_is_closed(memory)) gsf_output_close(memory);
    g_object_unref(memory);
    if (bytes.isEmpty() && error) *error = QStringLiteral("无法生成 Excel 文件的内容");
    return bytes;
}

bool writeXlsFile(const QString& path, const QByteArray& workbookStream, QString* error) {
    const QFileInfo target(path);
    auto exists = [&error, &path] {
        if (error)
            *error =
                QStringLiteral("文件 %1 已经存在，不会覆盖它。请另选文件名。").arg(native(path));
        return false;
    };
    if (target.exists() || target.isSymLink()) return exists();

    const QByteArray bytes = xlsContainer(workbookStream, error);
    if (bytes.isEmpty()) return false;

    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.tabwell-XXXXXX.tmp"));
    if (!temp.open()) {
        if (error)
            *error = QStringLiteral("无法在文件夹 %1 中建立文件：%2")
                         .arg(native(target.absolutePath()), temp.errorString());
        return false;
    }
    if (temp.write(bytes) != bytes.size() || !flushToDisk(temp)) {
        if (error)
            *error = QStringLiteral("写入文件 %1 失败：%2").arg(native(path), temp.errorString());
        return false;
    }
    // A temporary file is private to its owner; the workbook gets the permissions
    // any new file of the user would get.
    temp.setPermissions(ordinaryFilePermissions());
    const QString tempPath = temp.fileName();
    temp.close();
    // rename() refuses an existing name, so a file that appeared meanwhile stays.
    if (!QFile::rename(tempPath, path)) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) return exists();
        if (error) *error = QStringLiteral("无法建立文件 %1").arg(native(path));
        return false;
    }
    temp.setAutoRemove(false);
    return true;
}

}  // namespace velmora
