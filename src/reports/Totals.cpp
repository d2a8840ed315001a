/*
 * Adds the total column to a report and holds the helpers that subtotals share with it. The date
 * in the last column decides between single-subject and class totals. Single-subject totals sum
 * the statistic rows, work out the deviation in one of two ways, merge the best students and put
 * the finished column just after the sources. Group texts are written and read back here too, so
 * both directions must keep the same format.
 */
#include "reports/Totals.h"

#include "core/Numbers.h"
#include "exam/ExamRules.h"
#include "reports/TotalsCommon.h"
#include "stats/ReportTable.h"
#include "stats/TextForms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

using Row = ReportTable::SingleRow;
constexpr int kBestCount = ReportTable::kBestCount;
constexpr int kSingleBestRow = Row::FirstBest;

QList<int> firstColumns(int count) {
    QList<int> columns;
    for (int c = 0; c < count; ++c) columns.append(c);
    return columns;
}

}  // namespace

bool isSingleSubjectReport(const ReportTable& table, QDate today) {
    const int last = table.reportColumns - 1;
    // The last column must exist before its date cell is read; an empty table is therefore not
    // single-subject.
    if (last < 0 || last >= ReportTable::kColumns) return false;
    return withoutLeadingBlanks(table.cell(Row::Date, last)) == dateText(today);
}

TotalsResult totalSingleColumns(ReportTable& table, QDate today) {
    const int sources = table.reportColumns;
    if (sources <= 0) return {};
    // The total needs a free column at index sources, so a table with every column in use is
    // refused before anything is written.
    if (sources >= ReportTable::kColumns) return {false, true, fullTableMessage()};

    const QList<int> columns = firstColumns(sources);
    // Starting from the first column's lowest mark means the result is a value from the table: 45
    // and 38 give 38.
    const SingleSums sums =
        sumSingleRows(table, columns, static_cast<float>(leadingNumber(table.cell(Row::Lowest, 0))));
    ReportColumn column;
    column[Row::Subject] = u"合计"_s;
    column[Row::Date] = dateText(today);
    writeSingleRows(sums, column);
    if (!table.linesTitle.isEmpty()) {
        // A book with 考试设置: the average and the deviation of all the students
        // together, in double precision, from each column's count, sum and squares.
        double n = 0, sum = 0, squares = 0;
        for (int c : columns) {
            const double count = leadingNumber(table.cell(Row::Counted, c));
            // A column that counted no students adds nothing to the sum or the squares either, so
            // the three totals cover the same students.
            if (count <= 0) continue;
            n += count;
            sum += leadingNumber(table.cell(Row::Sum, c));
            squares += table.squares[size_t(c)];
        }
        if (n > 0) {
            column[Row::Sum] = withoutLeadingBlanks(spacedNumberText(sum, Precision::Double));
            column[Row::Average] = averageText(sum / n);
            // Mean of the squares minus square of the mean: marks 80 and 90 give 7250 - 7225 = 25,
            // so 5. Rounding can push the difference slightly below zero, and the root would then
            // not be a number, hence the floor at 0.
            column[Row::Deviation] = withoutLeadingBlanks(cutNumberText(std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))),
                                                            Precision::Double, 6));
        }
        const QString note = QStringLiteral("合计：平均分与标准差按各列全部学生合在一起计算（双精度）。");
        // The note is added once, however often the total is run.
        if (!table.notes.contains(note)) table.notes << note;
    } else {
        // Without exam settings the deviation is the plain mean of the columns' deviations, in
        // single precision: 8 and 10 give 9.
        const float meanDeviation = sums.row[Row::Deviation] / static_cast<float>(sources);
        column[Row::Deviation] = withoutLeadingBlanks(cutNumberText(meanDeviation, Precision::Single, 6));
    }
    const QStringList best = mergeBestEntries(table, columns, kSingleBestRow);
    for (int k = 0; k < kBestCount; ++k) column[kSingleBestRow + k] = best[k];
    putColumn(table, sources, column);
    return {true, true, {}};
}

// An empty table fails the single-subject test and so goes to the class totals.
TotalsResult totalReport(ReportTable& table, QDate today, bool mergeBest) {
    if (isSingleSubjectReport(table, today)) return totalSingleColumns(table, today);
    TotalsResult result = totalClassColumns(table, today, mergeBest);
    result.singleSubject = false;
    return result;
}

double bestEntryMark(const QString& cell) {
    const QString entry = cell.trimmed();
    // With no blank inside, the index is -1 and the whole entry is read as the number.
    const qsizetype blank = entry.lastIndexOf(u' ');
    return leadingNumber(entry.mid(blank + 1));
}

QStringList mergeBestEntries(const ReportTable& table, const QList<int>& columns, int firstRow) {
    struct Entry {
        // Points into the table's own cell, so the table must not change while entries are being
        // merged.
        const QString* text;
        float mark;
    };
    std::vector<Entry> entries;
    for (int c : columns) {
        for (int k = 0; k < kBestCount; ++k) {
            const QString& cell = table.cell(firstRow + k, c);
            entries.push_back({&cell, static_cast<float>(bestEntryMark(cell))});
        }
    }
    QStringList merged;
    for (int round = 0; round < kBestCount; ++round) {
        Entry* pick = nullptr;
        for (Entry& e : entries) {
            // The strict comparison keeps the earlier entry on equal marks. Empty cells read as 0
            // and are never picked.
            if (e.mark > 0.0f && (!pick || e.mark > pick->mark)) pick = &e;
        }
        if (!pick) {
            // Empty texts fill the remaining rounds, so callers can index the full number of
            // ranks.
            merged.append(QString());
            continue;
        }
        merged.append(*pick->text);
        pick->mark = 0.0f;  // taken
    }
    return merged;
}

QList<int> subtotalCandidateColumns(const ReportTable& table) {
    QList<int> columns;
    for (int c = 0; c < ReportTable::kColumns; ++c)
        if (!table.cell(1, c).isEmpty()) columns.append(c);
    return columns;
}

// Columns 0 and 2 give 小计(13), which subtotalGroupColumns turns back into 0 and 2.
QString subtotalGroupText(const QList<int>& columns) {
    QString text = u"小计("_s;
    for (int c : columns) text += QString::number(c + 1);
    return text + u')';
}

QList<int> subtotalGroupColumns(const QString& groupText) {
    QList<int> columns;
    const qsizetype open = groupText.indexOf(u'(');
    if (open < 0) return columns;
    const qsizetype close = groupText.indexOf(u')', open + 1);
    // Without a closing bracket the rest of the text is read; characters other than 1 to 9 are
    // passed over.
    const QString digits = groupText.mid(open + 1, close < 0 ? -1 : close - open - 1);
    for (QChar d : digits)
        if (d >= u'1' && d <= u'9') columns.append(d.unicode() - u'1');
    return columns;
}

}  // namespace velmora
