#pragma once

#include <QList>
#include <QString>
#include <QUtf8StringView>

namespace velmora {

struct BookLayout;
class BookTable;
struct ExamBook;

// One column of an exported sheet: a field of the book, or the grade letters of a mark column.
struct SheetColumn {
    int field;
    bool letters;
};

// Every field in book order, but 名次 when the book does not publish ranks; then,
// where the book grades its marks, one 等级 column per mark column.
QList<SheetColumn> sheetColumns(const BookLayout& layout, const ExamBook& exam);

// Where the cells of an exported sheet go: .xls and .xlsx take the same cells.
class SheetCellSink {
public:
    virtual ~SheetCellSink() = default;
    virtual void header(int column, const QString& name) = 0;
    virtual void number(int row, int column, double value) = 0;
    virtual void text(int row, int column, QUtf8StringView text) = 0;
    virtual void word(int row, int column, const QString& text) = 0;
};

// The header and every student's row of the book, as its teacher sees them:
// status words (缺考) where the book keeps one, exact halves (87.5), grade letters,
// texts as stored. Rows come in the table's order; false with *error when the
// book cannot be read.
bool writeSheetCells(const BookTable& table, const ExamBook& exam, const QList<SheetColumn>& columns,
                     SheetCellSink& sink, QString* error);

}  // namespace velmora
