/*
 * Checks how chosen columns of a report table are folded into subtotal columns. The tests fill a
 * table with invented class columns, name the groups by texts such as 小计(13), and let the
 * computation replace the table in place. What they read back are the combined rows, the merged
 * best list and the column count. Refused calls must leave the table as it was, so those tests
 * compare it with a copy or look for empty cells.
 */
#include <gtest/gtest.h>

#include "stats/ReportTable.h"
#include "reports/Totals.h"
#include "stats/Settings.h"
#include "stats/TextForms.h"

// QString lives in the global namespace, and gtest finds PrintTo through the namespace of the
// argument, so this has to stand outside the anonymous one. Being static, it stays private to its
// source file.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

// Used both for the date row of the columns and as the day of the computation; the two must agree
// for the table to count as a single-subject report.
const QDate kToday(2007, 5, 7);

// Writes a column in which everybody passes with an average of 80 and the highest mark is 95, so
// the expected results can be worked out by hand. A class of 10 gets a sum of 800; with a lowest
// mark of 61 its spread is 34.
void putColumn(ReportTable& t, int c, const QString& klass, int counted, int lowest,
               const QString& deviation, const QStringList& best) {
    const auto spaced = [](double v) { return spacedNumberText(v, Precision::Single); };
    t.cell(0, c) = u"期末"_s;
    t.cell(1, c) = klass;
    t.cell(2, c) = dateText(kToday);
    t.cell(3, c) = spaced(counted);
    t.cell(4, c) = spaced(counted * 80);
    t.cell(5, c) = u" 80"_s;
    t.cell(6, c) = spaced(counted);
    t.cell(7, c) = u" 100.00%"_s;
    t.cell(8, c) = spaced(counted);
    t.cell(9, c) = u" 100.00%"_s;
    t.cell(10, c) = spaced(95);
    t.cell(11, c) = spaced(lowest);
    t.cell(12, c) = spaced(95 - lowest);
    t.cell(13, c) = deviation;
    for (int r = 14; r <= 24; ++r) t.cell(r, c) = u" 0 (0.00%)"_s;
    // Must follow the loop, which has just set this band to zero along with the others.
    t.cell(18, c) = spaced(counted) + u" (100.00%)"_s;
    for (int k = 0; k < best.size(); ++k) t.cell(25 + k, c) = best[k];
    t.reportColumns = std::max(t.reportColumns, c + 1);
}

// Columns 0 and 2 together give 40 students, a sum of 3200 and a lowest mark of 52. The first two
// classes both lead with 95, which sets up the tie in the merged list.
ReportTable threeClasses() {
    ReportTable t;
    putColumn(t, 0, u"一班"_s, 10, 61, u" 12.34"_s, {u" 学生甲 95"_s, u" 学生乙 90"_s});
    putColumn(t, 1, u"二班"_s, 20, 70, u" 10.5"_s, {u" 学生丙 95"_s});
    putColumn(t, 2, u"三班"_s, 30, 52, u" 8"_s, {u" 学生丁 1005"_s, u" 学生戊 88"_s});
    return t;
}

}  // namespace

// Column indexes count from 0, the digits in the text from 1. Reading starts at the first bracket
// and ends at its closing one, so the (1) after x is ignored. Letters, blanks and 0 are passed
// over, and a missing closing bracket does no harm.
TEST(SubtotalGroups, TextsAndCandidates) {
    EXPECT_EQ(subtotalGroupText({0, 2}), u"小计(13)"_s);
    EXPECT_EQ(subtotalGroupColumns(u"小计(13)"_s), (QList<int>{0, 2}));
    EXPECT_EQ(subtotalGroupColumns(u"小计(3)x(1)"_s), (QList<int>{2}));
    EXPECT_EQ(subtotalGroupColumns(u"小计(1a0 9"_s), (QList<int>{0, 8}));
    EXPECT_TRUE(subtotalGroupColumns(u"小计"_s).isEmpty());

    ReportTable t = threeClasses();
    t.cell(1, 1).clear();  // an analysis whose first student had no class
    // Column 1 drops out for its empty class cell, but the columns after it keep their own
    // indexes.
    EXPECT_EQ(subtotalCandidateColumns(t), (QList<int>{0, 2}));
}

