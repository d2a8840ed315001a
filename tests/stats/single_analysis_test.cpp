/*
 * Checks the analysis of one mark column of a single-subject book, which goes through the records
 * of the bound record set and writes one column of a ReportTable. Rows 0 to 13 hold the heading
 * and summary figures, 14 to 24 the mark bands and 25 to 34 the best students. The table outlives
 * a call: chooseTargetColumn first picks the column from what the table already holds, and a
 * successful analysis then raises reportColumns. A refusal carries a message, a failure does not.
 */
#include <gtest/gtest.h>

#include "StatsFixtures.h"
#include "stats/SingleSubjectAnalysis.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kFinal = 10;   // 期末 in the single-subject layout
constexpr int kFormal = 12;  // 正式否

// A null formal leaves 正式否 out of the row, so the record is blank there, and the default argument
// is null.
QVariantMap finalMark(const QString& name, const QVariant& mark, const QString& formal = {}) {
    QVariantMap row{{u"姓名"_s, name}, {u"班级"_s, u"三一班"_s}, {u"期末"_s, mark}};
    if (!formal.isNull()) row.insert(u"正式否"_s, formal);
    return row;
}

struct SingleBook : OpenedBook {
    explicit SingleBook(const QList<QVariantMap>& rows) {
        path = makeSingleBook(dir.path(u"三一班.vmb"_s), rows);
        bind();
    }
    AnalysisResult analyse(ReportTable& table, const StatsSettings& settings = {},
                           int column = kFinal, int target = 0) {
        return singleSubjectAnalysis(rs, settings, column, kToday, table, target);
    }
};

QStringList bandCells(const ReportTable& table, int column = 0) {
    return columnCells(table, column, 14, 24);
}

QStringList zeroBandsExcept(int row, const QString& cell) {
    QStringList cells(11, u" 0 (0.00%)"_s);
    cells[row - 14] = cell;
    return cells;
}

}  // namespace

TEST(SingleSubjectAnalysis, WritesTheWholeColumnForThreeStudents) {
    // The sum is 256 and the mean 85.33, cut to 85.3. The deviation divides by the number of
    // students: the root of (1/9 + 4/9 + 1/9) / 3 = 2/9 is .4714.
    SingleBook book(
        {finalMark(u"学生甲"_s, 85), finalMark(u"学生乙"_s, 86), finalMark(u"学生丙"_s, 85)});
    // Starting on the last record shows that the analysis goes back to the first by itself;
    // otherwise two marks would be missed.
    book.rs.moveLast();
    ReportTable table;
    const AnalysisResult result = book.analyse(table);

    ASSERT_EQ(result.status, AnalysisResult::Status::Done);
    EXPECT_FALSE(result.message.shown());
    EXPECT_EQ(table.reportColumns, 1);
    EXPECT_EQ(result.titleIndent, 20);
    EXPECT_EQ(result.titleTail, 10);
    EXPECT_EQ(book.rs.position(), 0);
    EXPECT_EQ(columnCells(table, 0, 0, 13),
              QStringList({u"期末"_s, u"三一班"_s, u"07/05/07"_s, u" 3"_s, u" 256"_s, u" 85.3"_s,
                           u" 3"_s, u" 100.00%"_s, u" 3"_s, u" 100.00%"_s, u" 86"_s, u" 85"_s,
                           u" 1"_s, u" .4714"_s}));
    EXPECT_EQ(bandCells(table), zeroBandsExcept(18, u" 3 (100.00%)"_s));
    // Highest first; the two marks of 85 keep their record order, and unused places stay empty.
    EXPECT_EQ(columnCells(table, 0, 25, 34),
              QStringList(
                  {u" 学生乙 86"_s, u" 学生甲 85"_s, u" 学生丙 85"_s, {}, {}, {}, {}, {}, {}, {}}));
    EXPECT_TRUE(result.reportText.contains(u"学生成绩统计分析表"_s));
}

