/*
 * Checks the 合计 column that is added to the right of a finished report, for both kinds of report
 * table. A single-subject column carries its date in row 2 and its best list from row 25; a class
 * column has the date in row 1 and the list from row 29. The kind is told by comparing row 2 with
 * today's date, so the day passed in decides which rules run. Helpers write source columns of each
 * kind, the totals are computed in place, and the tests read the new column or the text printed
 * from it.
 */
#include <gtest/gtest.h>

#include "stats/ReportTable.h"
#include "reports/Totals.h"
#include "stats/Settings.h"
#include "stats/TextForms.h"

// Shows a QString in a failed comparison as quoted text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

const QDate kToday(2007, 5, 7);

// The figures a column is made from. The deviation and the best entries are given as finished cell
// texts, leading blank included; averages and rates are worked out from the counts, so counted
// must not be 0.
struct SingleColumn {
    QString klass;
    int counted, sum, passed, excellent, highest, lowest;
    QString deviation;
    QList<std::pair<int, int>> bands;  // row, count
    QStringList best;
};

// A single-subject column as the analysis writes it.
void putSingle(ReportTable& t, int c, const SingleColumn& s) {
    const auto spaced = [](double v) { return spacedNumberText(v, Precision::Single); };
    t.cell(0, c) = u"期末"_s;
    t.cell(1, c) = s.klass;
    t.cell(2, c) = dateText(kToday);
    t.cell(3, c) = spaced(s.counted);
    t.cell(4, c) = spaced(s.sum);
    // The five characters include the leading blank, so long averages lose their end: 201 / 2
    // gives " 100.5" and is stored as " 100.".
    t.cell(5, c) = spaced(static_cast<float>(s.sum) / static_cast<float>(s.counted)).left(5);
    t.cell(6, c) = spaced(s.passed);
    t.cell(7, c) = u' ' + percentText(double(s.passed) / s.counted);
    t.cell(8, c) = spaced(s.excellent);
    t.cell(9, c) = u' ' + percentText(double(s.excellent) / s.counted);
    t.cell(10, c) = spaced(s.highest);
    t.cell(11, c) = spaced(s.lowest);
    t.cell(12, c) = spaced(s.highest - s.lowest);
    t.cell(13, c) = s.deviation;
    // Rows 14 to 24 first get a zero count, then the listed bands overwrite theirs. Three of 45
    // students in row 18 become " 3 (6.67%)".
    for (int r = 14; r <= 24; ++r) t.cell(r, c) = u" 0 (0.00%)"_s;
    for (auto [row, n] : s.bands)
        t.cell(row, c) = spaced(n) + u" ("_s + percentText(double(n) / s.counted) + u')';
    for (int k = 0; k < s.best.size(); ++k) t.cell(25 + k, c) = s.best[k];
    t.reportColumns = std::max(t.reportColumns, c + 1);
}

// Both classes average 85 (3825 / 45 and 3400 / 40), so the total must too: 7225 / 85. Three
// students share the mark 95 across the columns to test the order of ties.
ReportTable twoClassesOfOneSubject() {
    ReportTable t;
    putSingle(t, 0,
              {u"一班"_s,
               45,
               3825,
               40,
               20,
               98,
               52,
               u" 12.34"_s,
               {{18, 3}},
               {u" 学生甲 95"_s, u" 学生丁 9"_s}});
    putSingle(t, 1,
              {u"二班"_s,
               40,
               3400,
               35,
               15,
               96,
               47,
               u" 10.5"_s,
               {},
               {u" 学生乙 95"_s, u" 学生丙 95"_s, u" 学生戊 90"_s}});
    return t;
}

// The cells of one column from row first to row last, both included, so that a run of rows can be
// compared in one check.
QStringList column(const ReportTable& t, int c, int first, int last) {
    QStringList cells;
    for (int r = first; r <= last; ++r) cells << t.cell(r, c);
    return cells;
}

}  // namespace

