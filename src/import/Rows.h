#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>

#include "exam/ExamBook.h"
#include "import/SheetReader.h"

namespace velmora::import {

enum class CellKind : quint8 { Empty, Number, Text, Status };

// One cell as a reader hands it over. The text is the cell as it reads (numbers in
// plain decimal, full-width digits made half-width) and stays valid until the
// reader's next row.
struct Cell {
    CellKind kind = CellKind::Empty;
    MarkStatus status = MarkStatus::Absent;
    double number = 0;
    QStringView text;
};

struct Row {
    int index = -1;        // 0-based row of the sheet
    QList<Cell> cells;     // cut after the last cell that is not empty
    // Texts the reader had to make (unescaped, converted, filled from a merged area).
    QString chars;
    QList<QString> made;
};

// A cell typed from its text: a number when the whole (trimmed) text is one, a
// status word (缺考, 免考 ...), other text, or empty. Full-width digits are made
// half-width into `row`, which the cell's text may then point into.
Cell typedCell(QStringView text, Row& row);

// The rows of one sheet, one at a time. Limits are checked as the rows come.
class RowReader {
public:
    virtual ~RowReader() = default;
    // The next row holding a cell; false at the end of the sheet or when the file
    // must be refused, error() then saying why.
    virtual bool next(Row* row) = 0;
    const QString& error() const { return error_; }

protected:
    QString error_;
};

// A spreadsheet opened to be read sheet by sheet and row by row, without holding
// its cells. Formats that cannot be streamed (.xls, archives) are read whole once
// and handed over the same way.
class SheetSource {
public:
    virtual ~SheetSource() = default;
    virtual QString path() const = 0;
    virtual QStringList sheetNames() const = 0;
    // For a .zip: the spreadsheets found in it.
    virtual QStringList members() const { return {}; }
    // The first `rows` rows of a sheet as text, merged cells filled: what finding
    // its header needs. *more says whether the sheet goes on past them.
    virtual bool head(int sheet, int rows, Sheet* out, bool* more, QString* error) = 0;
    // Every row of a sheet from the first.
    virtual std::unique_ptr<RowReader> rows(int sheet, QString* error) = 0;
};

// Opens a file as readWorkbook reads it; null with *error when it is refused.
std::unique_ptr<SheetSource> openSheets(const QString& path, QString* error, const ReadOptions& options = {});
// A workbook already read, handed over the same way (it must outlive the source).
std::unique_ptr<SheetSource> sheetsOf(const Workbook& workbook);

}  // namespace velmora::import
