/*
 * Runs the command line report from its arguments to its finished text and checks what comes out.
 * The tests build gradebooks in a temporary folder, pass the arguments through the parser and the
 * runner, then compare single lines of the text split at its line ends. Table row r stands on text
 * line r + 3, after the title lines. Other tests cover refused arguments, errors that name the
 * book, the saved bytes, and a ranking cut short by a full disk, after which the book is opened
 * again to see that nothing was kept.
 */
#include <gtest/gtest.h>

#include "FullDisk.h"
#include "TestBooks.h"
#include "gradebook/Sqlite.h"
#include "reports/HeadlessReport.h"
#include "stats/TextForms.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Rows for a single-subject book, one student for each mark. The braces evaluate left to right, so
// the student number takes i before the increment and the name takes it after: the first mark
// belongs to number 3010 named 学生1, the second to 3011 named 学生2.
QList<QVariantMap> marks(const QString& cls, std::initializer_list<int> finals) {
    QList<QVariantMap> rows;
    int i = 0;
    for (int m : finals)
        rows << QVariantMap{{QStringLiteral("学号"), QString::number(3010 + i++)},
                            {QStringLiteral("班级"), cls},
                            {QStringLiteral("姓名"), QStringLiteral("学生%1").arg(i)},
                            {QStringLiteral("期末"), m},
                            {QStringLiteral("正式否"), QStringLiteral("正式")}};
    return rows;
}

// Parses and runs in one step. A parse failure is recorded but does not stop the test, so the
// runner is still called with whatever the parser left in the options.
HeadlessResult run(const QStringList& args) {
    HeadlessOptions options;
    QString error;
    EXPECT_TRUE(parseHeadlessArguments(args, &options, &error)) << error.toStdString();
    return runHeadlessReport(options);
}

}  // namespace

TEST(HeadlessReport, RefusesCommandLinesThatDoNotFit) {
    // The rows cover no arguments, no choice of analysis, both choices at once, no book, a ranking
    // beside --column, a pass mark that is no number, month 13, a group beside --class, an unknown
    // switch, and -o with no value after it.
    const QList<QStringList> bad = {
        {},
        {QStringLiteral("a.vmb")},
        {QStringLiteral("--column"), QStringLiteral("期末"), QStringLiteral("--class"), QStringLiteral("a.vmb")},
        {QStringLiteral("--column"), QStringLiteral("期末")},
        {QStringLiteral("--column"), QStringLiteral("期末"), QStringLiteral("--rank"), QStringLiteral("a.vmb")},
        {QStringLiteral("--class"), QStringLiteral("--pass"), QStringLiteral("x"), QStringLiteral("a.vmb")},
        {QStringLiteral("--class"), QStringLiteral("--today"), QStringLiteral("2026-13-01"), QStringLiteral("a.vmb")},
        {QStringLiteral("--class"), QStringLiteral("--group"), QStringLiteral("10"), QStringLiteral("a.vmb")},
        {QStringLiteral("--class"), QStringLiteral("--frobnicate"), QStringLiteral("a.vmb")},
        {QStringLiteral("--class"), QStringLiteral("-o")},
    };
    for (const QStringList& args : bad) {
        HeadlessOptions options;
        // The null third argument holds the parser to accepting a caller that wants no error text.
        // The joined arguments show which row got through.
        EXPECT_FALSE(parseHeadlessArguments(args, &options, nullptr)) << args.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(HeadlessReport, AppendsEachBookAndTotalsWithTheFixedDate) {
    TempFolder dir;
    const QString a = makeSingleBook(dir.path(QStringLiteral("一班.vmb")), marks(QStringLiteral("一班"), {85, 85, 86}));
    const QString b = makeSingleBook(dir.path(QStringLiteral("二班.vmb")), marks(QStringLiteral("二班"), {70, 95}));
    // The fixed date makes row 2 predictable: 2007-05-07 is printed as 07/05/07.
    const HeadlessResult r = run({QStringLiteral("--today"), QStringLiteral("2007-05-07"), QStringLiteral("--column"),
                                  QStringLiteral("期末"), QStringLiteral("--totals"), a, b});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QStringList lines = r.text.split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines[1].startsWith(QString(18, QLatin1Char(' ')) + QStringLiteral("学生成绩统计分析表(按 60分及格 80优秀统计)")));
    EXPECT_EQ(lines[3], QStringLiteral("  名    称      期末         期末         合计"));
    EXPECT_EQ(lines[5], QStringLiteral("  日    期     07/05/07     07/05/07     07/05/07"));
    // Row 3 holds the students counted: three marks in the first book, two in the second, 5 in the
    // 合计 column.
    EXPECT_EQ(lines[6], QStringLiteral("  参考人数      3            2           5"));

    // Without --totals the text is the second analysis's own, its title further in.
    const HeadlessResult plain =
        run({QStringLiteral("--today"), QStringLiteral("2007-05-07"), QStringLiteral("--column"), QStringLiteral("期末"), a, b});
    ASSERT_TRUE(plain.ok);
    // The indent grows with the number of columns: 22 blanks here for two books, against the fixed
    // 18 of the totals text above.
    EXPECT_TRUE(plain.text.split(QStringLiteral("\r\n"))[1].startsWith(QString(22, QLatin1Char(' ')) + QStringLiteral("学")));
}

TEST(HeadlessReport, GroupsBecomeSubtotalColumns) {
    TempFolder dir;
    QStringList books;
    for (const QString& cls : {QStringLiteral("一班"), QStringLiteral("二班"), QStringLiteral("三班")})
        books << makeSingleBook(dir.path(cls + QStringLiteral(".vmb")), marks(cls, {60, 90}));
    // The digits of a group are column numbers counted from 1 in the order of the books, so 13
    // means the first and third book, not a thirteenth. With two students in each book the
    // subtotals count 4 and 2.
    const HeadlessResult r = run(QStringList{QStringLiteral("--column"), QStringLiteral("期末"), QStringLiteral("--group"),
                                             QStringLiteral("13"), QStringLiteral("--group"), QStringLiteral("2")} +
                                 books);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QStringList lines = r.text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[3], QStringLiteral("  名    称      小计         小计"));
    EXPECT_EQ(lines[4], QStringLiteral("  班    级      (13)         (2)"));
    EXPECT_EQ(lines[6], QStringLiteral("  参考人数     4            2"));
}

