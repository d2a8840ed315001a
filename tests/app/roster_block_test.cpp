/*
 * Pastes a class list copied from a spreadsheet into a book and checks both the stored students
 * and the summary shown to the teacher. The tests go through the two ways pasteRosterBlock reads a
 * block: with a header row it goes by column names and skips bad lines one by one, without one it
 * expects three columns in fixed order. A limit on the number of lines is tested apart, on the
 * text alone. The fixture gives each test a bound book with one student already in it.
 */
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "app/Roster.h"
#include "gradebook/RecordSet.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// The book is read back from its file rather than from records. The folder is declared before
// records, so records is destroyed first, while its book still exists.
class RosterBlock : public ::testing::Test {
protected:
    void SetUp() override {
        book = makeSingleBook(dir.path(u"三一班.vmb"_s), {{{u"学号"_s, u"1"_s}, {u"姓名"_s, u"老生"_s}}});
        ASSERT_TRUE(records.bind(book));
    }
    QStringList column(const QString& name) const { return columnText(book, name); }

    TempFolder dir;
    QString book;
    RecordSet records;
};

}  // namespace

// A header row in any order, 考号 for 学号, other columns left alone; every good
// line taken, the others named; the student already there untouched.
TEST_F(RosterBlock, HeaderRowNamesTheColumns) {
    const RosterBlockPaste paste = pasteRosterBlock(
        records, u"姓名\t性别\t班 级\t考号\r\n张三\t男\t三一\t3010\r\n\t\t\t\r\n李四\t女\t三一\t30a1\r\n"
                 u"王五\t男\t\t3012\r\n\t男\t\t\r\n赵六\t女\t三一\t3013"_s);
    EXPECT_TRUE(paste.byHeader);
    EXPECT_EQ(paste.appended, 3);
    EXPECT_EQ(column(u"学号"_s), bars(u"1|3010|3012|3013"));
    EXPECT_EQ(column(u"班级"_s), bars(u"|三一||三一"));
    EXPECT_EQ(column(u"姓名"_s), bars(u"老生|张三|王五|赵六"));
    ASSERT_EQ(paste.notTaken.size(), 2);
    EXPECT_TRUE(paste.notTaken[0].startsWith(u"第 4 行：学号“30a1”不是整数"_s)) << paste.notTaken[0].toStdString();
    EXPECT_TRUE(paste.notTaken[1].startsWith(u"第 6 行"_s));
    EXPECT_TRUE(paste.summary.contains(u"按列名取用了学号、班级、姓名，添加了 3 名学生"_s)) << paste.summary.toStdString();
    EXPECT_TRUE(paste.summary.contains(u"没有用到的列：性别"_s));
    EXPECT_TRUE(paste.summary.contains(u"以下 2 行没有添加"_s));
}

TEST_F(RosterBlock, BlocksWithoutHeaderGoByTheThreeColumnRulesAndSaySoWhenTheyCannot) {
    struct Case {
        const char16_t* label;
        QString text;
        int appended;
        const char16_t* says;  // empty: a block that went in whole says nothing
    };
    // Without a header the rules are different. A fourth column refuses the whole block. A
    // one-column line ends the paste there, so the good line for 3012 is lost too, hence 2 行.
    // Numbers with letters are taken by their leading digits, 3010a as 3010 and A3011 as 0. A last
    // line without a line end is left out.
    const Case cases[] = {
        {u"plain", u"3010\t三一\t张三\r\n3011\t三一\t李四\r\n"_s, 2, u""},
        {u"four columns", u"3010\t三一\t张三\t男\r\n3011\t三一\t李四\t女\r\n"_s, 0,
         u"第 1 行（3010 三一 张三 男）有 4 列，不是学号、班级、姓名三列"},
        {u"stops at a one-column line", u"3010\t三一\t张三\r\n李四\r\n3012\t三一\t王五\r\n"_s, 1,
         u"第 2 行（李四）只有一列，不是学号、班级、姓名三列；从这一行起的 2 行没有添加。"},
        {u"number with letters", u"3010a\t三一\t张三\r\nA3011\t三一\t李四\r\n"_s, 2,
         u"第 1 行的学号“3010a”不是整数，记作 3010\n第 2 行的学号“A3011”不是整数，记作 0"},
        {u"no line end", u"3010\t三一\t张三\r\n3011\t三一\t李四"_s, 1, u"最后一行（3011 三一 李四）后面没有换行，没有添加。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.label).toStdString());
        // Replaces the fixture's book with one that has no students, so the record count must
        // equal the number appended.
        book = makeSingleBook(dir.path(QString::fromUtf16(c.label) + u".vmb"_s));
        ASSERT_TRUE(records.bind(book));
        const RosterBlockPaste paste = pasteRosterBlock(records, c.text);
        EXPECT_FALSE(paste.byHeader);
        EXPECT_EQ(paste.appended, c.appended);
        EXPECT_EQ(records.recordCount(), c.appended);
        const QString says = QString::fromUtf16(c.says);
        if (says.isEmpty()) {
            EXPECT_TRUE(paste.summary.isEmpty()) << paste.summary.toStdString();
        } else {
            EXPECT_TRUE(paste.summary.startsWith(u"添加了 %1 名学生。"_s.arg(c.appended))) << paste.summary.toStdString();
            EXPECT_TRUE(paste.summary.contains(says)) << paste.summary.toStdString();
        }
    }
}

TEST_F(RosterBlock, AHeaderAloneAddsNobody) {
    const RosterBlockPaste paste = pasteRosterBlock(records, u"学号\t班级\t姓名\r\n"_s);
    EXPECT_TRUE(paste.byHeader);
    EXPECT_EQ(paste.appended, 0);
    // The header must not be stored as a student named 姓名.
    EXPECT_EQ(column(u"姓名"_s), bars(u"老生"));
    EXPECT_TRUE(paste.summary.contains(u"添加了 0 名学生"_s));
}

TEST_F(RosterBlock, ABlockBeyondAYearGroupIsRefusedAtOnce) {
    QString fits;
    // Fills the block exactly to the limit, which still passes; one line more is refused, even
    // though it ends in a bare line feed.
    for (int i = 0; i < kMaxRosterPasteLines; ++i) fits += u"1\t三一\t甲\r\n"_s;
    EXPECT_EQ(rosterPasteTooLong(fits), QString());
    EXPECT_EQ(rosterPasteTooLong(fits + u"1\t三一\t甲\n"_s),
              u"剪贴板中有 10001 行，一次最多粘贴 10000 名学生。请分几次粘贴，或用“文件”菜单的“从表格导入”。"_s);
}
