#pragma once

#include <QString>

namespace velmora {

class RecordSet;

// Shows the book ordered by the column at that position (the key column when the
// position is out of range): the record source becomes the sorted view and the
// first record of the new order is current. Nothing in the file changes.
bool sortByColumn(RecordSet& records, int column, bool descending, QString* error = nullptr);

// The first question before a student is removed.
QString removalQuestion(const QString& name);

// Deletes the current record; the next one becomes current, or the first when the
// removed one was the last. Fails when there is no current record.
bool removeCurrentStudent(RecordSet& records, QString* error = nullptr);

}  // namespace velmora