TEST(HeadlessReport, ARefusalNamesTheBook) {
    TempFolder dir;
    const QString book = makeSingleBook(dir.path(QStringLiteral("x.vmb")), marks(QStringLiteral("一班"), {80}));
    HeadlessResult r = run({QStringLiteral("--column"), QStringLiteral("学号"), book});
    EXPECT_FALSE(r.ok);
    // 学号 exists in the book but holds no marks, so this refusal differs from that for the missing
    // column below. Both start with the path, which tells the user which of several books stopped
    // the run.
    EXPECT_EQ(r.error, book + QStringLiteral(": 请选定是成绩的列进行统计"));
    r = run({QStringLiteral("--column"), QStringLiteral("没有"), book});
    EXPECT_TRUE(r.error.startsWith(book));
    r = run({QStringLiteral("--class"), book});  // a single-subject book is no class book
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(book));
    r = run({QStringLiteral("--column"), QStringLiteral("期末"), dir.path(QStringLiteral("missing.vmb"))});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("missing.vmb")));
}

TEST(HeadlessReport, SavedBytesAreGbkWithAnExtraLineEnd) {
    // 学 is D1 A7 in GBK and 生 is C9 FA. The blank after \xfa also ends that hex escape; a digit
    // directly behind it would be read as part of the escape. The text already ends in a line end,
    // so the result ends in two.
    const QByteArray bytes = savedReportBytes(QStringLiteral("\r\n学生 85\r\n"));
    EXPECT_EQ(bytes, QByteArray("\r\n\xd1\xa7\xc9\xfa 85\r\n\r\n"));
}

// 总分排名 on a full disk says so and names the book, wherever the disk fills: it
// used to say "cannot commit - no transaction is active". The book keeps its marks.
TEST(HeadlessReport, RankingOnAFullDiskSaysTheDiskIsFull) {
    TempFolder dir;
    QList<QVariantMap> rows;
    // The marks follow from i and repeat on every run: 语文 runs from 50 to 99, 数学 from 99 down to
    // 60.
    for (int i = 0; i < 400; ++i)
        rows << QVariantMap{{QStringLiteral("学号"), 3000 + i}, {QStringLiteral("姓名"), QStringLiteral("学生%1").arg(i)},
                            {QStringLiteral("班级"), QStringLiteral("一班")}, {QStringLiteral("语文"), 50 + i % 50},
                            {QStringLiteral("数学"), 99 - i % 40}};
    // Different amounts of room make the disk fill at different points of the ranking, from the
    // first write on. The trace adds the room to a failure message, since the checks are the same
    // in each round.
    for (const long long room : {0LL, 3000LL, 30000LL}) {
        SCOPED_TRACE(room);
        const QString book = makeSubjectsBook(dir.path(QStringLiteral("满%1.vmb").arg(room)),
                                              {QStringLiteral("语文"), QStringLiteral("数学")}, rows);
        HeadlessResult r;
        {
            // The inner block ends the life of the full disk before the book is opened for writing
            // below, while r outlives it for the checks. Without a refused write the run would not
            // have met the error being tested.
            FullDisk full(room);
            r = run({QStringLiteral("--class"), QStringLiteral("--rank"), book});
            EXPECT_TRUE(full.refusedAWrite());
        }
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.startsWith(book + QStringLiteral(": "))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("磁盘已满"))) << r.error.toStdString();
        EXPECT_FALSE(r.error.contains(QStringLiteral("transaction"))) << r.error.toStdString();
        // Opened for writing, as the window opens it, the book rolls back what the full disk cut short.
        QString why;
        const auto db = Db::open(book, Db::Mode::ReadWrite, &why);
        // SQLite opens files lazily: a leftover journal is rolled back at the first read, not by
        // the open call. The query forces that read, so the column below is seen after the
        // rollback.
        ASSERT_TRUE(db && Stmt(*db, QStringLiteral("SELECT count(*) FROM sqlite_master")).next()) << why.toStdString();
        // One empty text for each of the 400 students: no total from the interrupted ranking may
        // remain, not even for some of them.
        EXPECT_EQ(columnText(book, QStringLiteral("总分")), QStringList(rows.size(), QString()));
    }
}
