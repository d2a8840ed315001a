#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace velmora {

class XlsWorkbook;

// The compound file (OLE2) that holds a workbook stream under the name "Workbook".
// Empty on failure, with the reason in *error.
QByteArray xlsContainer(const QByteArray& workbookStream, QString* error);

// Puts a workbook at path, which must not exist yet. The file is written under a
// temporary name in the same folder and renamed only when complete, and the
// rename never replaces a file that appeared meanwhile: on any failure nothing
// is left behind and no existing file is touched.
bool writeXlsFile(const QString& path, const QByteArray& workbookStream, QString* error);
// The same for a workbook stream in pieces, which go to the file one after the
// other and are never joined in memory.
bool writeXlsFile(const QString& path, const QList<QByteArrayView>& workbookStream, QString* error);
bool writeXlsFile(const QString& path, const XlsWorkbook& book, QString* error);

}  // namespace velmora
