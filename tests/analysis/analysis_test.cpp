/*
 * Checks the year-group analyses from book to output. Small gradebooks are written into a
 * temporary folder, runAnalyses or the headless report command reads them, and the tables, CSV,
 * draft, workbook or error text are compared with figures worked out by hand. All but two of the
 * tests share one fixture, whose books are built afresh for each test, so a test may change them
 * on disk. Its run helper expects success, and its refusal helper expects failure and hands back
 * the message. A changed mark in the fixture moves expected figures in many tests at once.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "TestBooks.h"
#include "analysis/AnalysisReport.h"
#include "exam/AnalysisSettings.h"
#include "exam/ExamBook.h"
#include "exchange/TablesXlsx.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Sqlite.h"
#include "import/SheetReader.h"
#include "outputs/Slips.h"
#include "reports/HeadlessReport.h"
#include "reports/OverviewReport.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// The marks are QVariants so that a row can hold a number, -1 for absent, or {} for a cell left
// empty.
QVariantMap student(const QString& number, const QString& cls, const QString& name, const QVariant& chinese,
                    const QVariant& maths) {
    QVariantMap row{{u"班级"_s, cls}, {u"姓名"_s, name}, {u"语文"_s, chinese}, {u"数学"_s, maths}};
    // A student without a number gets no 学号 entry at all, rather than an empty one.
    if (!number.isEmpty()) row.insert(u"学号"_s, number);
    return row;
}

const QStringList kSubjects{u"语文"_s, u"数学"_s};

// A year group of three classes, one book each, the third a class of one; and
// the same year group at the exam before. 张二 is absent from 数学 (-1), 王一 left
// it empty; 张三 missed the earlier exam and 张四 has left; 李二 had no number then.
struct YearGroupFixture : ::testing::Test {
    TempFolder dir;
    // Both lists hold the paths in class order, and the tests rely on it: now[0] is 一班, now[1] 二班
    // and now[2] 三班.
    QStringList now, before;

    void SetUp() override {
        // The marks keep hand calculation short: 语文 adds up to 400 over six students, 数学 to 270
        // over the four who sat it.
        now << makeSubjectsBook(dir.path(u"一班.vmb"_s), kSubjects,
                                {student(u"1"_s, u"一班"_s, u"张一"_s, 90, 80), student(u"2"_s, u"一班"_s, u"张二"_s, 60, -1),
                                 student(u"3"_s, u"一班"_s, u"张三"_s, 30, 50)})
            << makeSubjectsBook(dir.path(u"二班.vmb"_s), kSubjects,
                                {student(u"11"_s, u"二班"_s, u"李一"_s, 90, 100), student(u"12"_s, u"二班"_s, u"李二"_s, 70, 40)})
            << makeSubjectsBook(dir.path(u"三班.vmb"_s), kSubjects, {student(u"21"_s, u"三班"_s, u"王一"_s, 60, {})});
        before << makeSubjectsBook(dir.path(u"一班期中.vmb"_s), kSubjects,
                                   {student(u"1"_s, u"一班"_s, u"张一"_s, 80, 80), student(u"2"_s, u"一班"_s, u"张二"_s, 50, 50),
                                    student(u"4"_s, u"一班"_s, u"张四"_s, 70, 70)})
               << makeSubjectsBook(dir.path(u"二班期中.vmb"_s), kSubjects,
                                   {student(u"11"_s, u"二班"_s, u"李一"_s, 90, 90), student({}, u"二班"_s, u"李二"_s, 60, 60)})
               << makeSubjectsBook(dir.path(u"三班期中.vmb"_s), kSubjects, {student(u"21"_s, u"三班"_s, u"王一"_s, 60, 60)});
    }

    // An empty books list stands for the current exam's three books. The helper returns a value,
    // so it can only use EXPECT: after a failed run the caller goes on with whatever out holds.
    AnalysisOutput run(QList<AnalysisKind> kinds, QStringList books = {}, QStringList earlier = {}) {
        AnalysisRequest r{kinds, books.isEmpty() ? now : books, earlier, {}};
        AnalysisOutput out;
        QString error;
        EXPECT_TRUE(runAnalyses(r, &out, &error)) << error.toStdString();
        return out;
    }
    QString refusal(QList<AnalysisKind> kinds, QStringList books, QStringList earlier = {}) {
        AnalysisOutput out;
        QString error;
        // The output is dropped, since the callers compare only the message.
        EXPECT_FALSE(runAnalyses({kinds, books, earlier, {}}, &out, &error));
        return error;
    }
};

TEST_F(YearGroupFixture, ClassComparisonFiguresAndCsv) {
    const AnalysisOutput out = run({AnalysisKind::Compare});
    // 语文 year average 400/6; 一班 60 is 10 % under it. 综合分 of 一班:
    // 100 × (0.3 × 1/3 + 0.3 × 2/3 + 0.2 × (1 − 1/3) + 0.2 × 0.60) = 55.33.
    // 三班 sat no 数学: nothing to rank, nothing divided.
    EXPECT_EQ(QString::fromUtf8(tableCsv(out.tables[0])),
              u"班级,科目,实考,平均分,平均分名次,超均率,优秀率,及格率,低分率,综合分,综合名次\r\n"
              "一班,语文,3,60.00,2,-10.00,33.33,66.67,33.33,55.33,3\r\n"
              "二班,语文,2,80.00,1,20.00,50.00,100.00,0.00,81.00,1\r\n"
              "三班,语文,1,60.00,2,-10.00,0.00,100.00,0.00,62.00,2\r\n"
              "一班,数学,2,65.00,2,-3.70,0.00,50.00,0.00,48.00,2\r\n"
              "二班,数学,2,70.00,1,3.70,50.00,50.00,0.00,64.00,1\r\n"
              "三班,数学,0,-,-,-,-,-,-,-,-\r\n"_s);
}

// A writer killed in the middle of a write leaves the book half written and its
// journal beside it; an analysis opens the book as the window does, so the journal is
// rolled back and the book is read as it was before the write.
TEST_F(YearGroupFixture, ABookAKilledWriterLeftIsRolledBackAndRead) {
    // A copy of 一班 taken while a write was half done: the file and its journal.
    auto crashedCopy = [&](const QString& name) {
        // Each call makes a separate crashed book, because the first reader to open one rolls it
        // back and removes its journal.
        const QString crashed = dir.path(name);
        QString error;
        auto db = Db::open(now[0], Db::Mode::ReadWrite, &error);
        EXPECT_TRUE(db) << error.toStdString();
        // A small cache spills the changed pages into the file before the commit.
        EXPECT_TRUE(db->exec(u"PRAGMA cache_size = 2; BEGIN; UPDATE 地址薄 SET 语文 = 0; "
                             "CREATE TABLE filler (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                             "FROM n WHERE i < 300) INSERT INTO filler SELECT randomblob(2000) FROM n;"_s,
                             &error))
            << error.toStdString();
        // Without a journal on disk at this moment the copies would show no crash, and the test
        // would prove nothing.
        EXPECT_TRUE(QFile::exists(now[0] + u"-journal"_s));
        EXPECT_TRUE(QFile::copy(now[0], crashed));
        // SQLite looks for a journal under the book's own name plus "-journal", so the copy must
        // be renamed along with its book.
        EXPECT_TRUE(QFile::copy(now[0] + u"-journal"_s, crashed + u"-journal"_s));
        // Undoing the write restores now[0], which the later calls copy again.
        db->exec(u"ROLLBACK"_s);
        return crashed;
    };
    const QString analysed = crashedCopy(u"一班断电.vmb"_s);
    const AnalysisOutput out = run({AnalysisKind::Compare}, {analysed, now[1], now[2]});
    ASSERT_FALSE(out.tables.isEmpty());
    // The unfinished write had set every 语文 mark to 0. An average of 60.00 therefore shows that
    // the old marks came back.
    EXPECT_EQ(out.tables[0].rows[0].mid(0, 4), (QStringList{u"一班"_s, u"语文"_s, u"3"_s, u"60.00"_s}))
        << out.tables[0].rows[0].join(u',').toStdString();
    // A journal that is gone shows that the rollback was carried out on the file, not just skipped
    // over.
    EXPECT_FALSE(QFile::exists(analysed + u"-journal"_s));

    QString text, error;
    // The overview and the slips open books by their own entry points, so each is given its own
    // crashed copy.
    EXPECT_TRUE(overviewReportForBook(crashedCopy(u"概况.vmb"_s), &text, &error)) << error.toStdString();
    SlipSet slips;
    EXPECT_TRUE(slipsForBook(crashedCopy(u"成绩条.vmb"_s), {}, &slips, &error)) << error.toStdString();
    EXPECT_EQ(slips.slips.size(), 3);
}

TEST_F(YearGroupFixture, ThresholdsComeFromEachBooksSettings) {
    // 一班 marks out of 150 with its own lines: 90 of 150 is exactly 及格 (60 %), not 优秀;
    // 60 sits on the 低分 line (40 %), 30 under it.
    {
        QString error;
        // The connection lives only in this block, so the book is closed again before the analysis
        // opens it.
        auto db = Db::open(now[0], Db::Mode::ReadWrite, &error);
        ExamSettings s;
        s.fullMarks.insert(u"语文"_s, 150);
        ASSERT_TRUE(saveExamSettings(*db, s, &error)) << error.toStdString();
    }
    const QStringList row = run({AnalysisKind::Compare}).tables[0].rows[0];
    // These are 优秀率, 及格率 and 低分率. With full marks of 100 the same marks give 33.33, 66.67 and
    // 33.33, so the first two show that the book's own setting was used.
    EXPECT_EQ(row.mid(6, 3), (QStringList{u"0.00"_s, u"33.33"_s, u"33.33"_s}));
}

TEST_F(YearGroupFixture, StatusesFollowTheBookRuleAndHalfMarksCountExactly) {
    // 张一's 语文 becomes 89.5 in a half-mark book, 张三's 语文 作弊: sat with 0 or not
    // sat, as the book's 考试设置 says (and as 成绩概况 counts it), and the notes say which.
    const struct {
        // Counted as sat, 作弊 adds a 0: (89.5 + 60 + 0) / 3 = 49.83. Not counted, it leaves (89.5 +
        // 60) / 2 = 74.75. Had 89.5 been rounded to 90, the averages would be 50.00 and 75.00.
        bool voidedSat;
        QStringList row;
        QString rule;
    } cases[] = {
        {true, {u"一班"_s, u"语文"_s, u"3"_s, u"49.83"_s}, u"作弊按本册考试设置计为实考，记 0 分"_s},
        {false, {u"一班"_s, u"语文"_s, u"2"_s, u"74.75"_s}, u"作弊按本册考试设置按缺考统计"_s},
    };
    // Both rounds work on the same book and write the same two marks again, so only the 作弊 rule
    // differs between them.
    for (const auto& c : cases) {
        {
            // The record set stays in this block so that the book is released before run reads it.
            RecordSet rs;
            QString error;
            ASSERT_TRUE(rs.bind(now[0], &error)) << error.toStdString();
            ExamSettings s;
            s.halfMarks = true;
            s.voidedCountsAsSat = c.voidedSat;
            ASSERT_TRUE(saveExamSettings(*rs.db(), s, &error)) << error.toStdString();
            // The rules are loaded after saving, so that writeMarkCell works with half marks
            // switched on.
            ExamBook book;
            ASSERT_TRUE(ExamBook::load(*rs.db(), &book, &error));
            // Records 0 and 2 are 张一 and 张三, in the order SetUp wrote them.
            ASSERT_TRUE(writeMarkCell(rs, book, 0, rs.fieldIndex(u"语文"_s), u"89.5"_s, &error)) << error.toStdString();
            ASSERT_TRUE(writeMarkCell(rs, book, 2, rs.fieldIndex(u"语文"_s), u"作弊"_s, &error)) << error.toStdString();
        }
        const AnalysisTable t = run({AnalysisKind::Compare}).tables[0];
        EXPECT_EQ(t.rows[0].mid(0, 4), c.row) << c.voidedSat;
        EXPECT_TRUE(t.notes.join(u"\n"_s).contains(c.rule)) << t.notes.join(u"\n"_s).toStdString();
    }
}

TEST_F(YearGroupFixture, StandardScoresWithTiesAndStrongSubjects) {
    const AnalysisTable t = run({AnalysisKind::Standard}).tables[0];
    EXPECT_EQ(t.header, (QStringList{u"学号"_s, u"姓名"_s, u"班级"_s, u"语文T"_s, u"数学T"_s, u"标准分总分"_s,
                                     u"标准分名次"_s, u"优势学科"_s, u"劣势学科"_s}));
    // 语文: mean 66.67, sd 20.548; 数学: mean 67.5, sd 23.848 (n in the denominator).
    // 张一 and 李一 tie on 语文; 张三's 数学 T is 5.25 above his own mean T.
    const QList<QStringList> expected{
        {u"1"_s, u"张一"_s, u"一班"_s, u"61.36"_s, u"55.24"_s, u"116.60"_s, u"2"_s, {}, {}},
        {u"2"_s, u"张二"_s, u"一班"_s, u"46.76"_s, u"-"_s, u"-"_s, u"-"_s, {}, {}},
        {u"3"_s, u"张三"_s, u"一班"_s, u"32.16"_s, u"42.66"_s, u"74.82"_s, u"4"_s, u"数学"_s, u"语文"_s},
        {u"11"_s, u"李一"_s, u"二班"_s, u"61.36"_s, u"63.63"_s, u"124.98"_s, u"1"_s, {}, {}},
        {u"12"_s, u"李二"_s, u"二班"_s, u"51.62"_s, u"38.47"_s, u"90.09"_s, u"3"_s, u"语文"_s, u"数学"_s},
        {u"21"_s, u"王一"_s, u"三班"_s, u"46.76"_s, u"-"_s, u"-"_s, u"-"_s, {}, {}},
    };
    EXPECT_EQ(t.rows, expected);
    // The CSV ends with 标准分名次; the columns 优势学科 and 劣势学科 appear only in the table.
    EXPECT_TRUE(tableCsv(t).startsWith(u"学号,姓名,班级,语文T,数学T,标准分总分,标准分名次\r\n1,张一,一班,61.36,55.24,116.60,2\r\n"_s.toUtf8()));
}

TEST_F(YearGroupFixture, ClassOfOneHasNoStandardScore) {
    const AnalysisTable t = run({AnalysisKind::Standard}, {now[2]}).tables[0];
    // The four cells are both T scores, the total and its rank. 王一's single 语文 mark has a
    // deviation of 0, which cannot be divided by, and nobody sat 数学.
    EXPECT_EQ(t.rows[0].mid(3, 4), (QStringList{u"-"_s, u"-"_s, u"-"_s, u"-"_s}));
    EXPECT_TRUE(t.notes.join(u"\n"_s).contains(u"语文：全年级成绩相同（标准差为 0），T 分无定义"_s)) << t.notes.join(u"\n"_s).toStdString();
    EXPECT_TRUE(t.notes.join(u"\n"_s).contains(u"数学：无人实考"_s));
}

TEST_F(YearGroupFixture, ProgressMatchesByNumberThenNameAndListsTheRest) {
    const AnalysisOutput out = run({AnalysisKind::Progress}, now, before);
    const AnalysisTable& all = out.tables[0];
    // 总分 ranks now: 李一 190, 张一 170, 李二 110, 张三 80; before: 李一 180, 张一 160,
    // 张四 140, 李二 and 王一 120 (tied 4th), 张二 100. One place is 5 % of four, rounded up.
    const QList<QStringList> expected{
        {u"一班"_s, u"1"_s, u"张一"_s, u"170.00"_s, u"160.00"_s, u"+10.00"_s, u"2"_s, u"2"_s, u"0"_s},
        {u"一班"_s, u"2"_s, u"张二"_s, u"-"_s, u"100.00"_s, u"-"_s, u"-"_s, u"6"_s, u"-"_s},
        {u"二班"_s, u"11"_s, u"李一"_s, u"190.00"_s, u"180.00"_s, u"+10.00"_s, u"1"_s, u"1"_s, u"0"_s},
        {u"二班"_s, u"12"_s, u"李二"_s, u"110.00"_s, u"120.00"_s, u"-10.00"_s, u"3"_s, u"4"_s, u"+1"_s},
        {u"三班"_s, u"21"_s, u"王一"_s, u"-"_s, u"120.00"_s, u"-"_s, u"-"_s, u"4"_s, u"-"_s},
    };
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(all.rows.size(), expected.size());
    // Only the first nine columns are compared here; the verdict in the last one is checked below.
    for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(all.rows[i].mid(0, 9), expected[i]) << i;
    // The needed change is 5 % of four ranked students, 0.2, rounded up to one place, so moving
    // from 4th to 3rd already counts.
    EXPECT_EQ(all.rows[3].last(), u"进步"_s);
    // 张一 kept his place, so his verdict is empty even though his total rose by 10.
    EXPECT_EQ(all.rows[0].last(), QString());
    const QString notes = all.notes.join(u"\n"_s);
    EXPECT_TRUE(notes.contains(u"本次有、上次找不到的学生：一班 3 张三"_s)) << notes.toStdString();
    EXPECT_TRUE(notes.contains(u"上次有、本次找不到的学生：一班 4 张四"_s)) << notes.toStdString();

    // The second table lists only students with a verdict, here 李二 alone.
    EXPECT_EQ(out.tables[1].rows, (QList<QStringList>{{u"二班"_s, u"进步"_s, u"1"_s, u"12"_s, u"李二"_s, u"+1"_s}}));
    // 张二 rose over the 语文 line (50 → 60); 李二 fell under the 数学 line (60 → 40).
    QList<QStringList> crossed;
    // Columns 2 and 3 count the students who rose over the pass line and who fell under it. Rows
    // with two zeros are left out, so only real crossings are compared.
    for (const QStringList& r : out.tables[2].rows)
        if (r[2] != u"0"_s || r[3] != u"0"_s) crossed << r;
    EXPECT_EQ(crossed, (QList<QStringList>{{u"一班"_s, u"语文"_s, u"1"_s, u"0"_s}, {u"二班"_s, u"数学"_s, u"0"_s, u"1"_s}}));
}

TEST_F(YearGroupFixture, WatchListsCountPerClassFirstThenListEachSubjectsStudents) {
    const AnalysisOutput out = run({AnalysisKind::Watch});
    ASSERT_EQ(out.tables.size(), 2);
    // Lines 85/60/40 of 100, margin 5 marks, per subject: 张一's 数学 80 is near 优秀;
    // 李二's total near the sum of the lines no longer makes a 临界生.
    const AnalysisTable& counts = out.tables[0];
    EXPECT_EQ(counts.header, (QStringList{u"类别"_s, u"一班"_s, u"二班"_s, u"三班"_s, u"全年级"_s}));
    // 80 is exactly 5 under the 优秀 line of 85, so the margin includes its end. The 语文 marks of 90
    // lie 5 above that line and are not counted.
    EXPECT_EQ(counts.rows, (QList<QStringList>{{u"临界生（人）"_s, u"1"_s, u"0"_s, u"0"_s, u"1"_s},
                                               {u"  其中 语文"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s},
                                               {u"  其中 数学"_s, u"1"_s, u"0"_s, u"0"_s, u"1"_s},
                                               {u"学困生"_s, u"1"_s, u"0"_s, u"0"_s, u"1"_s},
                                               {u"优秀生"_s, u"0"_s, u"1"_s, u"0"_s, u"1"_s}}));
    // 10 % of four ranked students is less than one, yet one student is named at each end: 李一 at
    // the top and 张三 at the bottom. 张三 also shows both failed subjects among his reasons.
    const QList<QStringList> expected{
        {u"一班"_s, u"临界生"_s, u"数学"_s, u"1"_s, u"张一"_s, u"170.00"_s, u"2"_s, u"80 分，距优秀线 85 差 5"_s},
        {u"一班"_s, u"学困生"_s, u"-"_s, u"3"_s, u"张三"_s, u"80.00"_s, u"4"_s, u"不及格：语文、数学；总分后 10%"_s},
        {u"二班"_s, u"优秀生"_s, u"-"_s, u"11"_s, u"李一"_s, u"190.00"_s, u"1"_s, u"总分前 10%"_s},
    };
    EXPECT_EQ(out.tables[1].rows, expected);
    // The list of students is marked as the main table, not the counts before it.
    EXPECT_EQ(out.mainTables, QList<int>{1});

    // One class: its rows and its numbers; the year group's ranks stay.
    AnalysisRequest r{{AnalysisKind::Watch}, now, {}, {}};
    r.watchClass = u"二班"_s;
    AnalysisOutput one;
    QString error;
    ASSERT_TRUE(runAnalyses(r, &one, &error)) << error.toStdString();
    // With one class chosen, the 全年级 column goes as well as the other classes.
    EXPECT_EQ(one.tables[0].header, (QStringList{u"类别"_s, u"二班"_s}));
    EXPECT_EQ(one.tables[1].rows, QList<QStringList>{expected[2]});
    r.watchClass = u"九班"_s;
    EXPECT_FALSE(runAnalyses(r, &one, &error));
    // The refusal names the classes that do exist, so that a mistyped one can be corrected.
    EXPECT_EQ(error, u"这些成绩册中没有班级“九班”（有：一班、二班、三班）"_s);
}

TEST_F(YearGroupFixture, AnEarlierExamMayBeASpreadsheetOfNumbersNamesAndMarks) {
    // The earlier exam of the fixture as a platform hands it out, 李二 without a number.
    const QString sheet = dir.path(u"期中.csv"_s);
    {
        // The file object ends with its block, which closes the file and puts its content on disk
        // before it is read.
        QFile f(sheet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(u"学号,班级,姓名,语文,数学\r\n1,一班,张一,80,80\r\n2,一班,张二,50,50\r\n4,一班,张四,70,70\r\n"
                "11,二班,李一,90,90\r\n,二班,李二,60,60\r\n21,三班,王一,60,60\r\n"_s.toUtf8());
    }
    // Runs the command as a user would, arguments first and then the report. Either step can fail;
    // both then give an empty text with the reason in error.
    const auto progress = [&](const QStringList& args, QString* error) {
        HeadlessOptions o;
        if (!parseHeadlessArguments(args, &o, error)) return QString();
        const HeadlessResult result = runHeadlessReport(o);
        *error = result.error;
        return result.ok ? result.text : QString();
    };
    QString error;
    // The earlier exam follows its option, and the current books come last without one.
    const QString fromSheet = progress(QStringList{u"--progress"_s, sheet} + now, &error);
    ASSERT_FALSE(fromSheet.isEmpty()) << error.toStdString();
    QStringList books{u"--progress"_s};
    // Each earlier book needs its own --progress. The loop puts the option after each book for the
    // next one, and the last, left without a book, is removed afterwards.
    for (const QString& b : before) books << b << u"--progress"_s;
    books.removeLast();
    const QString fromBooks = progress(books + now, &error);
    ASSERT_FALSE(fromBooks.isEmpty()) << error.toStdString();
    // The same figures, whatever the earlier exam came in.
    const auto figures = [](const QString& text) { return text.left(text.indexOf(u"说明"_s)); };
    EXPECT_EQ(figures(fromSheet), figures(fromBooks));

    struct Case {
        QStringList args;
        const char16_t* why;
    } refused[] = {
        {{u"--progress"_s, sheet, u"--progress"_s, before[0], now[0]}, u"--progress takes the earlier exam's books, or one spreadsheet"},
        {{u"--watch-class"_s, u"一班"_s, u"--compare"_s, now[0]}, u"--watch-class needs a class and goes with --watch"},
    };
    for (const Case& c : refused) {
        HeadlessOptions o;
        EXPECT_FALSE(parseHeadlessArguments(c.args, &o, &error));
        EXPECT_EQ(error, QString::fromUtf16(c.why));
    }
    // A mark cell that is neither a mark nor a status is named, not counted as absent.
    {
        // WriteOnly empties the existing file first, so this one bad row replaces the earlier
        // content.
        QFile f(sheet);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(u"学号,班级,姓名,语文,数学\r\n1,一班,张一,80,八十\r\n"_s.toUtf8());
    }
    EXPECT_TRUE(progress(QStringList{u"--progress"_s, sheet} + now, &error).isEmpty());
    // The heading counts as row 1, so the first student is in row 2.
    EXPECT_EQ(error, u"期中.csv：“期中”第 2 行“数学”列的“八十”既不是成绩，也不是考试状态"_s);
}

TEST_F(YearGroupFixture, DraftQuotesOnlyTableFigures) {
    const AnalysisOutput out = run({AnalysisKind::Summary}, now, before);
    // 一班 and 三班 share the lowest average, so the sentence must name both.
    EXPECT_TRUE(out.draft.contains(u"语文：平均分最高的是二班（80.00），最低的是一班、三班（60.00）"_s)) << out.draft.toStdString();
    // 李二 fell from 60 to 40 in 数学, and nobody rose over the line there.
    EXPECT_TRUE(out.draft.contains(u"跨越及格线：数学 0 人升至及格、1 人降至不及格"_s)) << out.draft.toStdString();
    // Every number in the draft is a cell of a table printed with it.
    QStringList cells;
    for (const AnalysisTable& t : out.tables)
        for (const QStringList& r : t.rows) cells << r;
    static const QRegularExpression number(u"-?\\d+(\\.\\d+)?"_s);
    for (auto it = number.globalMatch(out.draft); it.hasNext();) {
        const QString n = it.next().captured();
        if (n == u"1"_s) continue;  // 综合名次第 1
        // The comparison is by text, so a figure must also be written as in the table: 80.0 would
        // not match 80.00.
        EXPECT_TRUE(cells.contains(n)) << n.toStdString();
    }
}

TEST_F(YearGroupFixture, BadInputEndsWithAClearMessage) {
    // Subjects not in every book are named and left out.
    const QString extra = makeSubjectsBook(dir.path(u"四班.vmb"_s), {u"语文"_s, u"物理"_s},
                                           {QVariantMap{{u"班级"_s, u"四班"_s}, {u"语文"_s, 50}, {u"物理"_s, 70}}});
    const AnalysisTable t = run({AnalysisKind::Compare}, {now[0], extra}).tables[0];
    // One shared subject in two books makes two rows.
    EXPECT_EQ(t.rows.size(), 2);
    // Each subject left out is followed by the book that has it.
    EXPECT_TRUE(t.notes.join(u"\n"_s).contains(u"数学（一班.vmb）、物理（四班.vmb）"_s)) << t.notes.join(u"\n"_s).toStdString();

    const QString single = dir.path(u"单科.vmb"_s);
    makeSingleBook(single, {QVariantMap{{u"期末"_s, 80}}});
    EXPECT_TRUE(refusal({AnalysisKind::Compare}, {now[0], single}).startsWith(u"这些成绩册没有共同的科目"_s));
    // The same path twice is refused, since its students would otherwise count double.
    EXPECT_EQ(refusal({AnalysisKind::Compare}, {now[0], now[0]}), now[0] + u": 同一成绩册给了两次"_s);
    EXPECT_TRUE(refusal({AnalysisKind::Compare}, {dir.path(u"没有.vmb"_s)}).contains(u"没有.vmb"_s));
    QFile junk(dir.path(u"坏.vmb"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a book");
    // Closing writes the bytes out, so the analysis meets a file that exists but is no database.
    junk.close();
    EXPECT_TRUE(refusal({AnalysisKind::Compare}, {junk.fileName()}).startsWith(junk.fileName()));
    // 语文 is common to both exams here, so the refusal comes from the students and not from the
    // subjects.
    EXPECT_TRUE(refusal({AnalysisKind::Progress}, now, {extra})
                    .startsWith(u"上次考试的成绩册与本次没有共同的学生"_s));
    EXPECT_EQ(refusal({AnalysisKind::Progress}, now), u"进步分析需要上次考试的成绩册"_s);
    // This book has its subjects but no rows, a case apart from a file that cannot be read.
    const QString empty = makeSubjectsBook(dir.path(u"空.vmb"_s), kSubjects);
    EXPECT_EQ(refusal({AnalysisKind::Watch}, {empty}), u"成绩册中没有学生，无法分析："_s + empty);
}

TEST_F(YearGroupFixture, ReportCommandWritesTheCsv) {
    HeadlessOptions o;
    QString error;
    const QString csv = dir.path(u"对比.csv"_s);
    ASSERT_TRUE(parseHeadlessArguments(QStringList{u"--compare"_s, u"--csv"_s, csv} + now, &o, &error)) << error.toStdString();
    const HeadlessResult result = runHeadlessReport(o);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file must equal the CSV of a direct run byte for byte, so the command adds nothing of
    // its own.
    EXPECT_EQ(f.readAll(), tableCsv(run({AnalysisKind::Compare}).tables[0]));
    EXPECT_TRUE(result.text.startsWith(u"班级对比\r\n"_s));

    // Each case breaks one rule of the options and must fail while the arguments are parsed,
    // before any report is run.
    struct Case {
        QStringList args;
        const char16_t* why;
    } cases[] = {
        {{u"--compare"_s, u"--standard"_s, u"--csv"_s, csv, now[0]}, u"--csv goes with exactly one analysis"},
        {{u"--progress"_s, QString(), now[0]}, u"--progress needs the earlier book"},
        {{u"--compare"_s, u"--weights"_s, u"1,2"_s, now[0]}, u"--weights needs four numbers E,P,L,A, none below 0"},
        {{u"--watch"_s, u"--margin"_s, u"120"_s, now[0]}, u"--margin needs a percentage from 0 to 100"},
        {{u"--compare"_s, u"--class"_s, now[0]}, u"an analysis goes without --overview, --column and --class"},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh options, so nothing from a refused line carries over to the
        // next.
        HeadlessOptions bad;
        EXPECT_FALSE(parseHeadlessArguments(c.args, &bad, &error)) << c.args.join(u' ').toStdString();
        EXPECT_EQ(error, QString::fromUtf16(c.why));
    }
}

}  // namespace

namespace {

// What the workbook holds, read back by the program's own spreadsheet reader.
velmora::import::Workbook readBack(const QString& path) {
    velmora::import::Workbook book;
    QString error;
    // This helper returns a value, so a failed read is reported without stopping the test.
    EXPECT_TRUE(velmora::import::readWorkbook(path, &book, &error)) << error.toStdString();
    return book;
}

// Cells equal as the table shows them: figures by value (85.50 reads back as 85.5).
void expectSameCells(const QStringList& shown, const QStringList& read) {
    // ASSERT leaves only this helper, not the test that called it, but it keeps the loop inside
    // both lists.
    ASSERT_EQ(shown.size(), read.size()) << shown.join(u',').toStdString();
    for (int i = 0; i < shown.size(); ++i) {
        bool a = false, b = false;
        const double x = shown[i].toDouble(&a), y = read[i].toDouble(&b);
        // Values are compared as numbers only when both sides parse. A "-" or a name falls through
        // to the text comparison.
        if (a && b) {
            EXPECT_DOUBLE_EQ(x, y) << shown[i].toStdString();
        } else {
            EXPECT_EQ(shown[i], read[i]);
        }
    }
}

}  // namespace

TEST_F(YearGroupFixture, EveryTableAndTheDraftSavedAsXlsx) {
    const AnalysisOutput out = run({AnalysisKind::Standard, AnalysisKind::Summary});
    const QString path = dir.path(u"分析.xlsx"_s);
    QString error;
    ASSERT_TRUE(writeTablesXlsx(path, out.tables, out.draft, &error)) << error.toStdString();
    const auto book = readBack(path);
    // The workbook has one sheet per table and one more for the draft.
    ASSERT_EQ(book.sheets.size(), out.tables.size() + 1);
    for (int t = 0; t < out.tables.size(); ++t) {
        const AnalysisTable& table = out.tables[t];
        const auto& sheet = book.sheets[t];
        // The title is cut to 28 characters, within the 31 that Excel allows for a sheet name.
        EXPECT_EQ(sheet.name, table.title.left(28));
        EXPECT_EQ(sheet.rows.value(0), table.header);
        for (int r = 0; r < table.rows.size(); ++r) {
            // Empty cells at the end, such as a missing 优势学科, are dropped before comparing,
            // because the rows read back end at their last filled cell.
            QStringList shown = table.rows[r];
            while (!shown.isEmpty() && shown.last().isEmpty()) shown.removeLast();
            expectSameCells(shown, sheet.rows.value(r + 1));
        }
        if (!table.notes.isEmpty()) {
            // The notes follow after one empty row: with three students the heading is row 0, the
            // students are rows 1 to 3, row 4 is empty and the first note is in row 5.
            EXPECT_EQ(sheet.rows.value(table.rows.size() + 2).value(0), table.notes.first());
        }
    }
    EXPECT_EQ(book.sheets.last().name, u"质量分析"_s);
    // The draft is split at its line ends, and its first line becomes the first row.
    EXPECT_EQ(book.sheets.last().rows.value(0).value(0), out.draft.split(u"\r\n"_s).first());
    // 学号 stays text: a number would lose a leading zero.
    AnalysisTable numbers{u"名单"_s, {u"学号"_s, u"总分"_s}, {{u"03010"_s, u"+12"_s}}, {}, 0};
    ASSERT_TRUE(writeTablesXlsx(path, {numbers}, {}, &error)) << "an existing file is replaced";
    // "+12" comes back as "12" because it was stored as a number, while "03010" keeps its zero.
    EXPECT_EQ(readBack(path).sheets[0].rows.value(1), (QStringList{u"03010"_s, u"12"_s}));
}

TEST_F(YearGroupFixture, ReportCommandTakesTheBooksSettingsAndItsOptionsOverrideThem) {
    AnalysisSettings mine;
    // Four equal weights differ from the 0.3, 0.3, 0.2 and 0.2 used without settings, so the
    // report's formula shows where its weights came from.
    mine.weightExcellent = mine.weightPass = mine.weightLow = mine.weightAverage = 0.25;
    {
        QString error;
        auto db = Db::open(now[0], Db::Mode::ReadWrite, &error);
        // The && keeps a failed open from being dereferenced. Only the first of the three books
        // receives these settings.
        ASSERT_TRUE(db && saveAnalysisSettings(*db, mine, &error)) << error.toStdString();
    }
    auto report = [&](const QStringList& options) {
        HeadlessOptions o;
        QString error;
        EXPECT_TRUE(parseHeadlessArguments(options + now, &o, &error)) << error.toStdString();
        const HeadlessResult result = runHeadlessReport(o);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return result.text;
    };
    EXPECT_TRUE(report({u"--compare"_s}).contains(u"综合分 = (0.25 × 优秀率 + 0.25 × 及格率"_s));
    // The options win over the 0.25 still stored in the book.
    EXPECT_TRUE(report({u"--compare"_s, u"--weights"_s, u"0.3,0.3,0.2,0.2"_s}).contains(u"综合分 = (0.3 × 优秀率"_s));

    const QString xlsx = dir.path(u"对比.xlsx"_s);
    report({u"--compare"_s, u"--xlsx"_s, xlsx});
    // Reading the first heading back is enough to show that the option wrote a real workbook.
    EXPECT_EQ(readBack(xlsx).sheets.value(0).rows.value(0).value(0), u"班级"_s);
    HeadlessOptions o;
    QString error;
    EXPECT_FALSE(parseHeadlessArguments({u"--class"_s, u"--xlsx"_s, xlsx, now[0]}, &o, &error));
    EXPECT_EQ(error, u"--xlsx goes with an analysis"_s);
    // Parsing accepts an output path that is also an input book; the refusal comes when the report
    // runs, so both steps are checked.
    ASSERT_TRUE(parseHeadlessArguments({u"--compare"_s, u"--xlsx"_s, now[0], now[0]}, &o, &error));
    EXPECT_FALSE(runHeadlessReport(o).ok) << "a book is never written over";
}

// A single-subject book ends its term with 平均 and 总平: they are what its classes
// are compared by, computed or not, beside the marks typed.
TEST(SingleSubjectYearGroup, ClassesAreComparedByTheirAveragesToo) {
    TempFolder dir;
    // 平均 and 总平 are handed in as finished values, so the test does not depend on how a book
    // computes them.
    auto row = [](const QString& number, const QString& cls, int midterm, int average, int term) {
        return QVariantMap{{u"学号"_s, number}, {u"班级"_s, cls}, {u"姓名"_s, u"学生"_s + number},
                           {u"中期"_s, midterm}, {u"平均"_s, average}, {u"总平"_s, term}};
    };
    const QStringList books{makeSingleBook(dir.path(u"一班.vmb"_s), {row(u"1"_s, u"一班"_s, 80, 70, 75), row(u"2"_s, u"一班"_s, 60, 50, 55)}),
                            makeSingleBook(dir.path(u"二班.vmb"_s), {row(u"11"_s, u"二班"_s, 90, 90, 90)})};
    AnalysisOutput out;
    QString error;
    ASSERT_TRUE(runAnalyses({{AnalysisKind::Compare}, books, {}, {}}, &out, &error)) << error.toStdString();
    QStringList compared;
    // The other compared columns, such as 中期, are filtered out, so that only the two averages
    // decide the result.
    for (const QStringList& r : out.tables[0].rows)
        if (r[1] == u"平均"_s || r[1] == u"总平"_s) compared << r.mid(0, 4).join(u',');
    // 一班 has (70 + 50) / 2 = 60.00 for 平均 and (75 + 55) / 2 = 65.00 for 总平. The rows go subject by
    // subject, with the classes in book order inside each.
    EXPECT_EQ(compared, (QStringList{u"一班,平均,2,60.00"_s, u"二班,平均,1,90.00"_s, u"一班,总平,2,65.00"_s,
                                     u"二班,总平,1,90.00"_s}));

    QString text;
    ASSERT_TRUE(overviewReportForBook(books[0], &text, &error)) << error.toStdString();
    // The multiline option lets ^ match at the start of any line. \s+ leaves the padding free,
    // while the order of the columns and their figures stays fixed.
    const QRegularExpression termLine(u"^总平\\s+一班\\s+100\\s+2\\s+2\\s+0\\s+65\\.00"_s,
                                      QRegularExpression::MultilineOption);
    EXPECT_TRUE(text.contains(termLine)) << text.toStdString();
}

TEST(AnalysisSettingsCheck, NonsenseIsRefusedNamingTheField) {
    struct Case {
        // A lambda without captures converts to a plain function pointer, so each case can carry
        // its own change.
        void (*change)(AnalysisSettings&);
        const char16_t* why;
    } cases[] = {
        {[](AnalysisSettings& s) { s.weightPass = -1; }, u"综合分中及格率的权重 -1 应在 0 到 100 之间。"},
        {[](AnalysisSettings& s) { s.weightExcellent = s.weightPass = s.weightLow = s.weightAverage = 0; },
         u"综合分的四个权重不能都是 0。"},
        {[](AnalysisSettings& s) { s.marginShare = 101; }, u"临界生的分差 101% 应在 0 到 100% 之间。"},
        {[](AnalysisSettings& s) { s.progressPlaces = -2; }, u"进步、退步的名次数不能是负数。"},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh default object, so the named field is the only thing that can
        // cause the refusal.
        AnalysisSettings s;
        c.change(s);
        QString error;
        EXPECT_FALSE(validateAnalysisSettings(s, &error));
        EXPECT_EQ(error, QString::fromUtf16(c.why));
    }
}
