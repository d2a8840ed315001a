#pragma once

#include <QString>

namespace velmora {

// What the grade book program hands to the companion: the spreadsheet to write,
// the grade book to read, and the order of the records (the plain table, or
// sorted by one column).
struct HandOver {
    QString target;
    QString book;
    QString sortColumn;  // empty: the table's own order
    bool descending = false;
};

// Reads a hand-over text: spreadsheet path, "|", book path, "#", record source.
// The record source must be the table name or the sorted query text exactly as
// the grade book program writes it; anything else is refused, with a sentence
// for the teacher in *error. Whether the column exists is for the book to say.
bool parseHandOver(QString text, HandOver* out, QString* error);

}  // namespace velmora

namespace velmora {

// The spreadsheet name from the save dialog's name: kept when it ends in exactly
// ".xls"; otherwise a three-letter extension is dropped and ".xls" appended
// (a.txt gives a.xls, A.XLS gives A.xls, a.xlsx gives a.xlsx.xls).
QString spreadsheetFileName(const QString& chosen);

// The name the main window hands over: a name ending in ".xlsx" is kept (the
// companion writes .xlsx for it); any other goes through spreadsheetFileName.
QString exportFileName(const QString& chosen);

// The text put on the clipboard for the companion program.
QString handOverText(const QString& target, const QString& book, const QString& recordSource);

}  // namespace velmora
