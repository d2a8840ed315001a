#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

// The compound file (OLE2) that holds a workbook stream under the name "Workbook".
// Empty on failure, with the reason in *error.
QByteArray xlsContainer(const QByteArray& workbookStream, QString* error);

// Puts a workbook at path, which must not exist yet. The file is written under a
// temporary name in the same folder and renamed only when complete, and the
// rename never replaces a file that appeared meanwhile: on any failure nothing
// is left behind and no existing file is touched.
bool writeXlsFile(const QString& path, const QByteArray& workbookStream, QString* error);

}  // namespace velmora