TEST(TotalsDispatch, RowTwoAgainstToday) {
    ReportTable t;
    EXPECT_FALSE(isSingleSubjectReport(t, kToday));  // empty table
    t.reportColumns = 2;
    // Column 0 stays empty: the date in the last report column is enough, and blanks in front of
    // it do not count.
    t.cell(2, 1) = u"  07/05/07"_s;
    EXPECT_TRUE(isSingleSubjectReport(t, kToday));
    EXPECT_FALSE(isSingleSubjectReport(t, kToday.addDays(1)));  // made before midnight
    t.cell(2, 1) = u" 25"_s;                                    // a class column's participants
    EXPECT_FALSE(isSingleSubjectReport(t, kToday));
}

TEST(SingleTotals, TwoColumnsCombined) {
    ReportTable t = twoClassesOfOneSubject();
    const TotalsResult result = totalSingleColumns(t, kToday);
    EXPECT_TRUE(result.written);
    EXPECT_TRUE(result.message.isEmpty());
    // The 合计 column stands in column 2 but is not counted as a report column, so the count stays
    // at 2.
    EXPECT_EQ(t.reportColumns, 2);
    // Rates come from the added counts, not from the rates of the classes: 75 of 85 passed is
    // 88.24%, 35 of 85 is 41.18%. The spread is 98 - 47 = 51. The deviation is the plain mean of
    // the two, (12.34 + 10.5) / 2 = 11.42. Row 1 is empty because a total has no class.
    const QStringList expected = {
        u"合计"_s,   QString(), u"07/05/07"_s, u"85"_s, u"7225"_s, u"85"_s, u"75"_s,
        u"88.24%"_s, u"35"_s,   u"41.18%"_s,   u"98"_s, u"47"_s,   u"51"_s, u"11.42"_s,
    };
    EXPECT_EQ(column(t, 2, 0, 13), expected);
    EXPECT_EQ(t.cell(18, 2), u"3 (3.53%)"_s);
    EXPECT_EQ(t.cell(14, 2), u"0 (0.00%)"_s);
    // Merged list: left column first on equal marks, then rank; a one-digit mark
    // is read whole and comes last; the rest stays empty.
    EXPECT_EQ(column(t, 2, 25, 33), (QStringList{u" 学生甲 95"_s,
                                                 u" 学生乙 95"_s,
                                                 u" 学生丙 95"_s,
                                                 u" 学生戊 90"_s,
                                                 u" 学生丁 9"_s,
                                                 {},
                                                 {},
                                                 {},
                                                 {}}));
    // The text shows the 合计 column one step to the right.
    const QStringList lines =
        singleReportText(t, StatsSettings{}, singleRowLabels(), 18, 18).split(u"\r\n"_s);
    // Table row r is text line r + 3. The last figure is 3 of all 85 students, 3.53%.
    EXPECT_EQ(lines[3 + 18], u"   80---89      3 (6.67%)    0 (0.00%)   3 (3.53%)"_s);
}

TEST(SingleTotals, AverageAndAStaleColumnR) {
    ReportTable t;
    // The column's own average cell was cut to " 100.", so an expected 100.5 can only come from
    // dividing the sum 201 by 2 again.
    putSingle(t, 0, {u"一班"_s, 2, 201, 2, 2, 101, 100, u" .5"_s, {}, {}});
    t.cell(1, 1) = u"上次失败留下的班级"_s;  // left in column R by an analysis that stopped
    totalSingleColumns(t, kToday);
    EXPECT_EQ(t.cell(5, 1), u"100.5"_s);  // 6 characters of " 100.5"
    EXPECT_EQ(t.cell(13, 1), u".5"_s);
    EXPECT_TRUE(t.cell(1, 1).isEmpty());
}

