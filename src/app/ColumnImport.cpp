/*
 * Copies one column of another book into a target book, pairing students by number. The
 * ImportSource constructor reads the other book once into texts and an index from each number to
 * its first row, and puts a status word over a text where a status applies. importColumn then
 * walks the target in its current order, asks find for each student, and writes inside one batch.
 * The index and the first bad row are kept as row positions, so find can tell which of the two a
 * walk would have met first.
 */
#include "app/ColumnImport.h"

#include <QVariant>

#include "app/Entry.h"
#include "exam/ExamBook.h"
#include "gradebook/RecordSet.h"

namespace velmora {

namespace {

const QString kNumberColumn = QStringLiteral("学号");

}  // namespace

ImportSource::ImportSource(const RecordSet& source, const QString& column)
    : column_(source.fieldIndex(column)) {
    const int numberField = source.fieldIndex(kNumberColumn);
    const int rows = source.recordCount();
    values_.reserve(rows);
    firstRow_.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        values_ << source.textAt(row, column_);
        if (firstBadRow_ != kNever) continue;  // no walk ever gets past that record
        const QString number = source.textAt(row, numberField);
        if (number.isEmpty()) continue;
        // Rows are visited in ascending order and try_emplace keeps an existing entry, so a
        // repeated number stays with its first record.
        double value = 0;
        if (!numberValue(number, &value))
            firstBadRow_ = row;
        else
            firstRow_.try_emplace(value, row);
    }
    // A student the source book records as 缺考 (or another status) carries the
    // status over, where the classic cell alone would say nothing.
    ExamBook exam;
    // Without the column or a database, or when the load fails, exam is reset to empty. The cell
    // text alone then decides the status, and the failure is not reported.
    if (column_ < 0 || !source.db() || !ExamBook::load(*source.db(), &exam, nullptr)) exam = ExamBook();
    const QString name = column_ < 0 ? QString() : source.fieldName(column_);
    for (int row = 0; row < rows; ++row) {
        auto status = statusFromSource(values_[row]);
        if (!status && !exam.statuses.isEmpty())
            status = exam.statusAt(source.keyAt(row), name, source.valueAt(row, column_));
        if (status) values_[row] = statusWord(*status);
    }
}

ImportSource::Lookup ImportSource::find(const QString& key) const {
    using Outcome = Lookup::Outcome;
    int row = kNever;
    double value = 0;
    if (numberValue(key, &value)) {
        const auto it = firstRow_.find(value);
        if (it != firstRow_.end()) row = it->second;
    }
    // With a bad number at row 4, a match at row 2 is found but one at row 7 is a Failure, and so
    // is a key with no match. With no bad row and no match both sides are kNever, so the strict
    // comparison falls through to NoMatch.
    if (firstBadRow_ < row) return {Outcome::Failure, {}};
    if (row == kNever) return {Outcome::NoMatch, {}};
    return {Outcome::Match, values_[row]};
}

ImportResult importColumn(RecordSet& target, const QString& targetColumn,
                          const ImportSource& source) {
    ImportResult result;
    const int field = target.fieldIndex(targetColumn);
    const int numberField = target.fieldIndex(kNumberColumn);
    if (field < 0 || numberField < 0 || !source.hasColumn()) {
        result.error = QStringLiteral("没有这一列");
        return result;
    }
    ExamBook exam;
    // A failed load returns with stoppedAt still -1 and completed false, and leaves the current
    // record where it was.
    if (target.db() && !ExamBook::load(*target.db(), &exam, &result.error)) return result;
    {
        RecordSet::Batch batch(target);
        for (int row = 0; row < target.recordCount() && result.stoppedAt < 0; ++row) {
            const auto found = source.find(target.textAt(row, numberField).trimmed());
            if (found.outcome == ImportSource::Lookup::Outcome::NoMatch) continue;
            if (found.outcome == ImportSource::Lookup::Outcome::Failure) {
                result.error = QStringLiteral("源成绩册的学号不是数字");
                // Setting stoppedAt ends the loop, but the commit below still runs, so the values
                // written to earlier students are kept.
                result.stoppedAt = row;
            } else if (isExamWrite(target, exam, row, field, found.value)
                           ? writeMarkCell(target, exam, row, field, found.value, &result.error)
                           : target.setValueAt(row, field, found.value, &result.error)) {
                ++result.stored;
            } else {
                result.stoppedAt = row;
            }
        }
        if (!batch.commit(&result.error)) {
            // When the commit fails none of the counted values stand. Row 0 serves as the stopping
            // place, which makes completed false and the first student current.
            result.stoppedAt = 0;
            result.stored = 0;
        }
    }
    result.completed = result.stoppedAt < 0;
    if (result.completed)
        target.moveFirst();
    else
        target.moveTo(result.stoppedAt);
    return result;
}

}  // namespace velmora
