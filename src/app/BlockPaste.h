#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

class RecordSet;

// A rectangle of grid cells as text that spreadsheets take as cells: one line per
// row, cells separated by tabs, a line of column names first when asked for. Tabs
// and line breaks inside a cell become blanks, so the rectangle keeps its shape.
QString copyBlock(const RecordSet& records, int top, int left, int bottom, int right, bool withHeader);

// A block copied from a spreadsheet: lines (CR LF or LF; a last empty line is the
// block's end, not a row) of tab-separated cells.
QList<QStringList> parseBlock(const QString& text);

// Checks every cell of the block, placed with its top left cell at (row, column),
// against the cells it would land on; writes nothing. On a refusal *error names
// the first cell that does not fit as the teacher sees it (the student's line and
// the column's name) and says why.
bool checkPaste(const RecordSet& records, int row, int column, const QList<QStringList>& block, QString* error);

// Checks, then writes the whole block in one transaction (cells that already hold
// the pasted text are left alone). Returns the number of cells changed, or -1
// with *error.
int pasteBlock(RecordSet& records, int row, int column, const QList<QStringList>& block, QString* error);

}  // namespace velmora
