/*
 * Checks parseHandOver, which splits one line of text into a target .xls path, a book path and an
 * optional sort order, written as target, bar, book, hash and record source. One table lists texts
 * that must be accepted with the parts expected from each, the other texts that must be refused
 * with a message.
 */
#include <gtest/gtest.h>

#include "exchange/HandOver.h"

using namespace velmora;

namespace {

// One accepted text and its expected parts. An empty column stands for the plain table name as
// record source, where no sort order is given and descending is false.
struct Accepted {
    const char16_t* text;
    const char16_t* target;
    const char16_t* book;
    const char16_t* column;
    bool descending;
};

TEST(HandOver, ReadsBothRecordSourceForms) {
    // The separators are found together with the file extensions: splitting at the first hash
    // would cut /d/#1班/b.vmb down to /d/, and splitting at the first bar would cut x|y.xls down to
    // x. The extension may be in capitals, as in A.XLS.
    const Accepted cases[] = {
        {u"/d/a.xls|/d/三一班.vmb#地址薄", u"/d/a.xls", u"/d/三一班.vmb", u"", false},
        {u"/d/a.xls|/d/三一班.vmb#Select * From 地址薄 Order By [总平]desc", u"/d/a.xls",
         u"/d/三一班.vmb", u"总平", true},
        {u"/d/a.xls|/d/b.vmb#Select * From 地址薄 Order By [学号]asc", u"/d/a.xls", u"/d/b.vmb",
         u"学号", false},
        {u"/d/a.xls|/d/b.vmb#Select * From 地址薄 Order By [语文A]asc", u"/d/a.xls", u"/d/b.vmb",
         u"语文A", false},
        // Paths are not escaped: a "#" in the book's path and a "|" in the target's.
        {u"/d/a.xls|/d/#1班/b.vmb#地址薄", u"/d/a.xls", u"/d/#1班/b.vmb", u"", false},
        {u"/d/x|y.xls|/d/b.vmb#地址薄", u"/d/x|y.xls", u"/d/b.vmb", u"", false},
        {u"D:\\成绩\\A.XLS|D:\\成绩\\三一班.vmb#地址薄", u"D:\\成绩\\A.XLS",
         u"D:\\成绩\\三一班.vmb", u"", false},
        // A line end left by a clipboard tool is not part of the record source.
        {u"/d/a.xls|/d/b.vmb#地址薄\r\n", u"/d/a.xls", u"/d/b.vmb", u"", false},
        // The column is only checked against the book later.
        {u"/d/a.xls|/d/b.vmb#Select * From 地址薄 Order By [总平]; drop table 地址薄; --]desc",
         u"/d/a.xls", u"/d/b.vmb", u"总平]; drop table 地址薄; --", true},
    };
    for (const Accepted& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // A new result for each case keeps a value left from an earlier text from hiding a field
        // that was not set.
        HandOver h;
        QString error;
        // ASSERT ends the test at the first text that fails to parse, since the fields compared
        // below would mean nothing.
        ASSERT_TRUE(parseHandOver(text, &h, &error))
            << text.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(h.target, QString::fromUtf16(c.target)) << text.toStdString();
        EXPECT_EQ(h.book, QString::fromUtf16(c.book)) << text.toStdString();
        EXPECT_EQ(h.sortColumn, QString::fromUtf16(c.column)) << text.toStdString();
        EXPECT_EQ(h.descending, c.descending) << text.toStdString();
    }
}

TEST(HandOver, RefusesEverythingElse) {
    // The record source has to match to the letter: ]desc is accepted above, but a space before
    // desc, capitals in DESC or lower-case select are refused. A trailing space is refused too,
    // though a trailing line end is dropped. A part with nothing in it, such as .xls without a
    // name or [] without a column, also fails.
    const char16_t* cases[] = {
        u"",
        u"\r\n",
        u"/d/b.vmb#地址薄",
        u"/d/a.xls|/d/b.vmb",
        u"/d/a.xls/d/b.vmb#地址薄",
        u"/d/a.txt|/d/b.vmb#地址薄",
        u"/d/a.xls|#地址薄",
        u".xls|/d/b.vmb#地址薄",
        u"/d/a.xls|/d/b.vmb#mtable",
        u"/d/a.xls|/d/b.vmb# 地址薄",
        u"/d/a.xls|/d/b.vmb#地址薄 ",
        u"/d/a.xls|/d/b.vmb#Select * From 地址薄",
        u"/d/a.xls|/d/b.vmb#Select * From 地址薄 Where 1=1",
        u"/d/a.xls|/d/b.vmb#select * from 地址薄 order by [总平]desc",
        u"/d/a.xls|/d/b.vmb#Select * From 地址薄 Order By [总平] desc",
        u"/d/a.xls|/d/b.vmb#Select * From 地址薄 Order By [总平]DESC",
        u"/d/a.xls|/d/b.vmb#Select * From 地址薄 Order By []asc",
        u"/d/a.xls|/d/b.vmb#Select * From 地址薄 Order By 总平 desc",
        u"/d/a.xls|/d/b.vmb#Select * From mtable Order By [mtext]asc",
    };
    for (const char16_t* c : cases) {
        const QString text = QString::fromUtf16(c);
        HandOver h;
        QString error;
        EXPECT_FALSE(parseHandOver(text, &h, &error)) << text.toStdString();
        // A refusal must always give a reason, even for empty text.
        EXPECT_FALSE(error.isEmpty()) << text.toStdString();
    }
}

}  // namespace
