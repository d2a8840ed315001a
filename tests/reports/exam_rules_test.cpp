// One book with 考试设置 (满分 150, a 作弊 and a 缺考): every report counts it by the
// same lines and the same status rule, and says so.
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "analysis/Analyses.h"
#include "exam/ExamRules.h"
#include "exam/Overview.h"
#include "gradebook/RecordSet.h"
#include "reports/OverviewReport.h"
#include "reports/Totals.h"
#include "stats/Ranking.h"
#include "stats/ReportTable.h"
#include "stats/Settings.h"
#include "stats/SingleSubjectAnalysis.h"
#include "stats/SubjectSettings.h"
#include "stats/TextForms.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// All students share one class, so class tables have a single group. An empty QVariant leaves the
// mark blank until SetUp writes a status there.
QVariantMap pupil(const QString& number, const QString& name, const QVariant& chinese, const QVariant& maths) {
    return {{u"学号"_s, number}, {u"姓名"_s, name}, {u"班级"_s, u"一班"_s}, {u"语文"_s, chinese}, {u"数学"_s, maths}};
}

// 语文 (lines 90 and 127.5 of 150): 甲 120, 乙 95, 丙 作弊, 丁 缺考, 戊 85. Sat with the
// 作弊 as 0: four, two at or above 90, so 及格率 50.00 % everywhere (the classic 60
// would give three of three).
struct OneExam : ::testing::Test {
    TempFolder dir;
    QString path;
    RecordSet rs;
    ExamBook book;

    void SetUp() override {
        path = makeSubjectsBook(dir.path(u"高一期中.vmb"_s), {u"语文"_s, u"数学"_s},
                                {pupil(u"1"_s, u"甲"_s, 120, 100), pupil(u"2"_s, u"乙"_s, 95, 80),
                                 pupil(u"3"_s, u"丙"_s, {}, 90), pupil(u"4"_s, u"丁"_s, {}, 130),
                                 pupil(u"5"_s, u"戊"_s, 85, 140)});
        QString error;
        ASSERT_TRUE(rs.bind(path, &error)) << error.toStdString();
        // Only the full marks are set; the lines follow from them: 60 % of 150 is 90 and 85 % is
        // 127.5. The settings are saved and loaded back before any status is written, because
        // writeMarkCell takes the loaded book.
        ExamSettings s;
        s.fullMarks.insert(u"语文"_s, 150);
        s.fullMarks.insert(u"数学"_s, 150);
        ASSERT_TRUE(saveExamSettings(*rs.db(), s, &error)) << error.toStdString();
        ASSERT_TRUE(ExamBook::load(*rs.db(), &book, &error)) << error.toStdString();
        const int chinese = rs.fieldIndex(u"语文"_s);
        // Rows count from 0: 2 is 丙 and 3 is 丁, the two whose 语文 was left blank.
        ASSERT_TRUE(writeMarkCell(rs, book, 2, chinese, u"作弊"_s, &error)) << error.toStdString();
        ASSERT_TRUE(writeMarkCell(rs, book, 3, chinese, u"缺考"_s, &error)) << error.toStdString();
    }
};