TEST(Subtotals, OneGroupReplacesTheTable) {
    ReportTable t = threeClasses();
    // The three columns become one. Its numbers lose the leading blank they had in the source
    // cells, while the best entries keep theirs.
    const TotalsResult r = computeSubtotals(t, {u"小计(13)"_s}, kToday);
    EXPECT_TRUE(r.written);
    EXPECT_TRUE(r.singleSubject);
    EXPECT_EQ(t.reportColumns, 1);
    EXPECT_EQ(t.cell(0, 0), u"小计"_s);
    EXPECT_EQ(t.cell(1, 0), u"(13)"_s);
    EXPECT_EQ(t.cell(2, 0), u"07/05/07"_s);
    EXPECT_EQ(t.cell(3, 0), u"40"_s);
    EXPECT_EQ(t.cell(4, 0), u"3200"_s);
    EXPECT_EQ(t.cell(5, 0), u"80"_s);
    EXPECT_EQ(t.cell(7, 0), u"100.00%"_s);
    EXPECT_EQ(t.cell(10, 0), u"95"_s);
    EXPECT_EQ(t.cell(11, 0), u"52"_s);
    // Taken from the combined extremes, 95 - 52, not from the spreads of the two columns.
    EXPECT_EQ(t.cell(12, 0), u"43"_s);
    EXPECT_EQ(t.cell(13, 0), u"10.17"_s);  // (12.34 + 8) / 2, six characters
    EXPECT_EQ(t.cell(18, 0), u"40 (100.00%)"_s);
    EXPECT_EQ(t.cell(25, 0), u" 学生丁 1005"_s);
    EXPECT_EQ(t.cell(26, 0), u" 学生甲 95"_s);
    for (int c = 1; c < ReportTable::kColumns; ++c) EXPECT_TRUE(t.cell(0, c).isEmpty()) << c;
    // The subtotal window's text, and its 合计 runs the single-subject rules.
    const QString text = singleReportText(t, StatsSettings{}, singleRowLabels(), 18, 18);
    EXPECT_TRUE(text.contains(u"  名    称      小计\r\n"_s));
    EXPECT_TRUE(isSingleSubjectReport(t, kToday));
}

TEST(Subtotals, TwoGroupsSharingNothing) {
    ReportTable t = threeClasses();
    // Each group becomes one column in the order given, and the third source column has to be
    // emptied because only two results remain.
    computeSubtotals(t, {u"小计(12)"_s, u"小计(3)"_s}, kToday);
    EXPECT_EQ(t.reportColumns, 2);
    EXPECT_EQ(t.cell(1, 0), u"(12)"_s);
    EXPECT_EQ(t.cell(1, 1), u"(3)"_s);
    EXPECT_EQ(t.cell(13, 0), u"11.42"_s);  // mean of 12.34 and 10.5
    EXPECT_EQ(t.cell(13, 1), u"8"_s);
    EXPECT_EQ(t.cell(3, 1), u"30"_s);
    EXPECT_TRUE(t.cell(0, 2).isEmpty());
    EXPECT_TRUE(t.cell(3, 2).isEmpty());
    EXPECT_EQ(t.cell(25, 0), u" 学生甲 95"_s);  // column 0 wins the tie with column 1
    EXPECT_EQ(t.cell(26, 0), u" 学生丙 95"_s);
    EXPECT_EQ(t.cell(27, 0), u" 学生乙 90"_s);
    EXPECT_TRUE(t.cell(28, 0).isEmpty());
}

