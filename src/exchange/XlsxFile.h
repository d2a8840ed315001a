#pragma once

#include <QString>

namespace velmora {

class RecordSet;

// The bound record set as an .xlsx workbook at path (which must not exist): one
// sheet, a frozen header row of the column names, marks as numbers, each column
// as wide as its longest text (a Chinese character counts twice). Written under a
// temporary name in the same folder and renamed only when complete.
bool writeXlsxFile(const QString& path, const RecordSet& records, const QString& sheetName, QString* error);

}  // namespace velmora
