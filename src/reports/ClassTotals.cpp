/*
 * Adds a totals column to the class report and renders the report as plain text.
 * totalClassColumns() has classSums() combine the existing class columns, formats the results and
 * puts them in the first free column. classTotalsSubtotalText() then only reads the table, so the
 * totals must have been added beforehand if they are to appear.
 */
#include "reports/Totals.h"

#include "core/Numbers.h"
#include "reports/TotalsCommon.h"
#include "stats/ReportTable.h"
#include "stats/Settings.h"
#include "stats/TextForms.h"

#include <QStringView>

#include <array>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

using Row = ReportTable::ClassRow;
// The row constants serve as loop bounds: the rows from participants to the last count are handled
// as one run, with highest and lowest picked out as exceptions. A change to the row order has to
// keep that true.
constexpr int kParticipantsRow = Row::Participants;
constexpr int kHighestRow = Row::Highest;
constexpr int kLowestRow = Row::Lowest;
constexpr int kLastCountRow = Row::LastCount;
constexpr int kClassBestRow = Row::FirstBest;

// Whole-number sums, every step rounded half to even as the counts are stored.
std::array<double, ReportTable::kRows> classSums(const ReportTable& table, int sources) {
    std::array<double, ReportTable::kRows> sum{};
    // Highest and lowest start from the first class, not from 0, or a lowest mark could never rise
    // above 0. With 45 and 38 the lowest starts at 45 and ends at 38. Column 0 must therefore
    // exist, which the caller checks.
    sum[kHighestRow] = roundHalfEven(leadingNumber(table.cell(kHighestRow, 0)));
    sum[kLowestRow] = roundHalfEven(leadingNumber(table.cell(kLowestRow, 0)));
    for (int r = kParticipantsRow; r <= kLastCountRow; ++r) {
        for (int c = 0; c < sources; ++c) {
            const double value = leadingNumber(table.cell(r, c));
            if (r == kHighestRow) {
                if (value > sum[r]) sum[r] = roundHalfEven(value);
            } else if (r == kLowestRow) {
                if (value < sum[r]) sum[r] = roundHalfEven(value);
            } else {
                // Rounding at each step can differ from rounding once: 2.5 and then 1 gives 2,
                // then 3, while 3.5 rounded at the end would give 4.
                sum[r] = roundHalfEven(sum[r] + value);
            }
        }
    }
    return sum;
}

// A total of 12 among 48 participants has the ratio 0.25, shown as a percentage in brackets after
// the count.
QString countCell(double count, double participants) {
    // No participant at all cannot come from class columns; 0.00% rather than a
    // division by zero if it ever does.
    const double ratio = participants == 0.0 ? 0.0 : count / participants;
    return spacedNumberText(count, Precision::Double) + u" ("_s + percentText(ratio) + u')';
}

// Counts code points, not UTF-16 units, so a rare character stored as a surrogate pair counts as
// one when a cell is padded.
int characterCount(const QString& text) {
    return static_cast<int>(QStringView(text).toUcs4().size());
}

}  // namespace

TotalsResult totalClassColumns(ReportTable& table, QDate today, bool mergeBest) {
    const int sources = table.reportColumns;
    if (sources <= 0) return {};
    // The new column goes to index sources, which must lie below kColumns. The test precedes every
    // change, so a refused table is left as it was.
    if (sources >= ReportTable::kColumns) return {false, false, fullTableMessage()};

    const auto sum = classSums(table, sources);
    ReportColumn column;
    column[Row::ClassName] = u"合计"_s;
    column[Row::Date] = dateText(today);
    column[kParticipantsRow] = spacedNumberText(sum[kParticipantsRow], Precision::Double);
    // Starts one row after the participants, whose count is the base of the percentages and has
    // none itself.
    for (int r = kParticipantsRow + 1; r <= kLastCountRow; ++r) {
        if (r == kHighestRow || r == kLowestRow)
            column[r] = spacedNumberText(sum[r], Precision::Double);
        else
            column[r] = countCell(sum[r], sum[kParticipantsRow]);
    }
    if (mergeBest) {
        QList<int> columns;
        // Only the class columns are merged; the totals column is not yet in the table.
        for (int c = 0; c < sources; ++c) columns.append(c);
        const QStringList best = mergeBestEntries(table, columns, kClassBestRow);
        for (int k = 0; k < best.size(); ++k) column[kClassBestRow + k] = best[k];
    }
    putColumn(table, sources, column);
    return {true, false, {}};
}

QString classTotalsSubtotalText(const ReportTable& table, const StatsSettings& settings) {
    QString text = reportTitleLines(u"班级成绩统计分析表"_s, settings, 30, 18);
    const QStringList& labels = classRowLabels();
    for (int r = 0; r <= kLastCountRow; ++r) {
        // Row 0 holds class names and is padded two narrower, by characters.
        const int room = kReportCellWidth - (r == 0 ? 2 : 0);
        QString line = labels.value(r) + QString(5, u' ');
        // Stops one short of the shown columns; the last cell is added below without padding, so
        // it leaves no trailing blanks.
        for (int c = 0; c < kShownReportColumns - 1; ++c) {
            const QString& cell = table.cell(r, c);
            line += cell + QString(cellPadding(characterCount(cell), room), u' ');
        }
        text += line + table.cell(r, kShownReportColumns - 1) + u"\r\n"_s;
    }
    return text;
}

}  // namespace velmora
