/*
 * Tests the analysis that turns a book of several subjects into one column of the report table.
 * Each test writes a small book, binds it, derives the settings from it and compares cells of the
 * column. Row 2 holds the participants, rows 3 to 11 the passes and fails, rows 12 and 13 the
 * highest and lowest total, rows 14 to 28 the bands, and the best students start at row 29.
 * Refusals are tested too, some of which come before any cell is written and some after.
 */
#include <gtest/gtest.h>

#include "StatsFixtures.h"
#include "stats/ClassAnalysis.h"
#include "stats/Ranking.h"
#include "stats/SingleSubjectAnalysis.h"
#include "stats/SubjectSettings.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// passSubjects and totalSubjects hold positions in this list, so {1, 2} means 数学 and 外语.
const QStringList kSubjects{u"语文"_s, u"数学"_s, u"外语"_s};

struct ClassBook : OpenedBook {
    StatsSettings settings;

    // The book has to be bound before the settings are filled, because the subject names are read
    // from it. Every subject is then ticked, both for the total and for passing; a test that needs
    // fewer changes settings before calling analyse().
    explicit ClassBook(const QList<QVariantMap>& rows, const QStringList& subjects = kSubjects) {
        path = makeSubjectsBook(dir.path(u"三一班.vmb"_s), subjects, rows);
        bind();
        const SettingsFill fill = fillStatsSettings(rs, 6, settings);
        settings.totalSubjects = tickedPositions(QList<bool>(fill.subjects.size(), true));
        settings.passSubjects = settings.totalSubjects;
    }
    AnalysisResult analyse(ReportTable& table, int target = 0) {
        return classAnalysis(rs, settings, kToday, table, target);
    }
};

// Without a formal argument the 正式否 cell is left empty, which is not the same as writing 正式 or 借读
// into it.
QVariantMap withTotal(const QString& name, const QVariant& total, const QString& formal = {}) {
    QVariantMap row = student(name, u"三一班"_s, {{u"总分"_s, total}});
    if (!formal.isNull()) row.insert(u"正式否"_s, formal);
    return row;
}

// Marks are matched to kSubjects by position, so there may be three at most. A null mark or total
// leaves its cell empty.
QVariantMap withMarks(const QString& name, const QVariantList& marks, const QVariant& total) {
    QVariantMap row = student(name, u"三一班"_s, {{u"总分"_s, total}});
    for (int i = 0; i < marks.size(); ++i) row.insert(kSubjects[i], marks[i]);
    return row;
}

QString zeroCount() {
    return u" 0 (0.00%)"_s;
}

}  // namespace

// Row 14 takes totals above 800 and row 15 those from 750 to 799, then each row covers 50 points
// down to row 28 with 100 to 149. Exactly 800 and everything below 100 belong to no band and give
// -1.
TEST(ClassAnalysis, TotalsFallIntoTheFirstBandThatHoldsThem) {
    const QList<std::pair<double, int>> cases{
        {2000, 14}, {801, 14}, {800, -1}, {799, 15}, {750, 15}, {749, 16}, {700, 16},
        {650, 17},  {150, 27}, {149, 28}, {100, 28}, {99, -1},  {0, -1},   {-3, -1}};
    for (const auto& [total, row] : cases) EXPECT_EQ(classBandRow(total), row) << total;
}