TEST_F(OneExam, EveryReportCountsTheSameStudentsByTheSameLinesAndStatesTheRule) {
    // The wording of both notes is checked once here; after that each report only has to contain
    // the same string, so one that worded the rule for itself would fail.
    const QString rule = statusRuleNote(book);
    const QString lines = linesNote(book, {u"语文"_s});
    ASSERT_TRUE(rule.contains(u"作弊按本册考试设置计为实考，记 0 分"_s)) << rule.toStdString();
    ASSERT_TRUE(lines.contains(u"语文 满分 150，及格 90 分，优秀 127.5 分"_s)) << lines.toStdString();

    // 成绩概况
    const QList<SubjectFigures> figures = overviewFigures(rs, book);
    ASSERT_EQ(figures[0].subject, u"语文"_s);
    // Sat are 120, 95, 0 and 85, passed are 120 and 95, absent is 丁. The extra brackets keep the
    // commas from splitting the macro's arguments.
    EXPECT_EQ((std::array{figures[0].sat, figures[0].pass, figures[0].absent}), (std::array{4, 2, 1}));
    const QString overview = overviewReportText(rs, book);
    EXPECT_TRUE(overview.contains(rule)) << overview.toStdString();
    EXPECT_TRUE(overview.contains(u"语文、数学 满分 150，及格 90 分，优秀 127.5 分"_s)) << overview.toStdString();

    // 单科统计分析: the same four counted, two passing, and the notes under the table.
    ReportTable table;
    // Left at the classic defaults on purpose: the book is passed as well, and its own lines must
    // win over these.
    StatsSettings classic;
    const AnalysisResult single =
        singleSubjectAnalysis(rs, classic, rs.fieldIndex(u"语文"_s), QDate(2026, 12, 18), table, 0, &book);
    ASSERT_TRUE(single.done());
    // Row 3 is the number counted, row 6 the number passing and row 7 the pass rate, here 2 of 4.
    EXPECT_EQ(table.cell(3, 0), spacedNumberText(4, Precision::Double));
    EXPECT_EQ(table.cell(6, 0), spacedNumberText(2, Precision::Double));
    EXPECT_EQ(table.cell(7, 0), u" "_s + percentText(0.5));
    EXPECT_TRUE(single.reportText.contains(u"学生成绩统计分析表(按考试设置的及格、优秀线统计)"_s));
    EXPECT_TRUE(single.reportText.contains(u"说明："_s + lines)) << single.reportText.toStdString();
    EXPECT_TRUE(single.reportText.contains(u"说明："_s + rule));

    // 班级对比 and 标准分 over the one book.
    YearGroup group;
    QString error;
    ASSERT_TRUE(loadYearGroup({path}, &group, &error)) << error.toStdString();
    const AnalysisTable compare = compareTables(group, AnalysisSettings()).first();
    ASSERT_EQ(compare.rows[0].mid(0, 3), (QStringList{u"一班"_s, u"语文"_s, u"4"_s}));
    // Column 7 is the pass rate, again 2 of 4, now reached by loading the book from its file.
    EXPECT_EQ(compare.rows[0][7], u"50.00"_s);
    EXPECT_TRUE(compare.notes.contains(rule));
    EXPECT_TRUE(compare.notes.join(u"\n"_s).contains(u"语文、数学 满分 150，及格 90 分"_s));
    const AnalysisTable standard = standardTables(group).first();
    EXPECT_TRUE(standard.notes.contains(rule));
    // Names of those with a standard score in column 6, where "-" stands for none. They are kept
    // in row order, to be compared with the ranked students at the end.
    QStringList standardRanked;
    for (const QStringList& row : standard.rows)
        if (row[6] != u"-"_s) standardRanked << row[1];

    // 总分排名: 丁 (缺考) has no total and no rank, 丙's 作弊 is 0 and one failed subject.
    StatsSettings settings;
    ASSERT_EQ(fillStatsSettings(rs, 6, settings).kind, SettingsFill::Kind::Filled);
    // The classic 60 and 80 are confirmed without a message, yet must not decide who failed: by
    // 60, 乙 and 戊 would have no failed subject, while by the book's 90 they have one each.
    ASSERT_FALSE(confirmStatsSettings({true, true}, {true, true}, u"60"_s, u"80"_s, settings).shown());
    const RankResult ranked = totalAndRank(rs, settings, &book);
    ASSERT_TRUE(ranked.done()) << ranked.message.text.toStdString();
    EXPECT_TRUE(ranked.notes.contains(rule));
    EXPECT_TRUE(ranked.notes.join(u"\n"_s).contains(u"语文、数学 满分 150，及格 90 分"_s));
    // Ranking writes its results into the book, so they are read back from the file and not from
    // the returned result.
    const QStringList names = columnText(path, u"姓名"_s), totals = columnText(path, u"总分"_s),
                      places = columnText(path, u"名次"_s), fails = columnText(path, u"不及科目"_s);
    QStringList rankRows, bookRanked;
    for (int r = 0; r < names.size(); ++r) {
        // An empty total and place still leave their separators, which is why 丁's row has three
        // spaces before the 0. That 0 also shows that 缺考 is not counted as a failed subject, since
        // 丁's 数学 130 passes.
        rankRows << QStringList{names[r], totals[r], places[r], fails[r]}.join(u' ');
        if (!places[r].isEmpty()) bookRanked << names[r];
    }
    // 不及科目 by the 90 lines: 乙's 数学 80, 丙's 作弊 0, 戊's 语文 85.
    EXPECT_EQ(rankRows, (QStringList{u"甲 220 2 0"_s, u"乙 175 3 1"_s, u"丙 90 4 1"_s, u"丁   0"_s, u"戊 225 1 1"_s}));
    // Order counts as well as content: both lists run in book order, 甲, 乙, 丙, 戊.
    EXPECT_EQ(bookRanked, standardRanked);
}