// The upper bands have whole-number edges with a gap between them: 130 is in row 14 and 129 in row
// 15, while 129.5 is in none and gives -1. Just below 30 there is no such gap, so 29.5 still lands
// in the last band. Marks above 150 or below 0 have no band.
TEST(SingleSubjectAnalysis, MarksFallIntoTheFirstBandThatHoldsThem) {
    const QList<std::pair<double, int>> cases{
        {150, 14}, {130, 14},  {129.5, -1}, {129, 15}, {110, 15}, {109.5, -1},
        {100, 16}, {99.5, -1}, {90, 17},    {89, 18},  {60, 20},  {39.5, -1},
        {30, 23},  {29.5, 24}, {0, 24},     {151, -1}, {-5, -1},  {-0.5, -1}};
    for (const auto& [mark, row] : cases) EXPECT_EQ(singleBandRow(mark), row) << mark;
}

TEST(SingleSubjectAnalysis, MarksOutsideTheBandsStillCountAndMinusOneIsIgnored) {
    // Four marks count, 30 + 151 - 5 + 0 = 176, and the spread is 151 - (-5) = 156. Only 30 and 0
    // fall into a band, and each is one of four, or 25%.
    SingleBook book({finalMark(u"甲"_s, 30), finalMark(u"乙"_s, 151), finalMark(u"丙"_s, -5),
                     finalMark(u"丁"_s, 0), finalMark(u"戊"_s, -1), finalMark(u"己"_s, {})});
    ReportTable table;
    ASSERT_TRUE(book.analyse(table).done());
    EXPECT_EQ(table.cell(3, 0), u" 4"_s);
    EXPECT_EQ(table.cell(4, 0), u" 176"_s);
    EXPECT_EQ(table.cell(10, 0), u" 151"_s);
    EXPECT_EQ(table.cell(11, 0), u"-5"_s);
    EXPECT_EQ(table.cell(12, 0), u" 156"_s);
    QStringList bands = zeroBandsExcept(23, u" 1 (25.00%)"_s);
    bands[24 - 14] = u" 1 (25.00%)"_s;
    EXPECT_EQ(bandCells(table), bands);
    // Neither 0 nor a negative mark is ever listed.
    EXPECT_EQ(columnCells(table, 0, 25, 27), QStringList({u" 乙 151"_s, u" 甲 30"_s, {}}));
}

TEST(SingleSubjectAnalysis, SmallCasesOfTheSummaryRows) {
    struct Case {
        QList<int> marks;
        int row;
        QString cell;
    };
    // For the marks 50 and 100 the mean is 75 and both lie 25 away. Of 160 and 155 neither is
    // under the starting 150, so the lowest mark stays there; negative marks likewise leave the
    // highest at 0.
    const QList<Case> cases{
        {{100, 101}, 5, u" 101"_s},   // 100.5: the cut " 100." would read 100, so it is rounded
        {{100, 100}, 5, u" 100"_s},
        {{160, 155}, 11, u" 150"_s},     // the lowest mark starts at 150
        {{-3, -7}, 10, u" 0"_s},         // the highest mark starts at 0
        {{59, 60, 80, 79}, 6, u" 3"_s},  // pass at 60
        {{59, 60, 80, 79}, 7, u" 75.00%"_s},
        {{59, 60, 80, 79}, 8, u" 1"_s},  // excellent at 80
        {{59, 60, 80, 79}, 9, u" 25.00%"_s},
        {{70, 70, 70}, 13, u" 0"_s},  // equal marks deviate by nothing
        {{50, 100}, 13, u" 25"_s},
    };
    for (const Case& c : cases) {
        QList<QVariantMap> rows;
        for (int m : c.marks) rows << finalMark(u"某"_s, m);
        SingleBook book(rows);
        ReportTable table;
        ASSERT_TRUE(book.analyse(table).done());
        EXPECT_EQ(table.cell(c.row, 0), c.cell) << "row " << c.row << " of " << c.marks.size();
    }
}

