/*
 * Chooses the columns of an exported sheet and walks the book once, pushing cell after cell into a
 * sink that knows the file format. The list from sheetColumns goes to writeSheetCells, where a
 * column's position in the list is its position in the sheet. Grade letters are worked out before
 * the scan, as the rows then only look them up by student id.
 */
#include "exchange/SheetCells.h"

#include "exam/ExamBook.h"
#include "exam/Overview.h"
#include "gradebook/BookTable.h"
#include "gradebook/BookLayout.h"

namespace velmora {

QList<SheetColumn> sheetColumns(const BookLayout& layout, const ExamBook& exam) {
    QList<SheetColumn> columns;
    // -1 matches no column, so nothing is left out when ranks are published.
    const int rank = exam.settings.hideRanks ? layout.indexOf(QStringLiteral("名次")) : -1;
    for (int c = 0; c < layout.count(); ++c)
        if (c != rank) columns.push_back({c, false});
    // A second pass puts the letters after the fields: with 学号, 语文 and 数学, the last two being
    // marks, the list is 0, 1, 2, then 1 and 2 again as letters.
    if (exam.hasSettings && exam.settings.gradeMode != GradeMode::None)
        for (int c = 0; c < layout.count(); ++c)
            if (isMarkColumn(layout.fields[c])) columns.push_back({c, true});
    return columns;
}

bool writeSheetCells(const BookTable& table, const ExamBook& exam, const QList<SheetColumn>& columns,
                     SheetCellSink& sink, QString* error) {
    // Both lists run parallel to columns; a plain column gets an empty hash so that positions
    // still match.
    QList<QHash<qint64, QChar>> letters;
    QStringList names;
    for (int c = 0; c < columns.size(); ++c) {
        const QString name = table.layout().fields[columns[c].field].name;
        names << name;
        sink.header(c, columns[c].letters ? name + QStringLiteral("等级") : name);
        letters << (columns[c].letters ? gradeLetters(table, exam, columns[c].field) : QHash<qint64, QChar>());
    }
    // Statuses and exact marks live beside the classic cells; most books have none.
    const bool classicOnly = exam.statuses.isEmpty() && exam.tenths.isEmpty();
    return table.scan(
        table.allFields(),
        [&](const BookTable::Row& row) {
            // The header fills row 0, so ordinal 0 lands in sheet row 1.
            const int r = row.ordinal() + 1;
            const qint64 id = row.integer(0);
            for (int c = 0; c < columns.size(); ++c) {
                const int field = columns[c].field;
                if (columns[c].letters) {
                    if (const QChar letter = letters[c].value(id); !letter.isNull()) sink.word(r, c, QString(letter));
                    continue;
                }
                // The type is asked first: reading a number as text converts it.
                const bool number = row.isNumber(field);
                if (!classicOnly) {
                    const QVariant value = row.value(field);
                    // A status is asked for before the number, so its word takes the cell even
                    // where the field holds a mark.
                    if (auto status = exam.statusAt(id, names[c], value)) {
                        sink.word(r, c, statusWord(*status));
                        continue;
                    }
                    if (number) {
                        // Falls back to the number in the field when the exam keeps no mark for
                        // this student and column.
                        sink.number(r, c, exam.markAt(id, names[c], value).value_or(row.number(field)));
                        continue;
                    }
                }
                if (number)
                    sink.number(r, c, row.number(field));
                else if (const QUtf8StringView text = row.utf8(field); !text.isEmpty())
                    sink.text(r, c, text);
            }
            return true;
        },
        error);
}

}  // namespace velmora
