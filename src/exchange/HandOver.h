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
