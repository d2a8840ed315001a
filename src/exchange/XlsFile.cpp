#include "exchange/XlsFile.h"

#include "core/Files.h"
#include "exchange/XlsWorkbook.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <mutex>
#include <unistd.h>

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

namespace {

// Writes the compound file to sink, the workbook stream given in pieces, and
// closes sink. False when any write failed (the sink's error says why).
bool writeContainer(GsfOutput* sink, const QList<QByteArrayView>& pieces) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { gsf_init(); });

    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    bool ok = ole != nullptr;
    if (ok) {
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole), kExcelClassId);
        GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
        ok = child != nullptr;
        qsizetype size = 0;
        for (QByteArrayView piece : pieces) {
            ok = ok && gsf_output_write(child, gsize(piece.size()), reinterpret_cast<const guint8*>(piece.data()));
            size += piece.size();
        }
        if (size < kMinWorkbookSize) {
            const QByteArray zeros(kMinWorkbookSize - size, '\0');
            ok = ok && gsf_output_write(child, gsize(zeros.size()), reinterpret_cast<const guint8*>(zeros.constData()));
        }
        if (child) {
            ok = gsf_output_close(child) && ok;
            g_object_unref(child);
        }
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
    }
    if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && ok;
    return ok;
}

// Why writing to sink failed, for the message that names the file.
QString sinkError(GsfOutput* sink, int savedErrno) {
    if (const GError* e = gsf_output_error(sink); e && e->message) return QString::fromUtf8(e->message);
    return qt_error_string(savedErrno);
}

}  // namespace

QByteArray xlsContainer(const QByteArray& workbookStream, QString* error) {
    GsfOutput* memory = gsf_output_memory_new();
    QByteArray bytes;
    if (writeContainer(memory, {workbookStream})) {
        const auto* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
        bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(gsf_output_size(memory)));
    }
    g_object_unref(memory);
    if (bytes.isEmpty() && error) *error = QStringLiteral("无法生成 Excel 文件的内容");
    return bytes;
}

bool writeXlsFile(const QString& path, const QByteArray& workbookStream, QString* error) {
    return writeXlsFile(path, QList<QByteArrayView>{workbookStream}, error);
}

bool writeXlsFile(const QString& path, const XlsWorkbook& book, QString* error) {
    const QByteArray head = book.head(), tail = book.tail();
    return writeXlsFile(path, {head, book.cells(), tail}, error);
}

bool writeXlsFile(const QString& path, const QList<QByteArrayView>& workbookStream, QString* error) {
    const QFileInfo target(path);
    auto exists = [&error, &path] {
        if (error)
            *error =
                QStringLiteral("文件 %1 已经存在，不会覆盖它。请另选文件名。").arg(native(path));
        return false;
    };
    if (target.exists() || target.isSymLink()) return exists();

    NewFile file(path);
    QString why;
    if (!file.open(&why)) {
        if (error)
            *error = QStringLiteral("无法在文件夹 %1 中建立文件：%2").arg(native(target.absolutePath()), why);
        return false;
    }
    auto writeFailed = [&] {
        if (error) *error = QStringLiteral("写入文件 %1 失败：%2").arg(native(path), why);
        return false;
    };
    // The compound file goes straight into the temporary file through a stream
    // of its own on a second descriptor; the temporary file's own then makes sure
    // every byte reached the disk before the rename.
    FILE* stream = nullptr;
    if (const int fd = dup(file.file().handle()); fd >= 0) {
        stream = fdopen(fd, "w+b");
        if (!stream) ::close(fd);
    }
    if (!stream) {
        why = qt_error_string(errno);
        return writeFailed();
    }
    GsfOutput* sink = gsf_output_stdio_new_FILE(QFile::encodeName(file.tempPath()).constData(), stream, TRUE);
    bool ok = writeContainer(sink, workbookStream);
    if (!ok) why = sinkError(sink, errno);
    g_object_unref(sink);
    if (std::fclose(stream) != 0 && ok) {
        ok = false;
        why = qt_error_string(errno);
    }
    if (!ok) return writeFailed();
    if (!file.flushAndClose(&why)) {
        if (why.isEmpty()) why = file.file().errorString();
        return writeFailed();
    }
    bool appeared = false;
    if (!file.place(false, &why, &appeared)) {
        if (appeared) return exists();
        if (error) *error = QStringLiteral("无法建立文件 %1").arg(native(path));
        return false;
    }
    return true;
}

}  // namespace velmora
