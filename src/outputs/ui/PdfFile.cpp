/*
 * Finds each dictionary object in a PDF that carries a /ToUnicode stream, passes the decoded map
 * through ideographsInToUnicodeMap, and writes the file back in place when at least one map came
 * out different. Reading and writing go through qpdf, whose exceptions are turned into a false
 * result with a message.
 */
#include "outputs/ui/PdfFile.h"

#include <QFile>

// Only the std::shared_ptr interface of qpdf is used.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

#include "outputs/PdfText.h"

namespace velmora {

bool putRealCharactersInPdf(const QString& path, QString* error) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        bool changed = false;
        for (QPDFObjectHandle object : pdf.getAllObjects()) {
            if (!object.isDictionary() || !object.hasKey("/ToUnicode")) continue;
            QPDFObjectHandle map = object.getKey("/ToUnicode");
            if (!map.isStream()) continue;
            const std::shared_ptr<Buffer> data = map.getStreamData(qpdf_dl_generalized);
            const QByteArray before(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
            const QByteArray after = ideographsInToUnicodeMap(before);
            if (after == before) continue;
            // The null filter and parameters declare the new data as uncompressed; the writer
            // compresses it on output.
            map.replaceStreamData(after.toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
            changed = true;
        }
        // With no map altered, the file on disk stays exactly as it was.
        if (!changed) return true;
        QPDFWriter writer(pdf);
        // The new PDF is built in memory first, because qpdf may still read objects from the same
        // path while writing; truncating the file earlier would destroy its input.
        writer.setOutputMemory();
        writer.setStreamDataMode(qpdf_s_compress);
        writer.write();
        std::unique_ptr<Buffer> bytes(writer.getBuffer());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(bytes->getBuffer()), qint64(bytes->getSize())) !=
                qint64(bytes->getSize()) ||
            !file.flush()) {
            if (error) *error = QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (error) *error = QStringLiteral("无法写入 %1：%2").arg(path, QString::fromLocal8Bit(e.what()));
        return false;
    }
}

}  // namespace velmora