TEST(ClassAnalysis, WritesTheClassColumn) {
    ClassBook book({withTotal(u"甲"_s, 800), withTotal(u"乙"_s, 801), withTotal(u"丙"_s, 99),
                    withTotal(u"丁"_s, 100), withTotal(u"戊"_s, {})});
    // Starts from the last record to show that the analysis goes through the whole book from
    // wherever it stood, and ends on the first record.
    book.rs.moveLast();
    ReportTable table;
    const AnalysisResult result = book.analyse(table);
    ASSERT_EQ(result.status, AnalysisResult::Status::Done);
    EXPECT_EQ(table.reportColumns, 1);
    EXPECT_EQ(book.rs.position(), 0);
    EXPECT_TRUE(result.reportText.contains(u"班级成绩统计分析表"_s));

    // 戊 has no total: counted, but no participant. Nobody has subject marks, so
    // with three subjects for passing nobody passes or fails them all.
    EXPECT_EQ(columnCells(table, 0, 0, 2), QStringList({u"三一班"_s, u"07/05/07"_s, u" 4"_s}));
    for (int row = 3; row <= 11; ++row) EXPECT_EQ(table.cell(row, 0), zeroCount()) << row;
    EXPECT_EQ(table.cell(12, 0), u" 801"_s);
    EXPECT_EQ(table.cell(13, 0), u" 99"_s);
    QStringList bands(15, zeroCount());
    // Shares are taken of the four participants, so one student is 25%. 乙 with 801 is in row 14
    // and 丁 with 100 in row 28, while 800 and 99 fall into no band.
    bands[0] = u" 1 (25.00%)"_s;
    bands[14] = u" 1 (25.00%)"_s;
    EXPECT_EQ(columnCells(table, 0, 14, 28), bands);
    // Sorted by total, highest first, with the unused places left empty.
    EXPECT_EQ(columnCells(table, 0, 29, 38),
              QStringList(
                  {u" 乙 801"_s, u" 甲 800"_s, u" 丁 100"_s, u" 丙 99"_s, {}, {}, {}, {}, {}, {}}));
}

TEST(ClassAnalysis, CountsSubjectsOfStudentsWithoutATotal) {
    ClassBook book({withMarks(u"甲"_s, {59, 60, 80}, 199), withMarks(u"乙"_s, {90, 85, 80}, {}),
                    withMarks(u"丙"_s, {10, 20, 30}, {})});
    ReportTable table;
    ASSERT_TRUE(book.analyse(table).done());
    // Only 甲 has a total, so there is one participant, and each share below is taken of one. 乙
    // still counts in rows 3 and 4 for passing and excelling in everything, and 丙 in rows 7 and 11
    // for three fails.
    EXPECT_EQ(table.cell(2, 0), u" 1"_s);
    EXPECT_EQ(
        columnCells(table, 0, 3, 11),
        QStringList({u" 1 (100.00%)"_s, u" 1 (100.00%)"_s, u" 1 (100.00%)"_s, zeroCount(),
                     u" 1 (100.00%)"_s, zeroCount(), zeroCount(), zeroCount(), u" 1 (100.00%)"_s}));
}

TEST(ClassAnalysis, JudgesEachStudentInThePassSubjectsOnly) {
    struct Case {
        QVariantList marks;
        QList<int> passSubjects;
        QList<int> rows;  // rows 3-11 that count this student
    };
    // The marks sit on the limits: 59 fails, 60 passes and 80 is already excellent.
    const QList<Case> cases{
        {{59, 60, 80}, {0, 1, 2}, {5}},      // one fail, two passes, one excellent
        {{59, 60, 80}, {1, 2}, {3}},         // all pass, not all excellent
        {{80, 95, 100}, {0, 1, 2}, {3, 4}},  // all pass and all excellent
        {{-1, 0, 59}, {0, 1, 2}, {7, 11}},   // -1 is a fail: three fails are all of them
        {{{}, 59, 70}, {0, 1, 2}, {5}},      // an empty mark counts in nothing
    };
    for (const Case& c : cases) {
        // The total of 300 only makes the student a participant, so that a row counting them reads
        // 100%.
        ClassBook book({withMarks(u"甲"_s, c.marks, 300)});
        book.settings.passSubjects = c.passSubjects;
        ReportTable table;
        ASSERT_TRUE(book.analyse(table).done());
        // All nine rows are compared, so being counted in a row too many fails the test just as
        // being missed does.
        for (int row = 3; row <= 11; ++row)
            EXPECT_EQ(table.cell(row, 0), c.rows.contains(row) ? u" 1 (100.00%)"_s : zeroCount())
                << "row " << row << " with " << c.marks[0].toInt();
    }
}

TEST(ClassAnalysis, SixFailsOfSixCountBothAsSixAndAsAll) {
    const QStringList six{u"一"_s, u"二"_s, u"三"_s, u"四"_s, u"五"_s, u"六"_s};
    QVariantMap row = student(u"甲"_s, u"三一班"_s, {{u"总分"_s, 120}});
    for (const QString& s : six) row.insert(s, 20);
    ClassBook book({row}, six);
    ReportTable table;
    ASSERT_TRUE(book.analyse(table).done());
    // Row 10 counts exactly six fails and row 11 failing every subject. With six subjects the same
    // student belongs in both.
    EXPECT_EQ(table.cell(10, 0), u" 1 (100.00%)"_s);
    EXPECT_EQ(table.cell(11, 0), u" 1 (100.00%)"_s);
}

