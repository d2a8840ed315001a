/*
 * Checks the text rules behind a new book without creating one: how a typed path becomes the file
 * path and the caption, which subjects and templates are offered, and which subject lists are
 * refused. The functions are called directly on strings and lists. checkSubjectList answers with a
 * problem text, and an empty text means that the list is accepted, which is also how the templates
 * are checked.
 */
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "gradebook/NewBook.h"

using namespace velmora;
using namespace velmora::test;

TEST(NewBook, FinalNameAndCaptionFollowTheTypedName) {
    struct Case {
        const char16_t* typed;
        const char16_t* path;
        const char16_t* caption;
    };
    // Only a lower-case .vmb counts as the extension: 三一班.VMB becomes 三一班.VMB.vmb, and a.b becomes
    // a.b.vmb. The caption is the last part of the path as typed, after a slash or a backslash.
    const Case cases[] = {
        {u"/成绩/三一班", u"/成绩/三一班.vmb", u"三一班"},
        {u"/成绩/三一班.vmb", u"/成绩/三一班.vmb", u"三一班.vmb"},
        {u"/成绩/三一班.VMB", u"/成绩/三一班.VMB.vmb", u"三一班.VMB"},
        {u"D:\\成绩\\三一班", u"D:\\成绩\\三一班.vmb", u"三一班"},
        {u"a.b", u"a.b.vmb", u"a.b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(finalBookPath(QString::fromUtf16(c.typed)), QString::fromUtf16(c.path));
        EXPECT_EQ(fileNamePart(QString::fromUtf16(c.typed)), QString::fromUtf16(c.caption));
    }
}

TEST(NewBook, ChoicesAndTemplates) {
    EXPECT_EQ(subjectChoices().size(), 32);
    EXPECT_EQ(subjectChoices().first(), QStringLiteral("政治"));
    EXPECT_EQ(subjectChoices().last(), QStringLiteral("实践"));
    const QList<BookTemplate>& t = bookTemplates();
    ASSERT_EQ(t.size(), 7);
    EXPECT_EQ(t[5].caption, QStringLiteral("初三各科成绩册"));
    EXPECT_EQ(t[5].subjects, bars(u"政治|语文|代数|几何|物理|化学|外语|历史"));
    EXPECT_EQ(t[0].subjects, t[1].subjects);
    EXPECT_EQ(t[2].subjects, bars(u"语文|数学|外语|物理|化学|生物|政治|历史|地理"));
    EXPECT_EQ(t[6].subjects, bars(u"语文|数学|英语|科学|思品|音乐|体育|美术"));
    for (const BookTemplate& b : t)
        EXPECT_TRUE(checkSubjectList(b.subjects).isEmpty()) << b.caption.toStdString();
}

TEST(NewBook, SubjectListsThatCannotMakeABookAreNamed) {
    QStringList tooMany;
    // This makes 24 names, one over the limit; mid(0, 23) below is the longest list that passes.
    for (int i = 0; i < 24; ++i) tooMany << QStringLiteral("科目%1").arg(i);
    struct Case {
        QStringList subjects;
        const char16_t* mentions;  // empty: the list is fine
    };
    // Positions in the messages count from 1, names that differ only in case are duplicates, and
    // 平时1 is refused as the first subject but accepted as the second.
    const Case cases[] = {
        {{}, u""},
        {bars(u"语文|数学|外语"), u""},
        {tooMany.mid(0, 23), u""},
        {tooMany, u"最多只能有23个科目"},
        {bars(u"语文||数学"), u"第2项是空的"},
        {bars(u"语文| |数学"), u"第2项是空的"},
        {bars(u"语文|数学|语文"), u"第1项和第3项"},
        {bars(u"English|english"), u"出现了两次"},
        {bars(u"语文|总分"), u"“总分”是成绩册固定的列名"},
        {bars(u"考号"), u"固定的列名"},
        {bars(u"au_id"), u"固定的列名"},
        {bars(u"语文[A]"), u"“[”"},
        {bars(u"语文]"), u"“]”"},
        {bars(u"语.文"), u"“.”"},
        {{QStringLiteral("语\t文")}, u"控制字符"},
        {{QStringLiteral("语文\n")}, u"控制字符"},
        {bars(u" 语文"), u"空格"},
        {{QString(65, QLatin1Char('x'))}, u"最多只能有64个字"},
        {bars(u"平时1|语文"), u"单科成绩册"},
        {bars(u"语文|平时1"), u""},
    };
    for (const Case& c : cases) {
        const QString problem = checkSubjectList(c.subjects);
        const QString mentions = QString::fromUtf16(c.mentions);
        SCOPED_TRACE(c.subjects.join(QLatin1Char(',')).toStdString());
        // Every string contains the empty string, so without this branch a refusal of a good list
        // would pass.
        if (mentions.isEmpty())
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(mentions)) << problem.toStdString();
    }
}
