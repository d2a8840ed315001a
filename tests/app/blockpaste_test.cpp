/*
 * Checks the length limit of a text column against a real book file, first through checkPaste
 * alone, then through pasteBlock and a fresh read of the stored column.
 */
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "app/BlockPaste.h"
#include "gradebook/RecordSet.h"

using namespace velmora;
using namespace velmora::test;

// 姓名 holds eight characters as the book counts them: 𠮷 is one, though it takes two UTF-16 units.
TEST(BlockPaste, TextSizesAreCountedInCharacters) {
    TempFolder dir;
    const QString path = makeSubjectsBook(dir.path(QStringLiteral("b.vmb")), {QStringLiteral("语文")},
                                          {{{QStringLiteral("姓名"), QStringLiteral("甲")}}});
    RecordSet records;
    ASSERT_TRUE(records.bind(path));
    const int name = records.fieldIndex(QStringLiteral("姓名"));
    QString error;
    // Eight characters but nine UTF-16 units, so a check on QString::size() would refuse this
    // name.
    EXPECT_TRUE(checkPaste(records, 0, name, {{QString::fromUtf16(u"𠮷田一二三四五六")}}, &error)) << error.toStdString();
    // One more character makes nine, and the message has to report 9, not the ten units.
    EXPECT_FALSE(checkPaste(records, 0, name, {{QString::fromUtf16(u"𠮷田一二三四五六七")}}, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf16(u"有 9 个字，这一列最多 8 个字"))) << error.toStdString();
    EXPECT_EQ(pasteBlock(records, 0, name, {{QString::fromUtf16(u"𠮷田一二三四五六")}}, &error), 1) << error.toStdString();
    EXPECT_EQ(columnText(path, QStringLiteral("姓名")), QStringList{QString::fromUtf16(u"𠮷田一二三四五六")});
}
