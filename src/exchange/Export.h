#pragma once

#include <QByteArray>
#include <QString>

#include "exchange/XlsxFile.h"

namespace velmora {

class RecordSet;

// The sheet's name for a book: the book's display name (the file name without
// folder and without its last four characters), with the characters Excel
// refuses in sheet names replaced and cut to Excel's 31 characters.
QString sheetNameForBook(const QString& bookPath);

// The workbook of a bound record set: one sheet, a header row of the column
// names, then one row per record in the record set's order; marks as numbers,
// empty cells empty.
bool buildWorkbook(const RecordSet& records, const QString& sheetName, QByteArray* stream,
                   QString* error);

// Everything the companion program does with one hand-over text: read it, read
// the book (never writing to it) in the order it names, and write the
// spreadsheet (.xls or .xlsx), which must not exist yet. On failure nothing is
// written and *error says why; on success *target is the file written.
bool exportHandOver(const QString& text, QString* error, QString* target = nullptr);

}  // namespace velmora