TEST(SingleTotals, EmptyAndFullTables) {
    ReportTable empty;
    // An empty table is passed over in silence, while a full one below gives a message. Callers
    // tell the two apart by the message, as neither is written.
    const TotalsResult none = totalSingleColumns(empty, kToday);
    EXPECT_FALSE(none.written);
    EXPECT_TRUE(none.message.isEmpty());
    EXPECT_TRUE(empty.cell(0, 0).isEmpty());

    ReportTable full;
    // With each column in use there is no place left for 合计. The refusal must leave the cells
    // untouched, and the class rules refuse the same table.
    for (int c = 0; c < ReportTable::kColumns; ++c)
        putSingle(full, c, {u"一班"_s, 1, 90, 1, 1, 90, 90, u" 0"_s, {}, {}});
    const ReportTable before = full;
    const TotalsResult refused = totalSingleColumns(full, kToday);
    EXPECT_FALSE(refused.written);
    EXPECT_FALSE(refused.message.isEmpty());
    EXPECT_EQ(full.reportCells, before.reportCells);
    EXPECT_FALSE(totalClassColumns(full, kToday, true).message.isEmpty());
}

TEST(BestEntries, MarkIsTheNumberAfterTheLastBlank) {
    EXPECT_EQ(bestEntryMark(u" 学生甲 95"_s), 95);
    EXPECT_EQ(bestEntryMark(u" 学生乙 1005"_s), 1005);
    EXPECT_EQ(bestEntryMark(u" 学生丙 9"_s), 9);
    // A name may contain a blank itself, so the search has to run from the end. Entries with no
    // blank at all, such as 学生戊 alone, count as mark 0.
    EXPECT_EQ(bestEntryMark(u" 欧阳 小明 88.5"_s), 88.5);
    EXPECT_EQ(bestEntryMark(u" 学生丁 -3"_s), -3);
    EXPECT_EQ(bestEntryMark(QString()), 0);
    EXPECT_EQ(bestEntryMark(u"学生戊"_s), 0);
}

namespace {

// A class column: name, date and participants in rows 0 to 2, counts with their rates below, best
// list from row 29. Columns must be put in from left to right, since the column count is set to c
// + 1 and would shrink if an earlier one came later. participants is a divisor and must not be 0.
void putClass(ReportTable& t, int c, int participants, int allPass, int highest, int lowest,
              QStringList best) {
    const auto spaced = [](double v) { return spacedNumberText(v, Precision::Single); };
    const auto count = [&](int n) {
        return spaced(n) + u" ("_s + percentText(double(n) / participants) + u')';
    };
    t.cell(0, c) = u"三%1班"_s.arg(c + 1);
    t.cell(1, c) = dateText(kToday);
    t.cell(2, c) = spaced(participants);
    t.cell(3, c) = count(allPass);
    for (int r = 4; r <= 28; ++r)
        if (r != 12 && r != 13) t.cell(r, c) = count(0);
    t.cell(12, c) = spaced(highest);
    t.cell(13, c) = spaced(lowest);
    t.cell(18, c) = count(participants);
    for (int k = 0; k < best.size(); ++k) t.cell(29 + k, c) = best[k];
    t.reportColumns = c + 1;
}

// The list of the second class is out of order on purpose of the merge check, and its 1005 is
// above the highest total of 598. The extremes can therefore be seen to come from rows 12 and 13,
// not from the lists.
ReportTable twoClasses() {
    ReportTable t;
    putClass(t, 0, 25, 20, 612, 301, {u" 学生甲 612"_s, u" 学生乙 605"_s});
    putClass(t, 1, 30, 24, 598, 288, {u" 学生丙 612"_s, u" 学生丁 1005"_s, u" 学生戊 7"_s});
    return t;
}

}  // namespace

TEST(ClassTotals, CountsExtremesAndMergedList) {
    ReportTable t = twoClasses();
    const TotalsResult result = totalClassColumns(t, kToday, true);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(t.reportColumns, 2);
    EXPECT_EQ(t.cell(0, 2), u"合计"_s);
    EXPECT_EQ(t.cell(1, 2), u"07/05/07"_s);
    // Class totals keep the leading blank, unlike the single-subject totals. The counts are added
    // and the rate taken anew: 20 + 24 = 44 of 55 is 80.00%.
    EXPECT_EQ(t.cell(2, 2), u" 55"_s);
    EXPECT_EQ(t.cell(3, 2), u" 44 (80.00%)"_s);
    EXPECT_EQ(t.cell(4, 2), u" 0 (0.00%)"_s);
    EXPECT_EQ(t.cell(12, 2), u" 612"_s);
    EXPECT_EQ(t.cell(13, 2), u" 288"_s);
    EXPECT_EQ(t.cell(18, 2), u" 55 (100.00%)"_s);
    // 学生丁 moves ahead of 学生丙, who stands before him in the source column, so marks are compared
    // across whole lists and not just between their first entries. The tie at 612 goes to the left
    // column.
    EXPECT_EQ(column(t, 2, 29, 37), (QStringList{u" 学生丁 1005"_s,
                                                 u" 学生甲 612"_s,
                                                 u" 学生丙 612"_s,
                                                 u" 学生乙 605"_s,
                                                 u" 学生戊 7"_s,
                                                 {},
                                                 {},
                                                 {},
                                                 {}}));
}

