/*
 * Checks the conversion of raw marks into assigned marks from the bare formula up to the reports
 * that show them. The first tests feed marks and small tables straight to the calculation and the
 * readers. The later ones build books on disk, load them as one group, assign marks across all its
 * classes and compare the resulting tables with figures worked by hand. The same two-class fixture
 * serves the command, the analyses, the overview and the slips, so a change to one of its marks
 * moves expected values in many tests. The last tests work on the change log and depend on undo
 * running in the reverse order of the writes.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "TestBooks.h"
#include "SeniorBooks.h"
#include "analysis/Analyses.h"
#include "analysis/AnalysisReport.h"
#include "assign/Assign.h"
#include "assign/AssignCommand.h"
#include "assign/AssignGroup.h"
#include "assign/Choice.h"
#include "assign/ChoiceSheet.h"
#include "assign/FileAssigned.h"
#include "assign/Scheme.h"
#include "outputs/Slips.h"
#include "reports/HeadlessReport.h"
#include "reports/OverviewReport.h"
#include "exam/ExamBook.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/EditingLock.h"
#include "gradebook/ExamTables.h"
#include "gradebook/PasswordDigest.h"
#include "gradebook/Protection.h"
#include "gradebook/Sqlite.h"
#include "import/ImportPlan.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

const Scheme& scheme(const QString& name) {
    const Scheme* s = findScheme(shippedSchemes(), name);
    EXPECT_NE(s, nullptr) << name.toStdString();
    return *s;
}

// The share is in hundredths of a percent, so 3500 is 35 %. The assigned range follows with its
// top first: 85 down to 71.
SchemeLevel bandB() { return {u"B"_s, 3500, 85, 71}; }

// Marks are held as whole tenths, 81.5 as 815. Whole and half marks are exact in a double, so the
// cast cuts nothing off.
std::vector<Tenths> tenths(std::initializer_list<double> marks) {
    std::vector<Tenths> out;
    for (double m : marks) out.push_back(Tenths(m * 10));
    return out;
}

// Blank lines are dropped but empty cells are kept, so columns stay in place. Quoting is not
// handled: a cell in these tables cannot contain a comma.
QList<QStringList> csvRows(const char16_t* text) {
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf16(text).split(u'\n', Qt::SkipEmptyParts)) rows << line.split(u',');
    return rows;
}

}  // namespace

// The published worked cases and the rounding (half up, never to even), with half
// marks in the raw range as well.
TEST(AssignedMark, WorkedCasesRoundHalfUp) {
    // y1 and y2 are the lowest and highest raw marks of the level and y is the mark to convert.
    // The result is 71 + 14 * (y - y1) / (y2 - y1): for 72, 80 and 75 that is 71 + 14 * 3 / 8 =
    // 76.25. The 74.5 cases tell the roundings apart, since rounding to even would give 74.
    struct Case {
        double y1, y2, y;
        int expected;
    } cases[] = {
        {72, 80, 75, 76},      // 76.25
        {72, 76, 73, 75},      // 74.5, half up
        {61, 82, 81, 84},      // 84.33
        {70.5, 74.5, 71.5, 75},  // 74.5 from half marks
        {72, 80, 72, 71},      // the level's lowest mark gets T1
        {72, 80, 80, 85},      // and its highest T2
        {72, 80, 72.5, 72},    // 71.875
    };
    for (const Case& c : cases) {
        const LevelRange range{Tenths(c.y1 * 10), Tenths(c.y2 * 10)};
        EXPECT_EQ(assignedMark(bandB(), range, Tenths(c.y * 10)), c.expected) << c.y1 << "-" << c.y2 << " " << c.y;
    }
    // A level whose students all have one mark: T2.
    EXPECT_EQ(assignedMark(bandB(), {880, 880}, 880), 85);
}

// Twenty marks by hand: A takes ahead < 3, B ahead < 10, C ahead < 17, D ahead < 19.6.
// The two 98s straddle the A boundary and the two 80s the B boundary; each pair
// stays in the upper level. E is left empty.
TEST(AssignMarks, LevelsByShareAheadWithTiesKeptTogether) {
    // The limits come from the shares added up: 15 % of 20 is 3, 50 % is 10, 85 % is 17 and 98 %
    // is 19.6. A student's level depends on how many have a strictly higher mark, so both 98s have
    // 2 ahead and both 80s have 9. The 40 has 19 ahead, still under 19.6, hence D.
    const std::vector<Tenths> marks = tenths({100, 99, 98, 98, 97, 90, 90, 90, 85, 80, 80, 75, 70, 70, 70, 70, 60, 55, 50, 40});
    const std::vector<AssignedMark> got = assignMarks(marks, scheme(u"3+1+2"_s));
    const QString levels = u"AAAABBBBBBBCCCCCCDDD"_s;
    // Each level is stretched over the raw marks that fell into it. B runs from 80 to 97, so 90
    // gives 71 + 14 * 10 / 17 = 79.24, or 79. C runs from 60 to 75, so 70 gives 56 + 14 * 10 / 15
    // = 65.33, or 65.
    const int expected[] = {100, 93, 86, 86, 85, 79, 79, 79, 75, 71, 71, 70, 65, 65, 65, 65, 56, 55, 50, 41};
    ASSERT_EQ(got.size(), marks.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(scheme(u"3+1+2"_s).levels[got[i].level].name, QString(levels[int(i)])) << i;
        EXPECT_EQ(got[i].mark, expected[i]) << i;
    }
    // The order of the input does not matter.
    std::vector<Tenths> reversed(marks.rbegin(), marks.rend());
    const std::vector<AssignedMark> back = assignMarks(reversed, scheme(u"3+1+2"_s));
    // Results stand at the positions of their inputs, not in rank order: the raw 40 is now first
    // and gets its 41 there.
    EXPECT_EQ(back.front().mark, 41);
    EXPECT_EQ(back.back().mark, 100);
}

TEST(AssignMarks, OneMarkForAllAndFixedPoints) {
    // With nobody ahead of anyone, all four fall into the first level, and a level with a single
    // raw mark gives its top, 100.
    for (const AssignedMark& m : assignMarks(tenths({88, 88, 88, 88}), scheme(u"3+1+2"_s))) {
        EXPECT_EQ(m.level, 0);
        EXPECT_EQ(m.mark, 100);
    }
    // 3+3-11级 over 20 students: A+ 5 % (ahead < 1), A 15 % (ahead < 3), A- 25 % (ahead < 5).
    const std::vector<AssignedMark> got =
        assignMarks(tenths({95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81, 80, 79, 78, 77, 10}),
                    scheme(u"3+3-11级"_s));
    // Each level of this scheme carries one mark, so nothing is interpolated: raw 94 and 93 have 1
    // and 2 ahead, are both A and both get 67.
    EXPECT_EQ(got[0].mark, 70);
    EXPECT_EQ(got[1].mark, 67);
    EXPECT_EQ(got[2].mark, 67);
    EXPECT_EQ(got[3].mark, 64);
    EXPECT_EQ(got[19].mark, 40);  // the last 5 %: E
}

// A joint exam's lines: the level is the first whose lowest mark the raw mark
// reaches; a mark outside the published range takes the nearer end.
TEST(AssignMarks, JointExamCutLines) {
    // Lines are keyed by the level's index in the scheme, 0 for A, and hold the lowest and highest
    // raw mark in tenths. The gaps between levels, such as 81.5 to 82, are allowed.
    const CutLines lines{{0, {820, 1000}}, {1, {700, 815}}, {2, {550, 690}}, {3, {400, 545}}, {4, {200, 395}}};
    // Given lines, the shares no longer decide. By share the raw 10 would be a C, with 4 of 5
    // ahead being 80 % and under 85 %.
    const std::vector<AssignedMark> got = assignMarks(tenths({75, 81.5, 100, 69.5, 10}), scheme(u"3+1+2"_s), &lines);
    EXPECT_EQ(got[0].mark, 77);  // 71 + 14 * 5 / 11.5 = 77.09
    EXPECT_EQ(got[1].mark, 85);
    EXPECT_EQ(got[2].mark, 100);
    EXPECT_EQ(got[3].level, 2);  // between C's 69 and B's 70: C, at its top
    EXPECT_EQ(got[3].mark, 70);
    // The raw 10 is below every lowest mark, so it drops to the last level and is treated as that
    // level's lowest, 20, which gives 30.
    EXPECT_EQ(got[4].mark, 30);
}

TEST(Choice, ReadAsSchoolsWriteIt) {
    // Separators, full names and the order of the subjects must make no difference: the first
    // three cases all come out as 物化生. 物化技 is listed twice because the kind decides whether 技术 can
    // be chosen.
    struct Case {
        const char16_t* text;
        ChoiceKind kind;
        const char16_t* expected;  // the combination, or a part of the refusal
        bool ok;
    } cases[] = {
        {u"物化生", ChoiceKind::FirstAndTwo, u"物化生", true},
        {u"物理+化学+生物", ChoiceKind::FirstAndTwo, u"物化生", true},
        {u"生化物", ChoiceKind::FirstAndTwo, u"物化生", true},
        {u"史、政、地", ChoiceKind::FirstAndTwo, u"史政地", true},
        {u"历史 思想政治 地理", ChoiceKind::FirstAndTwo, u"史政地", true},
        {u"物史地", ChoiceKind::FirstAndTwo, u"物理和历史都是首选科目", false},
        {u"物化生地", ChoiceKind::FirstAndTwo, u"再选科目应为两门，现为 3 门（化学、生物、地理）", false},
        {u"化生地", ChoiceKind::FirstAndTwo, u"没有首选科目", false},
        {u"物化英", ChoiceKind::FirstAndTwo, u"“英”不是选考科目", false},
        {u"物化化", ChoiceKind::FirstAndTwo, u"化学 选了两次", false},
        {u"物化技", ChoiceKind::FirstAndTwo, u"技术不是 3+1+2 的选考科目", false},
        {u"物化技", ChoiceKind::AnyThree, u"物化技", true},
        {u"物化", ChoiceKind::AnyThree, u"选考科目应为三门，现为 2 门", false},
        {u"", ChoiceKind::FirstAndTwo, u"没有填写选科", false},
    };
    for (const Case& c : cases) {
        Choice choice;
        QString error;
        const bool ok = parseChoice(QString::fromUtf16(c.text), c.kind, &choice, &error);
        EXPECT_EQ(ok, c.ok) << QString::fromUtf16(c.text).toStdString() << " " << error.toStdString();
        // An accepted choice must match its normal form exactly. For a refusal only a part is
        // compared, so the wording around it can change.
        if (ok) EXPECT_EQ(choice.text(), QString::fromUtf16(c.expected));
        else EXPECT_TRUE(error.contains(QString::fromUtf16(c.expected))) << error.toStdString();
    }
    // Two first subjects times the 6 pairs out of four others make 12.
    EXPECT_EQ(allChoices(ChoiceKind::FirstAndTwo).size(), 12);
    // Any three of seven subjects make 35 combinations.
    EXPECT_EQ(allChoices(ChoiceKind::AnyThree).size(), 35);
}

TEST(SchemeTable, ShippedSchemesAndRefusals) {
    ASSERT_EQ(shippedSchemes().size(), 4);
    EXPECT_EQ(scheme(u"3+3-21级"_s).levels.size(), 21);
    EXPECT_EQ(scheme(u"3+3-21级"_s).levels.last().high, 40);
    EXPECT_TRUE(scheme(u"3+3-11级"_s).fixedPoints());
    // The eighth level is the last one of this scheme, so 21 is the lowest mark it can give.
    EXPECT_EQ(scheme(u"3+3-8级"_s).levels[7].low, 21);

    // Rows are counted from 1 and a heading row counts when there is one; the tables without it
    // are read too. A wrong sum of shares is reported at the scheme's first row, which is row 2
    // below the heading, while an overlap is reported at the lower level's row.
    struct Case {
        const char16_t* table;
        const char16_t* message;
    } cases[] = {
        {u"方案,选科方式,等级,人数比例%,赋分上限,赋分下限\n本校,3+1+2,A,15,100,86\n本校,3+1+2,B,84,85,30\n",
         u"赋分方案表第 2 行：方案 本校 各等级的人数比例合计为 99%，应为 100%。"},
        {u"本校,3+1+2,A,50,100,80\n本校,3+1+2,B,50,80,30\n", u"赋分方案表第 2 行：方案 本校 的等级 B（80-30）与上一等级 A（100-80）重叠"},
        {u"本校,3+1+2,A,50,100,80\n本校,3+3,B,50,70,30\n", u"第 2 行：方案 本校 的选科方式前后不一"},
        {u"本校,3+1+2,A,abc,100,80\n", u"第 1 行：人数比例“abc”"},
        {u"本校,3+1+2,A,100,60,80\n", u"赋分下限 80 高于上限 60"},
        {u"方案,选科方式,等级,人数比例%,赋分上限,赋分下限\n3+1+2,3+1+2,A,100,100,30\n",
         u"赋分方案表第 2 行：方案名“3+1+2”与随程序提供的方案重名"},
    };
    // The first table's shares add up to 15 + 84 = 99. In the second, 80 belongs to both A and B,
    // because both ends of a range are included.
    for (const Case& c : cases) {
        QList<Scheme> read;
        QString error;
        // This reader is for a school's own schemes and so also refuses a name that a shipped
        // scheme already has, as the last table shows.
        EXPECT_FALSE(readOwnSchemeTable(csvRows(c.table), &read, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf16(c.message))) << error.toStdString();
    }
    QList<Scheme> own;
    QString error;
    ASSERT_TRUE(readSchemeTable(csvRows(u"本校,3+1+2,A,17.5,100,83\n本校,3+1+2,B,82.5,82,30\n"), &own, &error))
        << error.toStdString();
    // 17.5 % becomes 1750 hundredths of a percent, so half percents stay whole numbers and 17.5 +
    // 82.5 adds up to exactly 100 %.
    EXPECT_EQ(own.first().levels.first().shareBp, 1750);
}

TEST(CutLineTable, ReadAndRefused) {
    QHash<QString, CutLines> lines;
    QString error;
    ASSERT_TRUE(readCutLines(csvRows(u"科目,等级,最低分,最高分\n化学,A,82,100\n化学,B,70,81.5\n思想政治,A,80,98\n"),
                             scheme(u"3+1+2"_s), &lines, &error))
        << error.toStdString();
    // The level B of the table is found under its index in the scheme, 1, and 81.5 is kept as 815
    // tenths.
    EXPECT_EQ(lines[u"化学"_s][1].high, 815);
    // The table says 思想政治 but the lines are stored under the short name, so a lookup has to use
    // 政治.
    EXPECT_EQ(lines[u"政治"_s][0].low, 800);
    // The refusals depend on the scheme passed in as well as on the table: 物理 counts with its raw
    // mark in 3+1+2 and can have no lines, and F is not one of its levels. The first table fails
    // because 82 would belong to both A and B.
    struct Case {
        const char16_t* table;
        const char16_t* message;
    } cases[] = {
        {u"科目,等级,最低分,最高分\n化学,A,82,100\n化学,B,70,82\n", u"化学 的等级 B（70-82）与等级 A（82-100）重叠"},
        {u"科目,等级,最低分,最高分\n英语,A,82,100\n", u"第 2 行：“英语”不是选考科目"},
        {u"科目,等级,最低分,最高分\n物理,A,82,100\n", u"物理 在 3+1+2 中不赋分"},
        {u"科目,等级,最低分,最高分\n化学,F,82,100\n", u"方案 3+1+2 没有等级“F”"},
        {u"科目,等级,最低分,最高分\n化学,A,90,80\n", u"最低分 90 高于最高分 80"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(readCutLines(csvRows(c.table), scheme(u"3+1+2"_s), &lines, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf16(c.message))) << error.toStdString();
    }
}

TEST(ChoiceList, FirstAndSecondColumnsAndARowThatDoesNotFit) {
    QList<ChoiceEntry> entries;
    QString error;
    // The three choice columns of a row are put together into one combination, so 历史, 政治 and 地理
    // read as 史政地.
    ASSERT_TRUE(readChoiceRows(csvRows(u"学号,姓名,首选科目,再选1,再选2\n1,张一,物理,化学,生物\n2,张二,历史,政治,地理\n"),
                               ChoiceKind::FirstAndTwo, &entries, &error))
        << error.toStdString();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].choice.text(), u"史政地"_s);
    // A list without 学号 is read as well. The student at fault is in row 3 because the heading is
    // row 1.
    EXPECT_FALSE(readChoiceRows(csvRows(u"姓名,选科\n张一,物化生\n张二,物史地\n"), ChoiceKind::FirstAndTwo, &entries, &error));
    EXPECT_TRUE(error.startsWith(u"选科表第 3 行 张二：选科“物史地”不合 3+1+2 方案：物理和历史都是首选科目"_s))
        << error.toStdString();
    // The three subjects would make a valid 物化生 if merely collected. The row is refused because
    // the first-choice column itself must name 物理 or 历史.
    EXPECT_FALSE(readChoiceRows(csvRows(u"学号,姓名,首选,再选\n1,张一,化学,物理+生物\n"), ChoiceKind::FirstAndTwo, &entries, &error));
    EXPECT_TRUE(error.contains(u"首选科目“化学”应为物理或历史"_s)) << error.toStdString();
}

namespace {

// Two classes of one year group, 物理类 and 历史类 mixed. Every figure below is
// worked by hand from the rule (see the comments in the tests).
struct YearGroupFixture : ::testing::Test {
    TempFolder dir;
    QStringList books;
    // A null value leaves the cell out of the student's row, which is how the books below show a
    // subject that has no mark.
    const QVariant none;

    void SetUp() override {
        //                                语   数   英   物  史   化  生  政  地
        books << makeSubjectsBook(dir.path(u"一班.vmb"_s), kSeniorSubjects,
                                  {seniorStudent(u"1"_s, u"P1"_s, {120, 130, 110, 80, none, 90, 70, none, none}),
                                   seniorStudent(u"2"_s, u"P2"_s, {110, 120, 100, 70, none, 80, none, 60, none}),
                                   seniorStudent(u"3"_s, u"H1"_s, {100, 90, 100, none, 85, none, none, 75, 88})})
              << makeSubjectsBook(dir.path(u"二班.vmb"_s), kSeniorSubjects,
                                  {seniorStudent(u"11"_s, u"P3"_s, {110, 100, 100, 90, none, 70, 80, none, none}),
                                   seniorStudent(u"12"_s, u"P4"_s, {100, 100, 100, 60, none, 60, none, none, 50}),
                                   seniorStudent(u"13"_s, u"H2"_s, {95, 95, 95, none, 70, none, 90, none, 60}),
                                   seniorStudent(u"14"_s, u"H3"_s, {90, 90, 90, none, none, none, none, none, none})});
        // H3 keeps 史生政 in the book and was absent from 历史.
        QString error;
        // Key 4 is the fourth row of the second book, H3. With marks in 语文, 数学 and 英语 alone
        // nothing tells which subjects were chosen, so the choice has to be stored.
        ASSERT_TRUE(saveChoices(books[1], {{4, u"历史+生物+政治"_s}}, &error)) << error.toStdString();
        std::unique_ptr<Db> db = Db::open(books[1], Db::Mode::ReadWrite, &error);
        // The database is a local of this function, so it is closed before a test opens the books.
        ASSERT_TRUE(db && setCellStatus(*db, 4, u"历史"_s, MarkStatus::Absent, &error)) << error.toStdString();
    }

    // Runs the whole path: load the books as one group, assign the marks, lay them out and take
    // the first table. The checks are non-fatal because a gtest ASSERT cannot be used in a
    // function that returns a value.
    AnalysisTable run(const AssignRequest& request = {}) {
        ChoiceGroup group;
        AssignOutcome outcome;
        QString error;
        EXPECT_TRUE(loadChoiceGroup(books, &group, &error)) << error.toStdString();
        EXPECT_TRUE(assignGroup(group, request, &outcome, &error)) << error.toStdString();
        return assignTables(group, outcome).value(0);
    }
};

QString column(const AnalysisTable& t, const QString& name) {
    // A heading that is not in the table gives index -1, and value() then returns an empty cell
    // for each row. Unexpected blanks in a comparison may therefore mean a changed heading.
    const int c = int(t.header.indexOf(name));
    QStringList cells;
    for (const QStringList& row : t.rows) cells << row.value(c);
    return cells.join(u'|');
}

}  // namespace

// 化学 (90, 80, 70, 60): A 100, B 85, C 70-60 -> 70, 56. 生物 (70, 90, 80): 70, 100, 85.
// 政治 (60, 75): 75 A 100, 60 C 70. 地理 (88, 60, 50): 100, 85 (B alone: T2), 70.
// 物理类: P1 360+80+100+70 = 610, P2 330+70+85+70 = 555, P3 310+90+70+85 = 555,
// P4 300+60+56+70 = 486: ranks 1, 2, 2, 4. 历史类: H1 290+85+100+100 = 575,
// H2 285+70+100+85 = 540; H3 was absent from 历史: no total, no rank.
TEST_F(YearGroupFixture, TotalsAndRanksWithinEachTrack) {
    const AnalysisTable t = run();
    // Only the leading csvColumns columns are compared here. The table goes on after them, for
    // instance with 原始总分, which is checked further down.
    EXPECT_EQ(t.header.mid(0, t.csvColumns),
              QStringList({u"学号"_s, u"姓名"_s, u"班级"_s, u"选科组合"_s, u"首选科目"_s, u"化学原始分"_s, u"化学等级"_s,
                           u"化学赋分"_s, u"生物原始分"_s, u"生物等级"_s, u"生物赋分"_s, u"政治原始分"_s, u"政治等级"_s,
                           u"政治赋分"_s, u"地理原始分"_s, u"地理等级"_s, u"地理赋分"_s, u"赋分总分"_s, u"类内名次"_s}));
    // Rows follow the order of the books and then of the students in each. The positions in the
    // joined strings below rely on this.
    EXPECT_EQ(column(t, u"姓名"_s), u"P1|P2|H1|P3|P4|H2|H3"_s);
    // H3 alone has a stored choice. The other six combinations are worked out from the subjects in
    // which the student has a mark.
    EXPECT_EQ(column(t, u"选科组合"_s), u"物化生|物化政|史政地|物化生|物化地|史生地|史生政"_s);
    // Four students of both classes share one ranking. 80 has 1 of 4 ahead, 25 %, which is B; 70
    // has 2 ahead, exactly 50 %, and since the limit itself is excluded it is already C.
    EXPECT_EQ(column(t, u"化学赋分"_s), u"100|85||70|56||"_s);
    EXPECT_EQ(column(t, u"化学等级"_s), u"A|B||C|C||"_s);
    // An assigned subject is ranked over both tracks together: H2 of 历史类 has the best 生物 mark,
    // ahead of P3 and P1 of 物理类.
    EXPECT_EQ(column(t, u"生物赋分"_s), u"70|||85||100|"_s);
    EXPECT_EQ(column(t, u"政治赋分"_s), u"|70|100||||"_s);
    EXPECT_EQ(column(t, u"地理赋分"_s), u"||100||70|85|"_s);
    EXPECT_EQ(column(t, u"赋分总分"_s), u"610|555|575|555|486|540|"_s);
    EXPECT_EQ(column(t, u"类内名次"_s), u"1|2|1|2|4|2|"_s);
    // Raw totals keep the marks as sat: P2 has 330 + 70 + 80 + 60 = 540 and P3 has 550, although
    // their assigned totals are equal.
    EXPECT_EQ(column(t, u"原始总分"_s), u"600|540|538|550|470|505|"_s);
    // Not chosen is not absent: P1 has no 政治 and keeps a total; H3 did not sit 生物, 政治.
    EXPECT_EQ(column(t, u"政治原始分"_s), u"|60|75||||"_s);
}

TEST_F(YearGroupFixture, RefusedWhenAChoiceCannotBeFound) {
    // X1 has marks in both 物理 and 历史, so the first subject cannot be told from the marks.
    appendRows(books[0], {seniorStudent(u"4"_s, u"X1"_s, {100, 100, 100, 70, 70, 60, none, none, none})});
    ChoiceGroup group;
    AssignOutcome outcome;
    QString error;
    // Loading does not judge the choices. The group loads, and the refusal comes when marks are to
    // be assigned.
    ASSERT_TRUE(loadChoiceGroup(books, &group, &error));
    EXPECT_FALSE(assignGroup(group, {}, &outcome, &error));
    EXPECT_EQ(error, u"一班.vmb 第 4 行 X1：成绩册中没有记下选科，从成绩也定不出选科组合（物理和历史都是首选科目，只能选一门）；请先录入选科。"_s);
    // A kept choice that does not fit the scheme is named as well.
    ASSERT_TRUE(saveChoices(books[0], {{4, u"物化生地"_s}}, &error));
    // The group holds what was read from the books, so it must be loaded again to see the choice
    // just stored.
    ASSERT_TRUE(loadChoiceGroup(books, &group, &error));
    EXPECT_FALSE(assignGroup(group, {}, &outcome, &error));
    // The stored choice is used before the marks are looked at: the message now speaks of its
    // three further subjects, no longer of the 物理 and 历史 marks.
    EXPECT_TRUE(error.startsWith(u"一班.vmb 第 4 行 X1：选科“物化生地”不合 3+1+2 方案：再选科目应为两门"_s)) << error.toStdString();
}

TEST_F(YearGroupFixture, CutLinesReplaceTheSchoolsOwnRange) {
    AssignRequest request;
    // 化学 of the joint exam: A 85-100, B 75-84, C 58-74, D 41-57: 90 -> 86 + 14*5/15 = 90.67 -> 91,
    // 80 -> 71 + 14*5/9 = 78.78 -> 79, 70 -> 56 + 14*12/16 = 66.5 -> 67, 60 -> 56 + 14*2/16 = 57.75 -> 58.
    request.cutLines[u"化学"_s] = {{0, {850, 1000}}, {1, {750, 840}}, {2, {580, 740}}, {3, {410, 570}}};
    // In the school's own range 90 is the best mark and gets 100. Here level A reaches up to 100,
    // so the same 90 is only a third of the way up and gets 91.
    EXPECT_EQ(column(run(request), u"化学赋分"_s), u"91|79||67|58||"_s);
}

TEST_F(YearGroupFixture, CommandWritesTheCsvAndLeavesTheBooksAlone) {
    QFile book(books[0]);
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    // The bytes are kept to prove that a run without a choice list writes nothing into the book.
    const QByteArray before = book.readAll();
    book.close();
    AssignOptions options;
    options.books = books;
    options.csv = dir.path(u"赋分.csv"_s);
    AssignRunResult result = runAssign(options, nullptr);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    QFile csv(options.csv);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).remove(u'\r').split(u'\n', Qt::SkipEmptyParts);
    // One heading line and seven students. H3 has a line too, although there is no total for that
    // student.
    ASSERT_EQ(lines.size(), 8);
    // The six empty cells are raw mark, level and assigned mark of 政治 and 地理, which P1 did not
    // choose. They are written so that the total stays in its column.
    EXPECT_EQ(lines[1], u"1,P1,一班,物化生,物理,90,A,100,70,C,70,,,,,,,610,1"_s);
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    EXPECT_EQ(book.readAll(), before);
    // Never over a book.
    options.csv = books[1];
    result = runAssign(options, nullptr);
    // The output path is now one of the input books, and writing the CSV there would replace the
    // marks it was made from.
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(u"输出文件是成绩册"_s));
}

TEST_F(YearGroupFixture, ChoiceListKeptInTheBooks) {
    const QString list = dir.path(u"选科.csv"_s);
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Row 2 matches P2 of the first book. Row 3 matches nobody.
    file.write(u"学号,姓名,选科\n2,P2,物理+化学+生物\n99,无人,史政地\n"_s.toUtf8());
    file.close();
    AssignOptions options;
    options.books = books;
    options.choices = list;
    const AssignRunResult result = runAssign(options, nullptr);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // A row without a student is reported but does not stop the run, and the rows that do match
    // are still stored.
    EXPECT_EQ(result.messages, QStringList({u"选科：1 名学生的选科已记入成绩册。"_s, u"选科表中 1 行没有对上学生：第 3 行 无人"_s}));
    // P2 now chose 生物, which the book shows empty: no 生物 mark, so no total.
    EXPECT_EQ(column(result.tables.first(), u"选科组合"_s).section(u'|', 1, 1), u"物化生"_s);
    // The stored 物化生 replaces the 物化政 that the marks suggested, and with it the earlier total of
    // 555 goes. Section 1 is the second student, P2.
    EXPECT_EQ(column(result.tables.first(), u"赋分总分"_s).section(u'|', 1, 1), QString());
}

// --choices writes the books: a book whose editing is guarded takes it only with
// --password-file, like every other command-line writer, and a refusal leaves
// every book of the group as it was.
TEST_F(YearGroupFixture, ChoiceListIntoAGuardedBookNeedsThePassword) {
    ScopedPasswordIterations fast{1000};
    ASSERT_TRUE(writeProtection(books[1], u"abc"_s, u"y"_s, u"n"_s));
    lockBook(books[1]);
    // The list has one student in each book, P2 in the open one and P4 in the guarded one. A run
    // that wrote book by book would have changed the first before it was refused at the second.
    const QString list = dir.path(u"选科.csv"_s), password = dir.path(u"password.txt"_s);
    for (const auto& [path, text] : {std::pair{list, u"学号,姓名,选科\n2,P2,物理+化学+生物\n12,P4,物理+化学+生物\n"_s},
                                     std::pair{password, u"abc\n"_s}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Reads a whole file so that books can be compared byte for byte.
    const auto bytes = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    // Taken after the protection was written, since that changes the second book itself.
    const QByteArray first = bytes(books[0]), second = bytes(books[1]);
    AssignOptions options;
    options.books = books;
    options.choices = list;
    AssignRunResult result = runAssign(options, nullptr);
    EXPECT_FALSE(result.ok);
    // The message begins with the path of the guarded book, so the user of a large group knows
    // which one needs the password.
    EXPECT_TRUE(result.error.startsWith(books[1]) && result.error.contains(u"--password-file"_s)) << result.error.toStdString();
    EXPECT_EQ(bytes(books[0]), first);
    EXPECT_EQ(bytes(books[1]), second);
    options.passwordFile = password;
    // The password file ends in a line break, which must not count as part of the password for
    // this run to succeed.
    result = runAssign(options, nullptr);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.messages.value(0), u"选科：2 名学生的选科已记入成绩册。"_s);
}

// A platform's export with 原始分, 赋分 and 等级 per subject: the raw mark goes into
// 化学; the file's 赋分 (two of them not what five students give by 3+1+2: 60 and 50
// are C 70 and 56 here, the file says 66 and 58) are counted in the summary, kept,
// and used by 等级赋分 only when asked.
TEST(FileAssigned, ThePlatformsMarksAreComparedKeptAndUsedWhenChosen) {
    TempFolder dir;
    const QString file = dir.path(u"平台导出.csv"_s), book = dir.path(u"高二.vmb"_s);
    {
        // The inner block closes the file, which flushes it to disk before the import reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // 化学 has all three columns, while 生物 has raw marks only. This lets the test see that the
        // file's marks are used subject by subject.
        out.write(u"学号,姓名,班级,语文,数学,英语,物理,化学原始分,化学赋分,化学等级,生物\n"
                  "1,A1,一班,100,100,100,80,90,100,A,70\n2,A2,一班,100,100,100,80,80,85,B,70\n"
                  "3,A3,一班,100,100,100,80,70,71,B,70\n4,A4,二班,100,100,100,80,60,66,C,70\n"
                  "5,A5,二班,100,100,100,80,50,58,C,70\n"_s.toUtf8());
    }
    import::Workbook workbook;
    import::Plan plan;
    QString error;
    ASSERT_TRUE(import::readWorkbook(file, &workbook, &error)) << error.toStdString();
    ASSERT_TRUE(import::makePlan(workbook, book, {}, &plan, &error)) << error.toStdString();
    // This adds the file's assigned marks to the finished plan. It must come after makePlan and
    // before the summary and applyPlan, which show and store them.
    keepFileAssigned(workbook, &plan);
    const QString summary = import::summaryText(plan);
    EXPECT_TRUE(summary.contains(u"文件中的赋分：化学 5 人"_s)) << summary.toStdString();
    EXPECT_TRUE(summary.contains(u"与按 3+1+2 方案在本文件学生中重算的赋分不同：化学 2 人"_s)) << summary.toStdString();
    ASSERT_TRUE(import::applyPlan(plan, &error)) << error.toStdString();
    // The subject column receives the raw marks. The assigned ones from the file are kept apart
    // from it.
    EXPECT_EQ(columnText(book, u"化学"_s), bars(u"90|80|70|60|50"));

    // Loads the book anew for each call, so that the two runs differ in the fileMarks switch
    // alone.
    auto assigned = [&](bool fileMarks, QStringList* notes = nullptr) {
        ChoiceGroup group;
        AssignOutcome outcome;
        AssignRequest request;
        request.fileMarks = fileMarks;
        EXPECT_TRUE(loadChoiceGroup({book}, &group, &error) && assignGroup(group, request, &outcome, &error))
            << error.toStdString();
        if (notes) *notes = outcome.notes;
        const AnalysisTable t = assignTables(group, outcome).value(0);
        return column(t, u"化学赋分"_s) + u' ' + column(t, u"化学等级"_s) + u' ' + column(t, u"赋分总分"_s);
    };
    // Recalculated, B covers 70 to 80 and C covers 50 to 60. Every total is 480 more than the 化学
    // mark: 300 for the three main subjects, 80 for 物理 and 100 for 生物, where all have the same raw
    // mark and so reach the top.
    EXPECT_EQ(assigned(false), u"100|85|71|70|56 A|B|B|C|C 580|565|551|550|536"_s);
    QStringList notes;
    // Just the last two marks change, to the file's 66 and 58, and their totals move with them:
    // 550 to 546 and 536 to 538.
    EXPECT_EQ(assigned(true, &notes), u"100|85|71|66|58 A|B|B|C|C 580|565|551|546|538"_s);
    EXPECT_TRUE(notes.contains(u"化学 用导入文件中的赋分：5 人；其余 0 人按本次考试重算。"_s)) << notes.join(u'\n').toStdString();

    EXPECT_FALSE(notes.join(u' ').contains(u"生物 用导入文件"_s)) << "the file gave no 生物 赋分";

    // The same columns as a subject cell over 原始分 | 赋分 | 等级 (merged, no merge record).
    const QString merged = dir.path(u"两行表头.csv"_s);
    {
        QFile out(merged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // A CSV cannot say that cells are merged: the subject is followed by empty cells, and the
        // second line says what each column holds. The reader has to carry 化学 over to the next two
        // columns.
        out.write(u"学号,姓名,化学,,,生物\n,,原始分,赋分,等级,\n1,A1,90,100,A,70\n2,A2,80,85,B,70\n"_s.toUtf8());
    }
    ASSERT_TRUE(import::readWorkbook(merged, &workbook, &error)) << error.toStdString();
    ASSERT_TRUE(import::makePlan(workbook, dir.path(u"b.vmb"_s), {}, &plan, &error)) << error.toStdString();
    keepFileAssigned(workbook, &plan);
    EXPECT_TRUE(import::summaryText(plan).contains(u"文件中的赋分：化学 2 人"_s)) << import::summaryText(plan).toStdString();
    // The joined heading 化学等级 is no subject of the book, so the summary must name it among the
    // columns left out.
    EXPECT_TRUE(plan.summary.leftOut.contains(u"化学等级（不是科目）"_s)) << plan.summary.leftOut.join(u' ').toStdString();
}

namespace {

// The fixture's exam made 新高考 in 考试设置 of its first book.
void chooseScheme(const QString& book, const QString& scheme = u"3+1+2"_s) {
    QString error;
    std::unique_ptr<Db> db = Db::open(book, Db::Mode::ReadWrite, &error);
    ASSERT_TRUE(db) << error.toStdString();
    // The settings are loaded first and saved back with one field changed, so that whatever else
    // they hold is kept.
    ExamBook exam;
    ASSERT_TRUE(ExamBook::load(*db, &exam, &error)) << error.toStdString();
    exam.settings.assignScheme = scheme;
    ASSERT_TRUE(saveExamSettings(*db, exam.settings, &error)) << error.toStdString();
}

AnalysisOutput analyse(const QStringList& books, QList<AnalysisKind> kinds, bool assigned, const QStringList& earlier = {}) {
    AnalysisRequest request;
    request.kinds = kinds;
    request.books = books;
    request.earlier = earlier;
    // The step that adds assigned marks is handed in as a hook. Without it the analyses run on the
    // raw marks, which gives the texts to compare with.
    if (assigned) request.prepareGroup = addAssignedMarks;
    AnalysisOutput output;
    QString error;
    EXPECT_TRUE(runAnalyses(request, &output, &error)) << error.toStdString();
    return output;
}

// The pointer leads into the output passed in, so the output must be a named variable that
// outlives it, as it is at each call below.
const AnalysisTable* titled(const AnalysisOutput& output, const QString& title) {
    for (const AnalysisTable& t : output.tables)
        if (t.title == title) return &t;
    ADD_FAILURE() << title.toStdString();
    // A missing table is recorded as a failure, and the empty static one lets the caller
    // dereference the result and go on.
    static const AnalysisTable none;
    return &none;
}

// A row is found by its first two cells. The marker for a missing row differs from an empty cell,
// and one check below expects exactly that marker.
QString cellOf(const AnalysisTable& t, const QString& first, const QString& second, const QString& name) {
    for (const QStringList& row : t.rows)
        if (row.value(0) == first && row.value(1) == second) return row.value(int(t.header.indexOf(name)));
    return u"(no row)"_s;
}

}  // namespace

// A year group whose exam is not 新高考 is analysed exactly as before, whatever
// the analyses are given to prepare it.
TEST_F(YearGroupFixture, AnalysesOfAnExamThatIsNotNewAreUnchanged) {
    // The earlier exam is a plain copy of the same books, enough for the analyses that need
    // something to compare with.
    const TempFolder earlierDir;
    QStringList earlier;
    for (const QString& b : books) {
        earlier << earlierDir.path(QFileInfo(b).fileName());
        ASSERT_TRUE(QFile::copy(b, earlier.last()));
    }
    for (AnalysisKind kind : {AnalysisKind::Compare, AnalysisKind::Standard, AnalysisKind::Progress, AnalysisKind::Watch,
                              AnalysisKind::Summary}) {
        // Progress and Summary alone are given the earlier books; the other kinds run without
        // them.
        const QStringList before = kind == AnalysisKind::Progress || kind == AnalysisKind::Summary ? earlier : QStringList();
        const QString classic = analyse(books, {kind}, false, before).text();
        EXPECT_EQ(analyse(books, {kind}, true, before).text(), classic) << int(kind);
        // Guards the comparison above: two equal texts would prove little if assigned marks had
        // got into both.
        EXPECT_FALSE(classic.contains(u"赋分"_s)) << int(kind);
    }
}

// 新高考: the totals are 赋分总分, ranked within 物理类 and 历史类 (the figures of
// TotalsAndRanksWithinEachTrack); an assigned subject's figures are over those who
// chose it, and a subject not chosen is no missing mark.
TEST_F(YearGroupFixture, AnalysesOfANewExamUseTheAssignedMarksAndTracks) {
    // The scheme is set in the first book and holds for the whole group. It is set before the
    // copies are made, so the earlier exam is a 新高考 one as well.
    chooseScheme(books[0]);
    const TempFolder earlierDir;
    QStringList earlier;
    for (const QString& b : books) {
        earlier << earlierDir.path(QFileInfo(b).fileName());
        ASSERT_TRUE(QFile::copy(b, earlier.last()));
    }
    const AnalysisOutput progress = analyse(books, {AnalysisKind::Progress}, true, earlier);
    const AnalysisTable& moved = *titled(progress, u"进步分析"_s);
    EXPECT_EQ(column(moved, u"赋分总分"_s), u"610.00|555.00|575.00|555.00|486.00|540.00|-"_s);
    EXPECT_EQ(column(moved, u"类内名次"_s), u"1|2|1|2|4|2|-"_s);
    // Both exams have the same marks, so each ranked student has moved by 0. H3 has no total and
    // therefore a dash instead.
    EXPECT_EQ(column(moved, u"名次变化"_s), u"0|0|0|0|0|0|-"_s);

    const AnalysisOutput out = analyse(books, {AnalysisKind::Compare, AnalysisKind::Standard, AnalysisKind::Watch}, true);
    const AnalysisTable& compare = *titled(out, u"班级对比"_s);
    EXPECT_EQ(cellOf(compare, u"一班"_s, u"化学赋分"_s, u"平均分"_s), u"92.50"_s);  // 100, 85
    EXPECT_EQ(cellOf(compare, u"二班"_s, u"化学赋分"_s, u"平均分"_s), u"63.00"_s);  // 70, 56
    EXPECT_EQ(cellOf(compare, u"一班"_s, u"政治"_s, u"实考"_s), u"2"_s);          // P2 and H1 chose it
    EXPECT_EQ(cellOf(compare, u"一班"_s, u"物理"_s, u"实考"_s), u"2"_s);
    // Within each track: the classes' subjects, then their 赋分总分.
    const AnalysisTable& physicsClasses = *titled(out, u"班级对比（物理类）"_s);
    // The table over both tracks counts two students for this subject. Here H1 drops out, because
    // rows are limited to the students of the track.
    EXPECT_EQ(cellOf(physicsClasses, u"一班"_s, u"政治"_s, u"实考"_s), u"1"_s);  // P2; H1 is 历史类
    // (610 + 555) / 2 = 582.50 for P1 and P2, and (555 + 486) / 2 = 520.50 for P3 and P4, which
    // puts the second class at rank 2.
    EXPECT_EQ(cellOf(physicsClasses, u"一班"_s, u"赋分总分"_s, u"平均分"_s), u"582.50"_s);
    EXPECT_EQ(cellOf(physicsClasses, u"二班"_s, u"赋分总分"_s, u"平均分"_s), u"520.50"_s);
    EXPECT_EQ(cellOf(physicsClasses, u"二班"_s, u"赋分总分"_s, u"平均分名次"_s), u"2"_s);
    // The other track's first subject gets no row at all, which is not the same as a row with
    // nobody in it.
    EXPECT_EQ(cellOf(physicsClasses, u"一班"_s, u"历史"_s, u"实考"_s), u"(no row)"_s);
    EXPECT_EQ(cellOf(*titled(out, u"班级对比（历史类）"_s), u"二班"_s, u"赋分总分"_s, u"实考"_s), u"1"_s);  // H3 has none

    // Every student with a 赋分总分 has a 标准分总分 (before, nobody sat every subject),
    // ranked within the track.
    const AnalysisTable& standard = *titled(out, u"标准分"_s);
    const QStringList ranks = column(standard, u"标准分名次"_s).split(u'|');
    // Rows are in the order P1, P2, H1, P3, P4, H2, H3, so these indexes pick out the tracks. The
    // ranks are sorted because only their being complete within each track is checked, not who
    // holds which.
    QStringList physics{ranks[0], ranks[1], ranks[3], ranks[4]}, history{ranks[2], ranks[5]};
    physics.sort();
    history.sort();
    EXPECT_EQ(physics, QStringList({u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    EXPECT_EQ(history, QStringList({u"1"_s, u"2"_s}));
    EXPECT_EQ(ranks[6], u"-"_s);

    // 优秀生 and 学困生 are the top and bottom 10 % of each track.
    const AnalysisTable& watch = *titled(out, u"重点学生"_s);
    QStringList best, weakest;
    for (const QStringList& row : watch.rows) {
        // The cells used are the kind in 1, name in 4, total in 5, rank in 6 and reason in 7.
        if (row[1] == u"优秀生"_s) best << row[4] + u' ' + row[5] + u' ' + row[6] + u' ' + row[7];
        // A student can be listed as weak for other reasons too, so only the rows about the bottom
        // share are collected.
        if (row[1] == u"学困生"_s && row[7].contains(u"后"_s)) weakest << row[4] + u' ' + row[7];
    }
    // Ten percent of four or of two students is less than one, yet each track still names one
    // student.
    EXPECT_EQ(best, QStringList({u"P1 610.00 1 赋分总分（物理类）前 10%"_s, u"H1 575.00 1 赋分总分（历史类）前 10%"_s}));
    EXPECT_EQ(weakest.size(), 2) << weakest.join(u'\n').toStdString();
    EXPECT_TRUE(weakest.join(u'\n').contains(u"P4"_s) && weakest.join(u'\n').contains(u"H2 赋分总分（历史类）后 10%"_s))
        << weakest.join(u'\n').toStdString();
}

// 成绩概况 and the slips of a 新高考 exam show the assigned figures beside the raw
// ones; those of any other exam are what they were.
TEST_F(YearGroupFixture, OverviewAndSlipsOfANewExam) {
    auto overview = [&]() {
        HeadlessOptions options;
        options.overview = true;
        options.books = books;
        const HeadlessResult result = runHeadlessReport(options);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return result.text;
    };
    auto slips = [&](int book, bool rank) {
        SlipOptions options;
        options.rank = rank;
        SlipSet set;
        QString error;
        EXPECT_TRUE(slipsForBook(books[book], options, &set, &error)) << error.toStdString();
        return set;
    };
    // Puts heading and rows into one text, so that a column added anywhere would show up in the
    // comparison.
    auto shown = [](const SlipSet& set) {
        QStringList lines{set.header().join(u' ')};
        for (const Slip& s : set.slips) lines << set.row(s).join(u' ');
        return lines.join(u'\n');
    };
    // Any other exam: the year group's texts and slips are the classic ones.
    QString classic;
    // Without a scheme, the text for several books must be exactly the single books' texts one
    // after the other.
    for (const QString& b : books) {
        QString one, error;
        ASSERT_TRUE(overviewReportForBook(b, &one, &error)) << error.toStdString();
        classic += one;
    }
    EXPECT_EQ(overview(), classic);
    SlipSet plain = slips(1, false);
    const QString plainText = shown(plain);
    // The call is made for an ordinary exam on purpose: it must leave the slips as they are, so
    // callers need not check the kind of exam first.
    addNewExamColumns(&plain, books[1]);
    EXPECT_EQ(shown(plain), plainText);

    chooseScheme(books[0]);
    // Produced again after the scheme was set, because the overview reads the setting from the
    // books.
    const QString text = overview();
    // Finds the first line that begins with the given words. simplified() shrinks the padding
    // between columns to single blanks, so the checks do not depend on column widths.
    auto rowOf = [&](const QString& start) {
        for (const QString& l : text.split(u"\r\n"_s))
            if (l.simplified().startsWith(start)) return l.simplified();
        return u"(none)"_s;
    };
    // 一班 化学: P1 90 -> 100, P2 80 -> 85. 物理类 of 一班: P1 610, P2 555 (ranks 1, 2).
    EXPECT_EQ(rowOf(u"化学 一班"_s), u"化学 一班 2 2 85.00 92.50 100 85"_s);
    // The two counts are those who chose the subject and those with a mark: 1 and 0. With no mark
    // there is nothing to average, hence the dashes.
    EXPECT_EQ(rowOf(u"政治 二班"_s), u"政治 二班 1 0 - - - -"_s);  // H3 chose 政治 and has no 政治 mark
    EXPECT_EQ(rowOf(u"物理类 一班"_s), u"物理类 一班 2 582.50 610 555 1"_s);
    // H2 alone makes up this class's average, highest and lowest mark. Rank 2 is behind the other
    // class, where H1 has 575.
    EXPECT_EQ(rowOf(u"历史类 二班"_s), u"历史类 二班 1 540.00 540 540 2"_s);  // H3: no total
    // Nobody in the fixture has 物生政, so the heading also lists combinations that no student chose.
    EXPECT_TRUE(rowOf(u"班级 物化生"_s).startsWith(u"班级 物化生 物化政 物化地 物生政"_s)) << rowOf(u"班级"_s).toStdString();

    NewExam exam;
    QString error;
    ASSERT_EQ(readNewExam(books, &exam, &error), NewExamRead::Assigned) << error.toStdString();
    SlipSet set = slips(1, true);
    // The last argument is the book's place in the group that was read, 1 for the second class.
    // Assigned marks and ranks come from the whole group, not from this class alone.
    addNewExamColumns(&set, exam, 1);
    EXPECT_TRUE(set.header().join(u' ').endsWith(u"化学赋分 生物赋分 政治赋分 地理赋分 赋分总分 类内名次"_s))
        << set.header().join(u' ').toStdString();
    ASSERT_EQ(set.slips.size(), 4);
    EXPECT_EQ(set.slips[0].assigned, QStringList({u"70"_s, u"85"_s, u""_s, u""_s, u"555"_s, u"2"_s}));  // P3
    // H3 gets a blank for each added column, so the row keeps the width of the heading.
    EXPECT_EQ(set.slips[3].assigned, QStringList({u""_s, u""_s, u""_s, u""_s, u""_s, u""_s}));          // H3
}

namespace {

QString keptFileMarks(const QString& book) {
    QString error;
    std::unique_ptr<Db> db = Db::open(book, Db::Mode::ReadOnly, &error);
    // A missing table and an empty one give different texts. The undo test ends with an empty one.
    if (!db || !hasTable(*db, kFileAssignedTable)) return u"(none)"_s;
    QStringList kept;
    // The fixed order makes the text independent of the order in which rows were written.
    Stmt read(*db, u"SELECT au_id, subject, mark, level FROM velmora_file_assigned ORDER BY au_id, subject"_s);
    while (read.next())
        kept << u"%1 %2 %3 %4"_s.arg(read.integer(0)).arg(read.text(1)).arg(read.integer(2)).arg(read.text(3));
    return kept.join(u'|');
}

}  // namespace

// 考试设置, a school's own scheme and an imported file's 赋分 are in the change log:
// each undo puts back what the book held before that step, from the step that made
// the table on.
TEST(NewExamChangeLog, SettingsSchemesAndFileMarksAreUndone) {
    TempFolder dir;
    const QString book = makeSubjectsBook(dir.path(u"高二.vmb"_s), kSeniorSubjects,
                                          {seniorStudent(u"1"_s, u"A1"_s, {90, 90, 90, 80, {}, 90, 70, {}, {}}),
                                           seniorStudent(u"2"_s, u"A2"_s, {80, 80, 80, 70, {}, 80, 60, {}, {}})});
    auto importFile = [&](const char16_t* rows) {
        const QString file = dir.path(u"平台导出.csv"_s);
        QFile out(file);
        // The same file is written for each import, and Truncate keeps the end of a longer earlier
        // one from staying behind. A failed ASSERT in this lambda leaves the lambda only, not the
        // test.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write((u"学号,姓名,化学原始分,化学赋分,化学等级\n"_s + QString::fromUtf16(rows)).toUtf8());
        out.close();
        import::Workbook workbook;
        import::Plan plan;
        QString error;
        ASSERT_TRUE(import::readWorkbook(file, &workbook, &error)) << error.toStdString();
        ASSERT_TRUE(import::makePlan(workbook, book, {}, &plan, &error)) << error.toStdString();
        keepFileAssigned(workbook, &plan);
        ASSERT_TRUE(import::applyPlan(plan, &error)) << error.toStdString();
    };
    importFile(u"1,A1,90,100,A\n2,A2,80,85,B\n");
    importFile(u"1,A1,90,97,A\n2,A2,80,85,B\n");
    // The second import replaced A1's 100 by 97 and did not add a second row for the same student
    // and subject.
    EXPECT_EQ(keptFileMarks(book), u"1 化学 97 A|2 化学 85 B"_s);

    QString error;
    std::unique_ptr<Db> db = Db::open(book, Db::Mode::ReadWrite, &error);
    ASSERT_TRUE(db) << error.toStdString();
    // Reads the setting from the database at each call, so it shows the state after the latest
    // undo. Inside this test it hides the helper of the same name.
    auto scheme = [&]() {
        ExamBook exam;
        EXPECT_TRUE(ExamBook::load(*db, &exam, &error)) << error.toStdString();
        return exam.settings.assignScheme;
    };
    for (const QString& name : {u"3+1+2"_s, u"3+3-11级"_s}) {
        ExamSettings settings;
        settings.assignScheme = name;
        // The operation ends with the loop body, so the two settings become two steps that are
        // undone one at a time.
        ChangeLog::Operation op(db.get(), u"考试设置"_s);
        ASSERT_TRUE(saveExamSettings(*db, settings, &error)) << error.toStdString();
    }
    QList<Scheme> own;
    ASSERT_TRUE(readOwnSchemeTable(csvRows(u"方案,选科方式,等级,人数比例%,赋分上限,赋分下限\n本校,3+1+2,A,50,100,71\n本校,3+1+2,B,50,70,30\n"),
                                   &own, &error))
        << error.toStdString();
    {
        // The braces end the operation before the first undo, so that this write is a finished
        // step by then.
        ChangeLog::Operation op(db.get(), u"考试设置"_s);
        ASSERT_TRUE(saveOwnSchemes(*db, own, &error)) << error.toStdString();
    }
    QList<Scheme> kept;
    ASSERT_TRUE(loadOwnSchemes(*db, &kept, &error) && kept.size() == 1) << error.toStdString();

    ChangeLog log(*db);
    // Five steps are now in the log: two imports, two settings and the own scheme. Undo takes them
    // from the newest back, so the checks below follow that order.
    ASSERT_TRUE(log.undo(&error)) << error.toStdString();
    ASSERT_TRUE(loadOwnSchemes(*db, &kept, &error));
    // Loading still succeeds after the undo and simply finds no scheme.
    EXPECT_TRUE(kept.isEmpty());
    ASSERT_TRUE(log.undo(&error)) << error.toStdString();
    EXPECT_EQ(scheme(), u"3+1+2"_s);
    ASSERT_TRUE(log.undo(&error)) << error.toStdString();
    // Before the first setting the book had no scheme, and the undo returns to that empty value,
    // not to some default.
    EXPECT_EQ(scheme(), QString());
    // The second file's 赋分, then the first's.
    ASSERT_TRUE(log.undo(&error)) << error.toStdString();
    // Undoing the second import brings A1's 100 back from the first, so the replaced row itself
    // must have been logged.
    EXPECT_EQ(keptFileMarks(book), u"1 化学 100 A|2 化学 85 B"_s);
    ASSERT_TRUE(log.undo(&error)) << error.toStdString();
    // The text is empty and not the marker for a missing table: the rows of the first import are
    // gone, but their table stays.
    EXPECT_EQ(keptFileMarks(book), QString());
}

// A status written over another replaces its row: the undo puts the old one back.
TEST(NewExamChangeLog, AStatusReplacedByAnotherIsUndoneToTheFirst) {
    TempFolder dir;
    const QString book = makeSubjectsBook(dir.path(u"高二.vmb"_s), kSeniorSubjects,
                                          {seniorStudent(u"1"_s, u"A1"_s, {90, 90, 90, 80, {}, 90, 70, {}, {}})});
    QString error;
    std::unique_ptr<Db> db = Db::open(book, Db::Mode::ReadWrite, &error);
    ASSERT_TRUE(db) << error.toStdString();
    for (MarkStatus status : {MarkStatus::Absent, MarkStatus::Exempt}) {
        // One operation for each status, so the first undo takes back the exemption alone.
        ChangeLog::Operation op(db.get(), u"缺考"_s);
        ASSERT_TRUE(setCellStatus(*db, 1, u"物理"_s, status, &error)) << error.toStdString();
    }
    // Loads the exam afresh each time, and an empty text means that the cell has no status.
    auto statusNow = [&]() {
        ExamBook exam;
        EXPECT_TRUE(ExamBook::load(*db, &exam, &error)) << error.toStdString();
        const auto found = exam.statuses.find(CellKey{1, u"物理"_s});
        return found == exam.statuses.end() ? QString() : statusWord(*found);
    };
    EXPECT_EQ(statusNow(), u"免考"_s);
    ChangeLog log(*db);
    ASSERT_TRUE(log.undo(&error)) << error.toStdString();
    // The second status overwrote the first in the same row. Merely deleting that row on undo
    // would leave no status here instead of 缺考.
    EXPECT_EQ(statusNow(), u"缺考"_s);
    ASSERT_TRUE(log.undo(&error)) << error.toStdString();
    EXPECT_EQ(statusNow(), QString());
}