TEST(ClassAnalysis, ExtremesStartAtZeroAndSevenHundred) {
    ClassBook high({withTotal(u"甲"_s, 720), withTotal(u"乙"_s, 750)});
    ClassBook zero({withTotal(u"甲"_s, 0), withTotal(u"乙"_s, 0)});
    ReportTable table;
    ASSERT_TRUE(high.analyse(table).done());
    EXPECT_EQ(table.cell(12, 0), u" 750"_s);
    // The search for the lowest total starts at 700, so with 720 and 750 the cell shows 700, a
    // total nobody has.
    EXPECT_EQ(table.cell(13, 0), u" 700"_s);
    // Analysed into column 0 again, so the cells of the first book must all be replaced.
    ASSERT_TRUE(zero.analyse(table).done());
    EXPECT_EQ(table.cell(12, 0), u" 0"_s);
    EXPECT_EQ(table.cell(13, 0), u" 0"_s);
    // A total of 0 makes a student a participant but does not earn a place among the best.
    EXPECT_EQ(columnCells(table, 0, 29, 37), QStringList(9, QString()));
}

TEST(ClassAnalysis, FormalScopeAndTies) {
    ClassBook book({withTotal(u"甲"_s, 500, u"借读"_s), withTotal(u"乙"_s, 400),
                    withTotal(u"丙"_s, 600, u"正式"_s), withTotal(u"丁"_s, 600)});
    // This scope leaves out 甲, who is marked 借读, and keeps both 正式 and empty cells, which gives
    // three participants.
    book.settings.countScope = 8;
    ReportTable table;
    ASSERT_TRUE(book.analyse(table).done());
    EXPECT_EQ(table.cell(2, 0), u" 3"_s);
    // 丙 and 丁 are level at 600 and stay in book order.
    EXPECT_EQ(columnCells(table, 0, 29, 32),
              QStringList({u" 丙 600"_s, u" 丁 600"_s, u" 乙 400"_s, {}}));
}

TEST(ClassAnalysis, BlankClassAndBlankNameReadAsEmptyText) {
    ClassBook book({student({}, {}, {{u"总分"_s, 612}})});
    ReportTable table;
    // Old text is planted here because an empty class has to overwrite the cell, not leave it as
    // it was.
    table.cell(0, 0) = u"旧"_s;
    ASSERT_TRUE(book.analyse(table).done());
    EXPECT_EQ(table.cell(0, 0), QString());
    EXPECT_EQ(table.cell(29, 0), u" 612"_s);
}

TEST(ClassAnalysis, PrecheckRefusesBeforeTheQuestion) {
    ClassBook book({withTotal(u"甲"_s, 300)});
    ClassBook other({}, {u"物理"_s});
    EXPECT_FALSE(classAnalysisPrecheck(book.rs, book.settings).shown());

    // The settings were filled from a book with 物理 alone, so their subjects do not match those of
    // this book.
    StatsMessage m = classAnalysisPrecheck(book.rs, other.settings);
    EXPECT_EQ(m.text, u"请先设置再统计"_s);
    EXPECT_EQ(m.title, u"提示"_s);

    StatsSettings none = book.settings;
    none.passSubjects.clear();
    m = classAnalysisPrecheck(book.rs, none);
    EXPECT_EQ(m.text, u"没有选择合格包含的科目，请先在 设置\\统计设置 中选择后再统计"_s);
    EXPECT_EQ(m.title, u"提示"_s);

    ReportTable table;
    table.cell(5, 0) = u"旧"_s;
    // The analysis makes the same check itself, so calling it without the precheck is refused with
    // the same text and leaves the planted cell alone.
    const AnalysisResult result = classAnalysis(book.rs, none, kToday, table, 0);
    EXPECT_EQ(result.status, AnalysisResult::Status::Refused);
    EXPECT_EQ(result.message.text, m.text);
    EXPECT_EQ(table.cell(5, 0), u"旧"_s);
}

