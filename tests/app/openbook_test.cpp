#include <gtest/gtest.h>

#include "TestBooks.h"
#include "app/AppState.h"
#include "app/OpenBook.h"

using namespace velmora;
using namespace velmora::test;

TEST(OpenBook, CommandLineIsTrimmedAndUnquotedOnce) {
    struct Case {
        const char16_t* line;
        bool opens;
        const char16_t* path;
    };
    const Case cases[] = {
        {u"  \"D:\\成绩\\三一班.vmb\"  ", true, u"D:\\成绩\\三一班.vmb"},
        {u"D:\\成绩\\三一班.vmb", true, u"D:\\成绩\\三一班.vmb"},
        {u"\"D:\\成绩\\三一班.vmb", true, u"\"D:\\成绩\\三一班.vmb"},  // used unchanged, then fails to open
        {u"\"", false, u""},
        {u"   ", false, u""},
        {u"\"\"", true, u""},
        {u"\"a \"b\" c\"", true, u"a \"b\" c"},
    };
    for (const Case& c : cases) {
        QString path;
        EXPECT_EQ(commandLinePath(QString::fromUtf16(c.line), &path), c.opens) << QString::fromUtf16(c.line).toStdString();
        if (c.opens) {
            EXPECT_EQ(path, QString::fromUtf16(c.path));
        }
    }
}

TEST(OpenBook, BookNameDropsTheFolderAndAlwaysFourCharacters) {
    EXPECT_EQ(bookNameFromPath(QStringLiteral("/成绩/三一班.vmb")), QStringLiteral("三一班"));
    EXPECT_EQ(bookNameFromPath(QStringLiteral("D:\\成绩\\三一班.vmb")), QStringLiteral("三一班"));
    EXPECT_EQ(bookNameFromPath(QStringLiteral("/x/a.b.vmb")), QStringLiteral("a.b"));
    EXPECT_EQ(bookNameFromPath(QStringLiteral("/x/x.data")), QStringLiteral("x."));
    EXPECT_EQ(bookNameFromPath(QStringLiteral("/x/ab")), QString());
}

TEST(OpenBook, SetsKindCountAndProtectionValues) {
    TempFolder dir;
    AppState state;
    const QString single = makeSingleBook(dir.path(QStringLiteral("单科.vmb")), {{{QStringLiteral("学号"), QStringLiteral("1")}}});
    ASSERT_TRUE(openBook(state, single, nullptr));
    EXPECT_EQ(state.bookKind, 1);
    EXPECT_EQ(state.studentCount, 1);
    EXPECT_EQ(state.editProtect, QStringLiteral("n"));
    EXPECT_EQ(state.openProtect, QStringLiteral("y"));
    EXPECT_FALSE(state.hasPassword);

    const QString all = makeSubjectsBook(dir.path(QStringLiteral("各科.vmb")), {});
    execSql(all, QStringLiteral("UPDATE mtable SET mtext = ' secret ', etext = 'y'"));
    state.selectedColumnIndex = 5;
    ASSERT_TRUE(openBook(state, all, nullptr));
    EXPECT_EQ(state.bookKind, 6);  // 总分 at position 4 makes an all-subjects book
    EXPECT_EQ(state.studentCount, 0);
    EXPECT_EQ(state.selectedColumnIndex, 0);
    EXPECT_TRUE(state.hasPassword);
    EXPECT_FALSE(state.editAllowed());
}
