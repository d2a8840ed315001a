#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "import/SheetReader.h"

namespace velmora::import {

// What a column of the file becomes in the book.
enum class Role { Ignore, Number, Class, Name, Mark };

struct SourceColumn {
    QString header;   // as read, merged and two-row headers joined
    Role role = Role::Ignore;
    QString target;   // the book column a mark goes into
    QString note;     // why a column is left out ("不是科目", "未知列")
};

// Where a sheet's header is and what each column means.
struct SheetLayout {
    QString sheet;
    int headerRow = -1;     // 0-based
    int firstDataRow = 0;   // 0-based, after a second header row
    QList<SourceColumn> columns;
    QString subject;        // the one subject a sheet's name or title names, if any
    // Not empty when the sheet holds no one's marks: says what the sheet is.
    QString refusal;
};

// The columns a book takes marks into; an empty list with newBook set means the
// book is made from the file, so every subject column of the file is taken.
struct BookColumns {
    QStringList marks;
    bool singleSubject = false;
    bool newBook = false;
};

// Finds the header (or uses headerRow when it is not -1), maps each column by its
// name and recognises sheets that are lists or statistics rather than marks.
SheetLayout analyseSheet(const Sheet& sheet, const BookColumns& book, int headerRow = -1);

// A teacher's own mapping: source header -> book column ("" or "-" leaves it out;
// 学号, 班级, 姓名 make it that identity column). Returns the sources not found.
QStringList applyMapping(SheetLayout* layout, const QHash<QString, QString>& map, const BookColumns& book);

// The subject a header names (语文成绩, 数学(150) -> 数学), or empty.
QString subjectOf(const QString& header);
// True for columns that hold ranks, totals, scaled marks or per-question marks.
bool isNonSubject(const QString& header);

}  // namespace velmora::import
