/*
 * Replaces a report table with one subtotal column per group of its columns. Each group text is
 * turned back into column numbers, the columns are summed and their best students merged, and only
 * then is the table cleared and refilled. Because the results are read from the very table they
 * replace, checking, computing and writing must stay separate passes.
 */
#include "reports/Totals.h"

#include "reports/TotalsCommon.h"
#include "stats/ReportTable.h"
#include "stats/TextForms.h"

#include <vector>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// The search for the lowest mark starts here, so only values below 500 can lower it.
constexpr float kLowestStart = 500.0f;
using Row = ReportTable::SingleRow;
constexpr int kDeviationRow = Row::Deviation;
constexpr int kBestRow = Row::FirstBest;
constexpr int kCopiedRows = Row::FirstBest + ReportTable::kBestCount;

// A member the dialog could offer: a column with a text in row 1. One emptied since
// the group was built (the table cleared meanwhile) no longer counts.
QList<int> presentMembers(const ReportTable& table, const QString& groupText) {
    QList<int> members;
    for (int c : subtotalGroupColumns(groupText))
        if (!table.cell(Row::ClassName, c).isEmpty()) members.append(c);
    return members;
}

ReportColumn subtotalColumn(const ReportTable& table, const QList<int>& members, QDate today) {
    ReportColumn column;
    column[Row::Subject] = u"小计"_s;
    QString digits;
    // Numbers count from 1: columns 0 and 2 give (13).
    for (int c : members) digits += QString::number(c + 1);
    column[Row::ClassName] = u'(' + digits + u')';
    column[Row::Date] = dateText(today);
    const SingleSums sums = sumSingleRows(table, members, kLowestStart);
    writeSingleRows(sums, column);
    // A plain mean of the columns' deviations, not weighted by students: 8 and 10 give 9. The
    // caller has ruled out an empty group, so the division holds.
    const double meanDeviation =
        static_cast<double>(sums.row[kDeviationRow]) / static_cast<double>(members.size());
    column[kDeviationRow] =
        withoutLeadingBlanks(cutNumberText(meanDeviation, Precision::Double, 6));
    const QStringList best = mergeBestEntries(table, members, kBestRow);
    for (int k = 0; k < best.size(); ++k) column[kBestRow + k] = best[k];
    return column;
}

}  // namespace

TotalsResult computeSubtotals(ReportTable& table, const QStringList& groupTexts, QDate today) {
    if (groupTexts.isEmpty()) return {false, true, u"请建组，确定要将哪几列进行小计。"_s};
    if (groupTexts.size() > ReportTable::kColumns)
        return {false, true, u"最多只能建22组，请删除多余的组后再确定。"_s};

    // All groups are checked before any change, so one bad group refuses the run with the table
    // intact.
    std::vector<QList<int>> groups;
    for (const QString& text : groupTexts) {
        groups.push_back(presentMembers(table, text));
        if (groups.back().isEmpty()) {
            return {false, true,
                    text + u"所选的列已不在报表中，无法小计。请删除这一组后重新建组。"_s};
        }
    }
    std::vector<ReportColumn> columns;
    for (const QList<int>& members : groups)
        columns.push_back(subtotalColumn(table, members, today));

    // The kind is carried over the clearing, since the new columns belong to the same kind of
    // report.
    const ReportTable::Kind kind = table.kind;
    table.clearReportTable();
    table.kind = kind;
    for (size_t g = 0; g < columns.size(); ++g) {
        for (int r = 0; r < kCopiedRows; ++r) table.cell(r, static_cast<int>(g)) = columns[g][r];
    }
    table.reportColumns = static_cast<int>(columns.size());
    return {true, true, {}};
}

}  // namespace velmora