TEST(ClassAnalysis, RefusalsAfterTheQuestion) {
    // A single-subject book whose columns pass the settings check is still no class book.
    OpenedBook single;
    single.path = makeSingleBook(single.dir.path(u"单科.vmb"_s),
                                 {student(u"甲"_s, u"三一班"_s, {{u"期末"_s, 90}})});
    single.bind();
    StatsSettings settings;
    // Names taken from this very book satisfy the settings check, so the refusal must come from
    // the later look at the kind of book.
    settings.subjectNames = joinedSubjectNames(single.rs);
    settings.passSubjects = {0};
    ReportTable table;
    AnalysisResult result = classAnalysis(single.rs, settings, kToday, table, 0);
    EXPECT_EQ(result.message.text, u"您打开的不是各科成绩表，请打开各科成绩表！"_s);
    EXPECT_EQ(result.message.title, u"Velmora"_s);
    EXPECT_TRUE(table.cell(5, 0).isEmpty());

    ClassBook noTotals({withTotal(u"甲"_s, {}), withTotal(u"乙"_s, {})});
    result = noTotals.analyse(table);
    EXPECT_EQ(result.status, AnalysisResult::Status::Refused);
    EXPECT_EQ(result.message.text, u"请检查是否合计了总分（在 统计\\各科成绩册\\总分排名）"_s);
    EXPECT_EQ(result.message.title, u"提示"_s);
    EXPECT_EQ(table.reportColumns, 0);
    // This refusal comes after the counting, so the column already holds bare counts without a
    // share. reportColumns stays 0, so it does not count as a report column.
    EXPECT_EQ(table.cell(14, 0), u" 0"_s);
}

TEST(ClassAnalysis, AppendsBesideClassColumnsOnlyAndNeverPastTheTable) {
    ClassBook book({withTotal(u"甲"_s, 300)});
    ReportTable table;
    ASSERT_TRUE(book.analyse(table).done());
    // Appending picks the column behind the last counted one, here column 1.
    ASSERT_TRUE(book.analyse(table, chooseTargetColumn(table, true)).done());
    EXPECT_EQ(table.reportColumns, 2);
    EXPECT_EQ(table.cell(0, 1), u"三一班"_s);

    // Beside a single-subject column, row 1 holds a class instead of a date.
    ReportTable mixed;
    OpenedBook single;
    single.path = makeSingleBook(single.dir.path(u"单科.vmb"_s),
                                 {student(u"甲"_s, u"三一班"_s, {{u"期末"_s, 90}})});
    single.bind();
    ASSERT_TRUE(singleSubjectAnalysis(single.rs, {}, 10, kToday, mixed, 0).done());
    const AnalysisResult refused = book.analyse(mixed, chooseTargetColumn(mixed, true));
    EXPECT_EQ(refused.status, AnalysisResult::Status::Refused);
    EXPECT_EQ(refused.message.text, u"单科成绩和各科成绩不能统计在一起！"_s);
    EXPECT_EQ(refused.message.title, u"Velmora"_s);
    EXPECT_EQ(mixed.reportColumns, 1);

    // Raising the count alone is enough to make the table full. The copy then shows that the
    // refusal changed no cell anywhere.
    table.reportColumns = 22;
    const ReportTable before = table;
    const AnalysisResult full = book.analyse(table, chooseTargetColumn(table, true));
    EXPECT_EQ(full.status, AnalysisResult::Status::Refused);
    EXPECT_EQ(full.message.title, u"分析统计"_s);
    EXPECT_EQ(table.reportCells, before.reportCells);
}

TEST(ClassAnalysis, ReadsTheTotalsThatRankingWrote) {
    ClassBook book({withMarks(u"甲"_s, {90, 80, 70}, {}), withMarks(u"乙"_s, {50, 60, 70}, {})});
    // Writes the missing totals into the book: 90 + 80 + 70 = 240 and 50 + 60 + 70 = 180. Without
    // this step the analysis would find no participant and refuse.
    ASSERT_TRUE(totalAndRank(book.rs, book.settings).done());
    ReportTable table;
    ASSERT_TRUE(book.analyse(table).done());
    EXPECT_EQ(columnCells(table, 0, 29, 31), QStringList({u" 甲 240"_s, u" 乙 180"_s, {}}));
}
