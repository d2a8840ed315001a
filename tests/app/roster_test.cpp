/*
 * Checks the ways students get into a grade book: numbering a class, pasting names, pasting
 * three-column lines and importing another book. The fixture tests change a book in a temporary
 * folder through one shared RecordSet and then read the columns back by file path, so they compare
 * what was stored and not only what the record set shows. The parsing of line ends and of the
 * typed numbers is tested on plain strings, without a book. Table-driven tests bind the record set
 * to a fresh book for each case, so no rows carry over from one case to the next.
 */
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "app/Roster.h"
#include "gradebook/RecordSet.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kNumber = QStringLiteral("学号");
const QString kClass = QStringLiteral("班级");
const QString kName = QStringLiteral("姓名");
const QString kFormal = QStringLiteral("正式否");


// A new book bound to a record set, the way the wizard finds it.
class Roster : public ::testing::Test {
protected:
    void SetUp() override { bindNew(makeSingleBook(dir.path(QStringLiteral("三一班.vmb")))); }
    // The path is stored before binding, so column() reads the file bound last. ASSERT_TRUE leaves
    // only this helper: a failure during SetUp still keeps the test body from running, but after a
    // failure in a later call the calling test goes on.
    void bindNew(const QString& path) {
        book = path;
        ASSERT_TRUE(records.bind(book));
    }
    QStringList column(const QString& name) const { return columnText(book, name); }
    // Appends to the rows already there, numbering them start, start + step and so on. Several
    // calls in one test therefore build up one roster.
    void fill(int start, int count, const QString& className, int step) {
        ASSERT_TRUE(fillNumbersAndClass(records, RosterNumbers{start, count, className, step}));
    }

    // Declared first and so destroyed last: the record set bound to a file in this folder goes
    // away before the folder object does.
    TempFolder dir;
    QString book;
    RecordSet records;
};

}  // namespace

TEST(RosterText, LineEndsBecomeCrLf) {
    // A lone LF, a CR LF pair and a lone CR each become exactly one CR LF. The pair must be taken
    // as a unit, or it would turn into two line ends.
    EXPECT_EQ(normalizeLineEnds(QStringLiteral("a\nb\r\nc\rd")),
              QStringLiteral("a\r\nb\r\nc\r\nd"));
    // Holds three line ends, read as CR LF, LF, CR. An LF followed by a CR is not a pair.
    EXPECT_EQ(normalizeLineEnds(QStringLiteral("\r\n\n\r")), QStringLiteral("\r\n\r\n\r\n"));
    EXPECT_EQ(normalizeLineEnds(QStringLiteral("张三")), QStringLiteral("张三"));
}

TEST(RosterNumbersPage, ReadsWholeNumbersAndRefusesWhatCannotBeNumbered) {
    struct Case {
        const char16_t* start;
        const char16_t* count;
        const char16_t* className;
        const char16_t* step;
        NumbersRead expected;
        // Every string contains the empty string, so a case with u"" here checks the result only
        // and leaves the problem text open.
        const char16_t* problemMentions;
    };
    // The range check looks at the last number, start + (count - 1) × step. 2147483600 with 48
    // students ends at 2147483647, the largest 32-bit value, and passes; 49 students would need
    // 2147483648. With a count of -7 nothing is numbered, so even a huge step is fine. An empty
    // field is Incomplete, but a count of blanks is Invalid.
    const Case cases[] = {
        {u"3010", u"50", u"三一", u"1", NumbersRead::Ok, u""},
        {u" -5 ", u"0", u"三一", u"-2", NumbersRead::Ok, u""},
        {u"3010.0", u"+3", u"三一", u"0", NumbersRead::Ok, u""},
        {u"", u"50", u"三一", u"1", NumbersRead::Incomplete, u""},
        {u"3010", u"50", u"", u"1", NumbersRead::Incomplete, u""},
        {u"3010", u"50", u"三一", u"", NumbersRead::Incomplete, u""},
        {u"abc", u"50", u"三一", u"1", NumbersRead::Invalid, u"起始学号"},
        {u"3010", u"2.5", u"三一", u"1", NumbersRead::Invalid, u"学生数"},
        {u"3010", u"50", u"三一", u"1x", NumbersRead::Invalid, u"学号递增数"},
        {u"3010", u"   ", u"三一", u"1", NumbersRead::Invalid, u"学生数"},
        {u"3000000000", u"1", u"三一", u"1", NumbersRead::Invalid, u"起始学号"},
        {u"2147483600", u"48", u"三一", u"1", NumbersRead::Ok, u""},
        {u"2147483600", u"49", u"三一", u"1", NumbersRead::Invalid, u"学号是 2147483648"},
        {u"-2147483648", u"2", u"三一", u"-1", NumbersRead::Invalid, u"学号是 -2147483649"},
        {u"1", u"2147483647", u"三一", u"2", NumbersRead::Invalid, u"超出了学号的范围"},
        {u"1", u"-7", u"三一", u"2147483647", NumbersRead::Ok, u""},
        {u"3010", u"50", u"高三一班实验班级", u"1", NumbersRead::Ok, u""},
        {u"3010", u"50", u"高三一班实验班级A", u"1", NumbersRead::Invalid, u"班级名称"},
    };
    for (const Case& c : cases) {
        RosterNumbers numbers;
        QString problem;
        // The 8 is the longest class name allowed, in characters: the last two cases pass with
        // eight and fail with nine.
        const NumbersRead read = readRosterNumbers(
            QString::fromUtf16(c.start), QString::fromUtf16(c.count),
            QString::fromUtf16(c.className), QString::fromUtf16(c.step), 8, &numbers, &problem);
        SCOPED_TRACE(QString::fromUtf16(c.start).toStdString() + " / " +
                     QString::fromUtf16(c.count).toStdString());
        EXPECT_EQ(read, c.expected);
        EXPECT_TRUE(problem.contains(QString::fromUtf16(c.problemMentions)))
            << problem.toStdString();
    }
    // The table compares only the kind of result, so the values handed back are checked here once.
    RosterNumbers numbers;
    QString problem;
    ASSERT_EQ(readRosterNumbers(QStringLiteral("3010"), QStringLiteral("50"),
                                QStringLiteral("三一"), QStringLiteral("1"), 8, &numbers, &problem),
              NumbersRead::Ok);
    EXPECT_EQ(numbers.rosterStartNumber, 3010);
    EXPECT_EQ(numbers.rosterCount, 50);
    EXPECT_EQ(numbers.rosterClassName, QStringLiteral("三一"));
    EXPECT_EQ(numbers.rosterStep, 1);
}

