#pragma once

#include <QString>

#include <functional>

typedef struct lxw_workbook lxw_workbook;

namespace velmora {

class Book;

// Makes an .xlsx at path with libxlsxwriter: fill adds the sheets (false when it
// cannot, with *error set). Written under a temporary name in the same folder and
// renamed only when complete; a file already at path is replaced only with replace.
// With streamRows each sheet's rows must be written in order and are not kept
// in memory.
bool writeXlsxWorkbook(const QString& path, bool replace, const std::function<bool(lxw_workbook*, QString*)>& fill,
                       QString* error, bool streamRows = false);

// The book as an .xlsx workbook at path (which must not exist): one
// sheet, a frozen header row of the column names, marks as numbers, each column
// as wide as its longest text (a Chinese character counts twice). Written under a
// temporary name in the same folder and renamed only when complete.
// Rows come in the order its table is set to.
bool writeXlsxFile(const QString& path, const Book& book, const QString& sheetName, QString* error);

}  // namespace velmora