TEST_F(OneExam, AVoidedPaperCountedAsAbsentLeavesTheStudentOutEverywhere) {
    ExamSettings s = book.settings;
    s.voidedCountsAsSat = false;
    QString error;
    ASSERT_TRUE(saveExamSettings(*rs.db(), s, &error)) << error.toStdString();
    // The settings were changed in the database only, so the book has to be loaded again before
    // the reports see them. The statuses written by SetUp stay as they are.
    ASSERT_TRUE(ExamBook::load(*rs.db(), &book, &error)) << error.toStdString();
    const QString rule = statusRuleNote(book);
    EXPECT_TRUE(rule.contains(u"作弊按本册考试设置按缺考统计"_s));

    // Now 120, 95 and 85 are left. The two passes are the same, so the rate rises from 2 of 4 to 2
    // of 3.
    EXPECT_EQ(overviewFigures(rs, book)[0].sat, 3);
    ReportTable table;
    ASSERT_TRUE(singleSubjectAnalysis(rs, StatsSettings(), rs.fieldIndex(u"语文"_s), QDate(2026, 12, 18), table, 0, &book)
                    .done());
    EXPECT_EQ(table.cell(3, 0), spacedNumberText(3, Precision::Double));
    EXPECT_EQ(table.cell(7, 0), u" "_s + percentText(2.0 / 3));
    YearGroup group;
    ASSERT_TRUE(loadYearGroup({path}, &group, &error)) << error.toStdString();
    const AnalysisTable compare = compareTables(group, AnalysisSettings()).first();
    EXPECT_EQ(compare.rows[0][2], u"3"_s);
    EXPECT_EQ(compare.rows[0][7], u"66.67"_s);
    EXPECT_TRUE(compare.notes.contains(rule));

    StatsSettings settings;
    fillStatsSettings(rs, 6, settings);
    confirmStatsSettings({true, true}, {true, true}, u"60"_s, u"80"_s, settings);
    ASSERT_TRUE(totalAndRank(rs, settings, &book).done());
    // 丙 loses the fourth place along with the total. He was last, so the others keep theirs: 戊
    // 225, 甲 220, 乙 175.
    EXPECT_EQ(columnText(path, u"名次"_s), (QStringList{u"2"_s, u"3"_s, QString(), QString(), u"1"_s}));
}

// The classic 统计设置 still rules a book without 考试设置, even with a 作弊 recorded.
TEST_F(OneExam, WithoutExamSettingsTheClassicMarksCount) {
    // Removes the settings but leaves the recorded 作弊 in place, which is the case under test.
    execSql(path, u"DELETE FROM velmora_exam"_s);
    QString error;
    ASSERT_TRUE(ExamBook::load(*rs.db(), &book, &error));
    ASSERT_FALSE(book.hasSettings);
    ReportTable table;
    const AnalysisResult single =
        singleSubjectAnalysis(rs, StatsSettings(), rs.fieldIndex(u"语文"_s), QDate(2026, 12, 18), table, 0, &book);
    ASSERT_TRUE(single.done());
    // The 作弊 is not taken as a 0 here: 120, 95 and 85 are counted, and all three reach 60.
    EXPECT_EQ(table.cell(3, 0), spacedNumberText(3, Precision::Double));
    EXPECT_EQ(table.cell(6, 0), spacedNumberText(3, Precision::Double));
    EXPECT_TRUE(single.reportText.contains(u"(按 60分及格 80优秀统计)"_s));
    EXPECT_FALSE(single.reportText.contains(u"说明"_s));
}

}  // namespace

// 语文 sat: 120, 95, 0 (作弊), 85: sum 300, 平均 75; 数学 100, 80, 90, 130, 140: 108.
// 合计 of the two: 840 over 9 = 93.33; σ of all nine: √(91650 ÷ 9 − 93.33…²) = 38.3695…
// (the mean of the two columns' σ, 45.14 and 23.15, would be 34.14).
TEST_F(OneExam, TheSingleSubjectReportAndItsTotalAreExactAndSaySo) {
    ReportTable table;
    StatsSettings classic;
    const QDate today(2026, 12, 18);
    // Both subjects go into the same table, 语文 as column 0 and 数学 as column 1. The total is made
    // from that table, so it has to come after them and lands in column 2.
    ASSERT_TRUE(singleSubjectAnalysis(rs, classic, rs.fieldIndex(u"语文"_s), today, table, 0, &book).done());
    const AnalysisResult maths = singleSubjectAnalysis(rs, classic, rs.fieldIndex(u"数学"_s), today, table, 1, &book);
    ASSERT_TRUE(maths.done());
    EXPECT_EQ(table.cell(5, 0), u" 75.00"_s);
    EXPECT_EQ(table.cell(5, 1), u" 108.00"_s);  // the classic form would cut it to " 108."
    EXPECT_TRUE(maths.reportText.contains(u"说明："_s + roundingNote())) << maths.reportText.toStdString();
    ASSERT_TRUE(totalReport(table, today, false).written);
    EXPECT_EQ(table.cell(0, 2), u"合计"_s);
    EXPECT_EQ(table.cell(5, 2), u"93.33"_s);
    // Cut after two decimals, not rounded: 38.3695 would round to 38.37.
    EXPECT_EQ(table.cell(13, 2), u"38.36"_s);
    EXPECT_TRUE(table.notes.join(u"\n"_s).contains(u"合计：平均分与标准差按各列全部学生合在一起计算"_s));
}