TEST(SingleSubjectAnalysis, FormalScopeCountsBlankAndFormalOnly) {
    const QList<QVariantMap> rows{finalMark(u"甲"_s, 90, u"正式"_s), finalMark(u"乙"_s, 80),
                                  finalMark(u"丙"_s, 70, u"借读"_s),
                                  finalMark(u"丁"_s, 60, u"正式 "_s)};
    SingleBook book(rows);
    StatsSettings settings;
    ReportTable table;
    // Only a blank or exactly 正式 counts under this scope. The trailing blank shuts out the fourth
    // student, leaving 90 + 80 = 170.
    settings.countScope = 8;
    ASSERT_TRUE(book.analyse(table, settings).done());
    EXPECT_EQ(table.cell(3, 0), u" 2"_s);
    EXPECT_EQ(table.cell(4, 0), u" 170"_s);

    settings.countScope = 1;
    ASSERT_TRUE(book.analyse(table, settings).done());
    EXPECT_EQ(table.cell(3, 0), u" 4"_s);
}

TEST(SingleSubjectAnalysis, FollowsTheCurrentOrderForTheClassAndTies) {
    // The first record is not counted, but its class heads the column.
    SingleBook book({student(u"甲"_s, u"三一班"_s, {{u"学号"_s, u"1"_s}}),
                     student(u"乙"_s, u"三二班"_s, {{u"学号"_s, u"2"_s}, {u"期末"_s, 95}}),
                     student(u"丙"_s, u"三二班"_s, {{u"学号"_s, u"3"_s}, {u"期末"_s, 95}})});
    ReportTable table;
    ASSERT_TRUE(book.analyse(table).done());
    EXPECT_EQ(table.cell(1, 0), u"三一班"_s);
    EXPECT_EQ(columnCells(table, 0, 25, 26), QStringList({u" 乙 95"_s, u" 丙 95"_s}));

    // The new order takes effect with requery, and 丙 with number 3 then comes first. Both the
    // class in row 1 and the order among equal marks follow it.
    book.rs.setSortedSource(u"学号"_s, true);
    ASSERT_TRUE(book.rs.requery());
    table.clearReportTable();
    ASSERT_TRUE(book.analyse(table).done());
    EXPECT_EQ(table.cell(1, 0), u"三二班"_s);
    EXPECT_EQ(columnCells(table, 0, 25, 26), QStringList({u" 丙 95"_s, u" 乙 95"_s}));
}

TEST(SingleSubjectAnalysis, BlankClassKeepsTheCellAndBlankNameReadsEmpty) {
    SingleBook book(
        {student({}, {}, {{u"期末"_s, 95}}), student(u"乙"_s, u"三二班"_s, {{u"期末"_s, 90}})});
    ReportTable table;
    // Text already in the cell survives, because a blank class is not written over it.
    table.cell(1, 0) = u"原有"_s;
    ASSERT_TRUE(book.analyse(table).done());
    EXPECT_EQ(table.cell(1, 0), u"原有"_s);
    EXPECT_EQ(columnCells(table, 0, 25, 26), QStringList({u" 95"_s, u" 乙 90"_s}));
}

TEST(SingleSubjectAnalysis, RefusesColumnsBeforeTheFirstMarkAndPastTheLast) {
    SingleBook book({finalMark(u"甲"_s, 90)});
    for (int column : {0, 1, 2, 3, 13, -1}) {
        ReportTable table;
        table.cell(0, 0) = u"旧"_s;
        const AnalysisResult result = book.analyse(table, {}, column);
        EXPECT_EQ(result.status, AnalysisResult::Status::Refused) << column;
        EXPECT_EQ(result.message.text, u"请选定是成绩的列进行统计"_s);
        EXPECT_EQ(result.message.title, u"统计"_s);
        EXPECT_EQ(table.reportColumns, 0);
        EXPECT_EQ(table.cell(0, 0), u"旧"_s);
        // The band rows read " 0" without a percentage, unlike the " 0 (0.00%)" of a finished
        // column.
        EXPECT_EQ(bandCells(table), QStringList(11, u" 0"_s));
    }
}