TEST(ClassTotals, OneColumnRepeatsItselfAndTheSubtotalWindowSkipsTheList) {
    ReportTable t;
    putClass(t, 0, 25, 20, 612, 301, {u" 学生甲 612"_s});
    totalClassColumns(t, kToday, false);
    // The sums of a single column are that column, and the rates worked out again give the same
    // text. Rows 0 and 1 are left out of the comparison. With the last argument false the best
    // list stays empty.
    for (int r = 2; r <= 28; ++r) EXPECT_EQ(t.cell(r, 1), t.cell(r, 0)) << r;
    EXPECT_TRUE(t.cell(29, 1).isEmpty());
}

TEST(ClassTotals, SubtotalWindowText) {
    ReportTable t = twoClasses();
    totalClassColumns(t, kToday, false);
    const QString text = classTotalsSubtotalText(t, StatsSettings{});
    const QStringList lines = text.split(u"\r\n"_s);
    // Three lines before the table, rows 0 to 28, and the empty piece that split leaves after the
    // last line end.
    ASSERT_EQ(lines.size(), 3 + 29 + 1);
    EXPECT_EQ(lines[1], QString(30, u' ') + u"班级成绩统计分析表(按 60分及格 80优秀统计)"_s +
                            QString(18, u' '));
    // Row 0: 11 minus 3 characters; other rows: 13 minus the characters; nothing trimmed.
    // Columns 3 to 19 are empty and keep their blanks; column 20 adds none.
    EXPECT_EQ(lines[3 + 0], u" 班      级      三1班"_s + QString(8, u' ') + u"三2班"_s +
                                QString(8, u' ') + u"合计"_s + QString(9, u' ') +
                                QString(11 * 17, u' '));
    EXPECT_EQ(lines[3 + 2], u" 参 考 人数      25"_s + QString(10, u' ') + u" 30"_s +
                                QString(10, u' ') + u" 55"_s + QString(10, u' ') +
                                QString(13 * 17, u' '));
    // A too long class name is kept whole with one blank after it.
    t.cell(0, 0) = u"实验中学高一年级三班"_s;
    // The name has 10 characters, and 11 - 10 leaves the one blank.
    EXPECT_TRUE(classTotalsSubtotalText(t, StatsSettings{})
                    .contains(u"      实验中学高一年级三班 三2班"_s));
}

TEST(TotalsDispatch, TotalReportPicksTheKind) {
    ReportTable single = twoClassesOfOneSubject();
    // Row 2 holds today's date, so the single-subject rules run and row 3 adds up 45 + 40.
    TotalsResult r = totalReport(single, kToday, true);
    EXPECT_TRUE(r.written && r.singleSubject);
    EXPECT_EQ(single.cell(3, 2), u"85"_s);

    // The same report totalled after midnight is taken for a class report.
    ReportTable late = twoClassesOfOneSubject();
    r = totalReport(late, kToday.addDays(1), true);
    EXPECT_TRUE(r.written);
    EXPECT_FALSE(r.singleSubject);
    // The class rules put the date in row 1, where a single-subject total has an empty class cell.
    // The day after kToday shows which rules wrote the column.
    EXPECT_EQ(late.cell(1, 2), u"07/05/08"_s);

    ReportTable empty;
    r = totalReport(empty, kToday, true);
    EXPECT_FALSE(r.written);
    EXPECT_TRUE(r.message.isEmpty());
}