TEST_F(Roster, NumberingAppendsFormalStudentsInStepsAndMakesTheFirstCurrent) {
    fill(3010, 50, QStringLiteral("三一"), 1);
    const QStringList numbers = column(kNumber);
    ASSERT_EQ(numbers.size(), 50);
    EXPECT_EQ(numbers.first(), QStringLiteral("3010"));
    // 50 students from 3010 in steps of 1 end at 3010 + 49 = 3059.
    EXPECT_EQ(numbers.last(), QStringLiteral("3059"));
    EXPECT_EQ(column(kClass), QStringList(50, QStringLiteral("三一")));
    EXPECT_EQ(column(kFormal), QStringList(50, QStringLiteral("正式")));
    EXPECT_EQ(column(kName), QStringList(50, QString()));
    // The current row matters to what follows: pasteNames starts from it, so names pasted straight
    // after numbering begin at the first student.
    EXPECT_EQ(records.position(), 0);

    bindNew(makeSingleBook(dir.path(QStringLiteral("b.vmb"))));
    // Gives 1, 3, 5, then -5, -8, then 7 twice: a step of 0 repeats the number, and duplicates are
    // accepted. Counts of 0 and -4 succeed and add nothing.
    fill(1, 3, QStringLiteral("x"), 2);
    fill(-5, 2, QStringLiteral("y"), -3);
    fill(7, 2, QStringLiteral("z"), 0);
    fill(9, 0, QStringLiteral("none"), 1);
    fill(9, -4, QStringLiteral("none"), 1);
    EXPECT_EQ(column(kNumber), bars(u"1|3|5|-5|-8|7|7"));
}