TEST(SingleSubjectAnalysis, FailsSilentlyWhenNothingCanBeCounted) {
    // 正式否 passes the column check but holds text, or nothing at all.
    SingleBook withText({finalMark(u"甲"_s, 90, u"正式"_s)});
    SingleBook blank({finalMark(u"甲"_s, {})});
    RecordSet unbound;
    struct Case {
        RecordSet& rs;
        int column;
    };
    for (const Case& c :
         {Case{withText.rs, kFormal}, Case{blank.rs, kFinal}, Case{unbound, kFinal}}) {
        ReportTable table;
        table.reportColumns = 2;
        const AnalysisResult result = singleSubjectAnalysis(c.rs, {}, c.column, kToday, table, 2);
        EXPECT_EQ(result.status, AnalysisResult::Status::Failed);
        EXPECT_FALSE(result.message.shown());
        EXPECT_EQ(table.reportColumns, 2);
        EXPECT_EQ(bandCells(table, 2), QStringList(11, u" 0"_s));
        // The count row of the target column stays empty and reportColumns is unchanged, so the
        // next analysis can use the same column.
        EXPECT_TRUE(table.cell(3, 2).isEmpty());
    }
}

TEST(SingleSubjectAnalysis, AppendsBesideEarlierColumnsOrStartsAnew) {
    SingleBook book({finalMark(u"甲"_s, 90)});
    ReportTable table;
    EXPECT_FALSE(needsAppendQuestion(table));
    EXPECT_EQ(chooseTargetColumn(table, false), 0);
    for (int c = 0; c < 3; ++c) table.cell(0, c) = u"旧"_s;
    table.reportColumns = 3;
    EXPECT_TRUE(needsAppendQuestion(table));

    // Appending returns the first free column, 3, without counting it yet; reportColumns becomes 4
    // when the analysis succeeds.
    const int target = chooseTargetColumn(table, true);
    EXPECT_EQ(target, 3);
    const AnalysisResult result = book.analyse(table, {}, kFinal, target);
    ASSERT_TRUE(result.done());
    EXPECT_EQ(table.reportColumns, 4);
    EXPECT_EQ(result.titleIndent, 26);
    EXPECT_EQ(table.cell(0, 0), u"旧"_s);

    // Starting anew wipes the table and the count at once, before a new analysis runs.
    EXPECT_EQ(chooseTargetColumn(table, false), 0);
    EXPECT_EQ(table.reportColumns, 0);
    EXPECT_TRUE(table.cell(0, 0).isEmpty());
    EXPECT_TRUE(table.cell(0, 3).isEmpty());
}

TEST(SingleSubjectAnalysis, AFullTableTakesNoMoreColumns) {
    SingleBook book({finalMark(u"甲"_s, 90)});
    ReportTable table;
    table.reportColumns = 21;
    // Columns 0 to 21 make 22. This run fills the last one; the next target would be 22, and the
    // table must then stay exactly as it was.
    ASSERT_TRUE(book.analyse(table, {}, kFinal, chooseTargetColumn(table, true)).done());
    EXPECT_EQ(table.reportColumns, 22);
    EXPECT_EQ(table.cell(0, 21), u"期末"_s);

    const ReportTable before = table;
    const AnalysisResult result = book.analyse(table, {}, kFinal, chooseTargetColumn(table, true));
    EXPECT_EQ(result.status, AnalysisResult::Status::Refused);
    EXPECT_TRUE(result.message.text.contains(u"22"_s));
    EXPECT_EQ(result.message.title, u"分析统计"_s);
    EXPECT_EQ(table.reportCells, before.reportCells);
    EXPECT_EQ(table.reportColumns, 22);
}
