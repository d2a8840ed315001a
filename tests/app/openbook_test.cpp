/*
 * Follows a book from the command line into the application's state. The first tests take the text
 * apart, giving the path to open and the name to show, and the later ones call openBook on real
 * files and look at the AppState it fills. That state is reused from one book to the next, so
 * opening a book also has to replace what the previous one left there.
 */
#include <gtest/gtest.h>
#include <QFile>

#include "TestBooks.h"
#include "shell/AppState.h"
#include "shell/OpenBook.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;

TEST(OpenBook, CommandLineIsTrimmedAndUnquotedOnce) {
    struct Case {
        const char16_t* line;
        bool opens;
        const char16_t* path;
    };
    // Outer spaces go first, then one pair of quotes if both ends have one; quotes further in
    // stay. A lone quote opens nothing, while an empty quoted pair counts as a path, though an
    // empty one.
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
        // The path is compared just for lines that open a book; for the others the test asks
        // nothing of it.
        if (c.opens) {
            EXPECT_EQ(path, QString::fromUtf16(c.path));
        }
    }
}

// Both slash and backslash end the folder part. The last four characters are cut whatever they
// are, so x.data becomes x. and ab, being shorter than four, gives an empty name.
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
    // A newly made book carries n and y here and has no password.
    EXPECT_EQ(state.editProtect, QStringLiteral("n"));
    EXPECT_EQ(state.openProtect, QStringLiteral("y"));
    EXPECT_FALSE(state.hasPassword);

    const QString all = makeSubjectsBook(dir.path(QStringLiteral("各科.vmb")), {});
    execSql(all, QStringLiteral("UPDATE mtable SET mtext = ' secret ', etext = 'y'"));
    // A selection left over from the book before; opening the next one must set it back to 0.
    state.selectedColumnIndex = 5;
    ASSERT_TRUE(openBook(state, all, nullptr));
    EXPECT_EQ(state.bookKind, 6);  // 总分 at position 4 makes an all-subjects book
    EXPECT_EQ(state.studentCount, 0);
    EXPECT_EQ(state.selectedColumnIndex, 0);
    // The password and the y set through SQL above turn editing off, although the same state
    // allowed for no password a moment ago.
    EXPECT_TRUE(state.hasPassword);
    EXPECT_FALSE(state.editAllowed());
}

// A student deleted from the middle leaves every other row where it was.
TEST(OpenBook, ABookWithAGapInItsKeysOpensWithEveryOtherRow) {
    TempFolder dir;
    QList<QVariantMap> rows;
    for (int i = 1; i <= 300; ++i) rows << QVariantMap{{QStringLiteral("学号"), QString::number(i)}};
    const QString path = makeSingleBook(dir.path(QStringLiteral("三一班.vmb")), rows);
    execSql(path, QStringLiteral("DELETE FROM 地址薄 WHERE Au_ID = 7"));
    AppState state;
    QString why;
    ASSERT_TRUE(openBook(state, path, &why)) << why.toStdString();
    EXPECT_EQ(state.data1.recordCount(), 299);
    // Rows go by position, not by key: without record 7, row 6 holds number 8.
    EXPECT_EQ(state.data1.textAt(6, 1), QStringLiteral("8"));
}