TEST_F(Roster, NamesGoToConsecutiveStudentsFromTheCurrentOne) {
    struct Case {
        const char16_t* label;
        QString text;
        int from;
        const char16_t* names;
    };
    // Each case has three students. A name counts only once its line end is there, and an empty
    // line still uses up a student. In the surplus case the paste starts at row 1, so a and b fill
    // rows 1 and 2 and the other three names are dropped.
    const Case cases[] = {
        {u"CR LF", QStringLiteral("张三\r\n李四\r\n"), 0, u"张三|李四|"},
        {u"LF only", QStringLiteral("张三\n李四\n"), 0, u"张三|李四|"},
        {u"last line without a line end is not used", QStringLiteral("张三\r\n李四"), 0, u"张三||"},
        {u"from the current student", QStringLiteral("张三\r\n"), 1, u"|张三|"},
        {u"surplus dropped", QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\n"), 1, u"|a|b"},
        {u"empty lines store empty names", QStringLiteral("\r\n王五\r\n"), 0, u"|王五|"},
        {u"no line end at all", QStringLiteral("张三"), 0, u"||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.label).toStdString());
        // The label is also the file name, so labels must be unique and usable in a path.
        bindNew(makeSingleBook(dir.path(QString::fromUtf16(c.label) + QStringLiteral(".vmb"))));
        fill(1, 3, QStringLiteral("三一"), 1);
        // Must come after fill(), which leaves the first student current.
        records.moveTo(c.from);
        EXPECT_TRUE(pasteNames(records, c.text));
        EXPECT_EQ(column(kName), bars(c.names));
    }
}

TEST_F(Roster, NamesPasteStopsAtTheFirstRefusalAndKeepsWhatWasWritten) {
    fill(1, 3, QStringLiteral("三一"), 1);
    QString error;
    // The second name has nine characters and the limit is eight. 张三 is already stored by then and
    // stays, and 李四 is not tried.
    EXPECT_FALSE(
        pasteNames(records, QStringLiteral("张三\r\n一二三四五六七八九\r\n李四\r\n"), &error));
    EXPECT_EQ(column(kName), bars(u"张三||"));
    // The record set stays on the student whose name was refused, not on the last one written.
    EXPECT_EQ(records.position(), 1);
    EXPECT_TRUE(error.contains(QStringLiteral("最多只能填写8个字"))) << error.toStdString();

    bindNew(makeSingleBook(dir.path(QStringLiteral("empty.vmb"))));
    // A book without students has no current one to take the name, so the paste fails.
    EXPECT_FALSE(pasteNames(records, QStringLiteral("张三\r\n")));
}

TEST_F(Roster, PastesLongTextsBeyondTheOldLimit) {
    const int students = 12000;  // about 84,000 characters of names
    fill(1, students, QStringLiteral("三一"), 1);
    QString text;
    for (int i = 0; i < students; ++i) text += QStringLiteral("学生%1\r\n").arg(i);
    // Guards the test itself: a text of 65536 characters or fewer would not show that longer ones
    // work.
    ASSERT_GT(text.size(), 65536);
    ASSERT_TRUE(pasteNames(records, text));
    const QStringList names = column(kName);
    // The last name is the one a shortened text would lose first.
    EXPECT_EQ(names.last(), QStringLiteral("学生11999"));
}

TEST_F(Roster, ThreeColumnLinesAppendStudents) {
    struct Case {
        const char16_t* label;
        QString text;
        const char16_t* numbers;
        const char16_t* classes;
        const char16_t* names;
        bool stopped;
        bool tooFewTabs;
    };
    // A first field without a number gives 0, so a header line is stored as a student, while
    // 3010.5 keeps its fraction. A refused line ends the paste, and the lines before it stay. An
    // unfinished line adds nothing and does not count as stopped; tooFewTabs tells whether it also
    // lacked the two tabs.
    const Case cases[] = {
        {u"one line", QStringLiteral("3010\t三一\t张三\r\n"), u"3010", u"三一", u"张三", false,
         false},
        {u"LF only", QStringLiteral("1\ta\tx\n2\tb\ty\n"), u"1|2", u"a|b", u"x|y", false, false},
        {u"leading zeros and blanks", QStringLiteral(" 0 3010\t三一\t张三\r\n"), u"3010", u"三一",
         u"张三", false, false},
        {u"no number", QStringLiteral("学号\t班级\t姓名\r\n"), u"0", u"班级", u"姓名", false,
         false},
        {u"decimal number", QStringLiteral("3010.5\t三一\t张三\r\n"), u"3010.5", u"三一", u"张三",
         false, false},
        {u"empty class", QStringLiteral("7\t\t张三\r\n"), u"7", u"", u"张三", false, false},
        {u"four columns stop at the first line", QStringLiteral("1\ta\tx\tq\r\n2\tb\ty\tq\r\n"),
         u"", u"", u"", true, false},
        {u"five columns use the last two tabs", QStringLiteral("9\tq\tz\ta\tx\r\n"), u"9", u"a",
         u"x", false, false},
        {u"a one-column line stops", QStringLiteral("1\ta\tx\r\n张三\r\n2\tb\ty\r\n"), u"1", u"a",
         u"x", true, false},
        {u"no line end and two tabs", QStringLiteral("1\ta\tx"), u"", u"", u"", false, false},
        {u"no line end and one tab", QStringLiteral("1\ta"), u"", u"", u"", false, true},
        {u"class too long", QStringLiteral("1\ta\tx\r\n2\t一二三四五六七八九\ty\r\n"), u"1", u"a",
         u"x", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.label).toStdString());
        bindNew(makeSingleBook(dir.path(QString::fromUtf16(c.label) + QStringLiteral(".vmb"))));
        const RosterPaste paste = pasteRoster(records, c.text);
        const QStringList numbers = column(kNumber);
        // bars() of an empty text is a list with one empty entry, as the empty class case relies
        // on, so a book without rows needs a list with no entries instead.
        EXPECT_EQ(numbers,
                  QString::fromUtf16(c.numbers).isEmpty() ? QStringList() : bars(c.numbers));
        if (!numbers.isEmpty()) {
            EXPECT_EQ(column(kClass), bars(c.classes));
            EXPECT_EQ(column(kName), bars(c.names));
            // Pasted students get no 正式否 value, unlike numbered ones, which are stored as 正式.
            EXPECT_EQ(column(kFormal), QStringList(numbers.size(), QString()));
        }
        EXPECT_EQ(paste.appended, numbers.size());
        EXPECT_EQ(paste.stopped, c.stopped);
        EXPECT_EQ(paste.tooFewTabs, c.tooFewTabs);
        // Matches the rows in the file, so a refused line leaves no half-filled student in the
        // record set.
        EXPECT_EQ(records.recordCount(), numbers.size());
    }
}

TEST_F(Roster, ImportCopiesNumberClassNameAndFormalFlagByPosition) {
    const QString source =
        makeSubjectsBook(dir.path(QStringLiteral("各科.vmb")), {QStringLiteral("语文")},
                         {{{kNumber, QStringLiteral("03010")},
                           {kClass, QStringLiteral("三一")},
                           {kName, QStringLiteral("张三")},
                           {kFormal, QStringLiteral("正式")},
                           {QStringLiteral("语文"), 90}},
                          {{kNumber, QStringLiteral("3011")}, {kName, QStringLiteral("李四")}},
                          {{kClass, QStringLiteral("三一")}, {kFormal, QStringLiteral("否")}}});
    fill(1, 1, QStringLiteral("老"), 1);
    const RosterImport import = importRoster(records, source);
    EXPECT_TRUE(import.problem.isEmpty()) << import.problem.toStdString();
    EXPECT_EQ(import.appended, 3);
    EXPECT_EQ(column(kNumber), bars(u"1|03010|3011|"));
    EXPECT_EQ(column(kClass), bars(u"老|三一||三一"));
    EXPECT_EQ(column(kName), bars(u"|张三|李四|"));
    EXPECT_EQ(column(kFormal), bars(u"正式|正式||否"));
    // The source has the mark 90 in its subject column; it must not land in a mark column here.
    EXPECT_TRUE(column(QStringLiteral("平时1")).join(QString()).isEmpty());
    EXPECT_EQ(records.position(), 0);

    // A book may serve as its own source: its students are read before any is added.
    const RosterImport again = importRoster(records, book);
    // One student was there and three were imported, so the book adds its own 4 and holds 8.
    EXPECT_EQ(again.appended, 4);
    EXPECT_EQ(column(kNumber).size(), 8);
}

TEST_F(Roster, ImportReportsBadSourcesAndKeepsTheStudentsBeforeARefusal) {
    const QString notABook = dir.path(QStringLiteral("x.vmb"));
    // A database that can be opened but has no 地址薄 table, so the refusal is about its content. The
    // message must name both the table and the file.
    execSql(notABook, QStringLiteral("CREATE TABLE other (a)"));
    RosterImport import = importRoster(records, notABook);
    EXPECT_TRUE(import.problem.contains(QStringLiteral("地址薄"))) << import.problem.toStdString();
    EXPECT_TRUE(import.problem.contains(QStringLiteral("x.vmb")));
    EXPECT_EQ(records.recordCount(), 0);

    import = importRoster(records, makeSingleBook(dir.path(QStringLiteral("空.vmb"))));
    EXPECT_TRUE(import.problem.isEmpty());
    // A book without students is not a problem, so it is reported through its own flag.
    EXPECT_TRUE(import.sourceEmpty);

    // A book whose names may be longer than this one's.
    const QString wide = dir.path(QStringLiteral("宽.vmb"));
    // 姓名 is plain TEXT here without a length, so this source can hold the nine-character name that
    // the target refuses.
    execSql(wide,
            QStringLiteral(
                "CREATE TABLE 地址薄 (Au_ID INTEGER PRIMARY KEY, 学号 TEXT, 班级 TEXT, 姓名 TEXT, "
                "平时1 INTEGER, 正式否 TEXT)"));
    appendRows(wide,
               {{{kNumber, QStringLiteral("1")}, {kName, QStringLiteral("张三")}},
                {{kNumber, QStringLiteral("2")}, {kName, QStringLiteral("一二三四五六七八九")}},
                {{kNumber, QStringLiteral("3")}, {kName, QStringLiteral("李四")}}});
    import = importRoster(records, wide);
    // The first student stays, the second is refused and the third is not reached. The message
    // counts students from 1.
    EXPECT_EQ(import.appended, 1);
    EXPECT_TRUE(import.problem.contains(QStringLiteral("第2个学生")))
        << import.problem.toStdString();
    EXPECT_TRUE(import.problem.contains(QStringLiteral("最多只能填写8个字")));
    EXPECT_EQ(column(kNumber), bars(u"1"));
}