TEST(Subtotals, LowestStartsAt500AndAColumnInTwoGroups) {
    ReportTable t;
    putColumn(t, 0, u"一班"_s, 10, 520, u" 1"_s, {u" 学生甲 612"_s});
    putColumn(t, 1, u"二班"_s, 10, 530, u" 1"_s, {u" 学生乙 600"_s});
    computeSubtotals(t, {u"小计(12)"_s, u"小计(1)"_s}, kToday);
    // Neither 520 nor 530 is below the start value of 500, so the start value itself comes out as
    // the lowest mark.
    EXPECT_EQ(t.cell(11, 0), u"500"_s);
    EXPECT_EQ(t.cell(12, 0), u"-405"_s);  // highest 95 minus the start value
    EXPECT_EQ(t.cell(25, 0), u" 学生甲 612"_s);
    EXPECT_EQ(t.cell(26, 0), u" 学生乙 600"_s);
    // Column 0 belongs to both groups, so its best student heads both lists.
    EXPECT_EQ(t.cell(25, 1), u" 学生甲 612"_s);
}

TEST(Subtotals, Refusals) {
    ReportTable t = threeClasses();
    const ReportTable before = t;

    TotalsResult r = computeSubtotals(t, {}, kToday);
    EXPECT_EQ(r.message, u"请建组，确定要将哪几列进行小计。"_s);
    EXPECT_FALSE(r.written);

    QStringList many;
    // 22 groups fit and 23 do not. The refusal comes before anything is written, which is why the
    // same table can be used again once one group is removed.
    for (int g = 0; g < 23; ++g) many << u"小计(1)"_s;
    r = computeSubtotals(t, many, kToday);
    EXPECT_FALSE(r.written);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(t.reportCells, before.reportCells);
    many.removeLast();
    EXPECT_TRUE(computeSubtotals(t, many, kToday).written);
    EXPECT_EQ(t.reportColumns, 22);

    // The table was cleared while the dialog stayed open.
    ReportTable cleared;
    r = computeSubtotals(cleared, {u"小计(13)"_s}, kToday);
    EXPECT_FALSE(r.written);
    EXPECT_TRUE(r.message.contains(u"小计(13)"_s));
    EXPECT_TRUE(cleared.cell(0, 0).isEmpty());
    EXPECT_EQ(cleared.reportColumns, 0);
}

TEST(Subtotals, EmptiedMemberIsLeftOut) {
    ReportTable t;
    putColumn(t, 0, u"一班"_s, 10, 61, u" 12.34"_s, {u" 学生甲 95"_s});
    const TotalsResult r = computeSubtotals(t, {u"小计(13)"_s}, kToday);
    EXPECT_TRUE(r.written);
    // Column 3 has no data, so the label is written anew from the members that were left. The
    // deviation is likewise averaged over one column: 12.34, not half of it.
    EXPECT_EQ(t.cell(1, 0), u"(1)"_s);
    EXPECT_EQ(t.cell(3, 0), u"10"_s);
    EXPECT_EQ(t.cell(13, 0), u"12.34"_s);
}

TEST(Subtotals, ClassColumnsWithNoCountReadZeroRates) {
    // Subtotals apply the single-subject rules to any column; a class column's
    // row 3 (all passed) can be 0, which must not divide by zero.
    ReportTable t;
    // A class column has its date in row 1 and its participants in row 2, one row higher than a
    // single-subject column. Row 3, read here as the number counted, is therefore the 0 in front
    // of the bracket, and the average and rates are given as 0.
    t.cell(0, 0) = u"三1班"_s;
    t.cell(1, 0) = dateText(kToday);
    t.cell(2, 0) = u" 25"_s;
    t.cell(3, 0) = u" 0 (0.00%)"_s;
    t.reportColumns = 1;
    ASSERT_TRUE(computeSubtotals(t, {u"小计(1)"_s}, kToday).written);
    EXPECT_EQ(t.cell(5, 0), u"0"_s);
    EXPECT_EQ(t.cell(7, 0), u"0.00%"_s);
    EXPECT_EQ(t.cell(14, 0), u"0 (0.00%)"_s);
}
