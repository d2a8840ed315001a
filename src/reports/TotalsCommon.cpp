/*
 * Sums the statistic rows of chosen report columns and turns the sums into the cells of a total or
 * subtotal column. Reading and writing are two steps with a plain struct of numbers between them,
 * so a caller can use the raw sums, such as the deviation row, before the column goes into the
 * table.
 */
#include "reports/TotalsCommon.h"

#include "core/Numbers.h"
#include "stats/TextForms.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

using Row = ReportTable::SingleRow;
constexpr int kFirstStatRow = Row::Counted;
constexpr int kLastStatRow = Row::LastStat;
constexpr int kHighestRow = Row::Highest;
constexpr int kLowestRow = Row::Lowest;

// Averages and rates over no students at all read 0 instead of dividing by 0; only
// subtotals of class columns (whose row 3 is a count that can be 0) get there.
float ratio(float part, float whole) {
    return whole == 0.0f ? 0.0f : part / whole;
}

QString count(float value) {
    return numberText(value, Precision::Single);
}
QString rate(float part, float whole) {
    return percentText(ratio(part, whole));
}

}  // namespace

SingleSums sumSingleRows(const ReportTable& table, const QList<int>& columns, float lowestStart) {
    SingleSums sums;
    sums.lowest = lowestStart;
    for (int r = kFirstStatRow; r <= kLastStatRow; ++r) {
        for (int c : columns) {
            const QString& cell = table.cell(r, c);
            const double value = leadingNumber(cell);
            // The highest and lowest rows are compared, not added, and the lowest depends on the
            // start value the caller chose.
            if (r == kHighestRow) {
                if (value > sums.highest) sums.highest = static_cast<float>(value);
            } else if (r == kLowestRow) {
                if (value < sums.lowest) sums.lowest = static_cast<float>(value);
            } else if (!cell.endsWith(u'%')) {
                // Rates cannot be added, so they are skipped and worked out again from the summed
                // counts. Band cells end in a bracket, so the count at their front is still added.
                // The addition runs in double and is rounded to single at each step.
                sums.row[r] = static_cast<float>(static_cast<double>(sums.row[r]) + value);
            }
        }
    }
    return sums;
}

// Average and rates come from the sums: 40 of 50 and 10 of 50 give 50 of 100, a rate of one half.
// Row 13 is left alone because callers compute the deviation differently.
void writeSingleRows(const SingleSums& s, ReportColumn& column) {
    const auto& sum = s.row;
    column[3] = count(sum[3]);
    column[4] = count(sum[4]);
    column[5] =
        withoutLeadingBlanks(cutNumberText(ratio(sum[4], sum[3]), Precision::Single, 6));
    column[6] = count(sum[6]);
    column[7] = rate(sum[6], sum[3]);
    column[8] = count(sum[8]);
    column[9] = rate(sum[8], sum[3]);
    column[10] = count(s.highest);
    column[11] = count(s.lowest);
    column[12] = count(s.highest - s.lowest);
    for (int r = Row::FirstBand; r <= kLastStatRow; ++r) {
        column[r] = withoutLeadingBlanks(spacedNumberText(sum[r], Precision::Single)) + u" ("_s +
                    rate(sum[r], sum[3]) + u')';
    }
}

QString fullTableMessage() {
    return u"报表已满22列，没有空列放合计，无法合计。"_s;
}

QString withoutLeadingBlanks(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ') ++i;
    return text.mid(i);
}

// Copies all rows, empty ones included, so nothing of the column's former content remains.
void putColumn(ReportTable& table, int index, const ReportColumn& column) {
    for (int r = 0; r < ReportTable::kRows; ++r) table.cell(r, index) = column[r];
}

}  // namespace velmora
