/*
 * Checks how the statistics settings are filled from an open book and changed by what the user
 * confirms. fillStatsSettings updates the settings object and returns the subjects and ticks to
 * show; confirmStatsSettings takes the ticks and the two marks as typed and writes them into the
 * same object. That object carries the choice from one call to the next, and the subject names
 * stored in it decide whether the old choice still applies.
 */
#include <gtest/gtest.h>

#include "StatsFixtures.h"
#include "gradebook/Schema.h"
#include "stats/SubjectSettings.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

TEST(StatsSettings, OnlyMarkColumnsAreSubjects) {
    for (const QString& name : {u"学号"_s, u"Au_ID"_s, u"考号"_s, u"姓名"_s, u"班级"_s, u"总分"_s,
                                u"名次"_s, u"不及科目"_s, u"正式否"_s})
        EXPECT_FALSE(isSubjectColumn(name)) << name.toStdString();
    // The match is exact: another case, as in au_id, or a trailing blank, as in the last name,
    // already makes the name a subject.
    for (const QString& name : {u"语文"_s, u"平时1"_s, u"au_id"_s, u"总分 "_s})
        EXPECT_TRUE(isSubjectColumn(name)) << name.toStdString();
}

TEST(StatsSettings, FillingListsTheOpenBooksSubjectsAndRebuildsTheNames) {
    OpenedBook book;
    book.path = makeSubjectsBook(book.dir.path(u"三一班.vmb"_s), {u"语文"_s, u"数学"_s, u"外语"_s});
    book.bind();
    StatsSettings settings;
    settings.subjectNames = u"旧的"_s;
    // The second run would show names being appended to the old text instead of replacing it: the
    // result must stay 语文数学外语 and not come out doubled.
    for (int run = 0; run < 2; ++run) {
        const SettingsFill fill = fillStatsSettings(book.rs, 6, settings);
        EXPECT_EQ(fill.kind, SettingsFill::Kind::Filled);
        EXPECT_EQ(fill.subjects, QStringList({u"语文"_s, u"数学"_s, u"外语"_s}));
        EXPECT_FALSE(fill.message.shown());
        EXPECT_EQ(settings.firstSubjectField, 4);
        EXPECT_EQ(settings.subjectNames, u"语文数学外语"_s);
        EXPECT_EQ(joinedSubjectNames(book.rs), settings.subjectNames);
    }
}

// The ticks shown are the subjects in force: all for subjects the settings do not know,
// the last choice for the same subjects again (so a ranking never refuses what is ticked).
TEST(StatsSettings, TheTicksShownAreTheSubjectsInForce) {
    OpenedBook book;
    book.path = makeSubjectsBook(book.dir.path(u"三一班.vmb"_s), {u"语文"_s, u"数学"_s, u"外语"_s});
    book.bind();
    StatsSettings settings;
    SettingsFill fill = fillStatsSettings(book.rs, 6, settings);
    EXPECT_EQ(fill.totalTicks, (QList<bool>{true, true, true}));
    EXPECT_EQ(settings.totalSubjects, (QList<int>{0, 1, 2}));
    EXPECT_EQ(settings.passSubjects, (QList<int>{0, 1, 2}));

    // The two choices differ so that mixing up total and pass would show. The names still match at
    // the next fill, so positions 0 and 2 come back as the ticks true, false, true.
    ASSERT_FALSE(confirmStatsSettings({true, false, true}, {false, true, false}, u"60"_s, u"80"_s, settings).shown());
    fill = fillStatsSettings(book.rs, 6, settings);
    EXPECT_EQ(fill.totalTicks, (QList<bool>{true, false, true}));
    EXPECT_EQ(fill.passTicks, (QList<bool>{false, true, false}));
    EXPECT_EQ(settings.totalSubjects, (QList<int>{0, 2}));
}

TEST(StatsSettings, AnExaminationNumberIsNeverOffered) {
    OpenedBook book;
    book.path = book.dir.path(u"考号.vmb"_s);
    QList<FieldDef> fields = subjectsFields({u"语文"_s});
    // Placed just before the first subject, at index 4, it pushes 语文 to index 5, and
    // firstSubjectField must follow.
    fields.insert(4, FieldDef{u"考号"_s, false, 12, false});
    ASSERT_TRUE(createBook(book.path, fields, nullptr));
    book.bind();
    StatsSettings settings;
    const SettingsFill fill = fillStatsSettings(book.rs, 6, settings);
    EXPECT_EQ(fill.subjects, QStringList({u"语文"_s}));
    EXPECT_EQ(settings.firstSubjectField, 5);
    EXPECT_EQ(settings.subjectNames, u"语文"_s);
}

TEST(StatsSettings, ASingleSubjectBookOrNoBookLeavesTheSubjectSettingsAlone) {
    OpenedBook book;
    book.path = makeSingleBook(book.dir.path(u"单科.vmb"_s));
    book.bind();
    StatsSettings settings;
    settings.firstSubjectField = 4;
    settings.subjectNames = u"语文数学"_s;

    const SettingsFill single = fillStatsSettings(book.rs, 1, settings);
    EXPECT_EQ(single.kind, SettingsFill::Kind::SingleSubjectBook);
    EXPECT_TRUE(single.subjects.isEmpty());
    EXPECT_FALSE(single.message.shown());

    RecordSet none;
    const SettingsFill noBook = fillStatsSettings(none, 0, settings);
    EXPECT_EQ(noBook.kind, SettingsFill::Kind::NoBook);
    EXPECT_EQ(noBook.message.text, u"请打开一个各科成绩册，再进行统计设置！"_s);
    EXPECT_EQ(noBook.message.title, u"设置-提示"_s);

    EXPECT_EQ(settings.firstSubjectField, 4);
    EXPECT_EQ(settings.subjectNames, u"语文数学"_s);
}

TEST(StatsSettings, ConfirmTakesTheTickedPositionsAndRoundsTheMarks) {
    StatsSettings settings;
    // A half goes to the even number: 65.5 becomes 66 and 64.5 becomes 64.
    EXPECT_FALSE(confirmStatsSettings({true, false, true}, {true, true, true}, u"65.5"_s, u"64.5"_s,
                                      settings)
                     .shown());
    EXPECT_EQ(settings.totalSubjects, QList<int>({0, 2}));
    EXPECT_EQ(settings.passSubjects, QList<int>({0, 1, 2}));
    EXPECT_EQ(settings.passScore, 66);
    EXPECT_EQ(settings.excellentScore, 64);

    // Text without a number counts as 0. Blanks inside a number are skipped and the 分 after it is
    // ignored, so " 8 5分" gives 85. Empty tick lists are accepted and clear the earlier choice.
    EXPECT_FALSE(confirmStatsSettings({}, {false}, u"abc"_s, u" 8 5分"_s, settings).shown());
    EXPECT_TRUE(settings.totalSubjects.isEmpty());
    EXPECT_TRUE(settings.passSubjects.isEmpty());
    EXPECT_EQ(settings.passScore, 0);
    EXPECT_EQ(settings.excellentScore, 85);

    // The range is judged after rounding: 32767.4 becomes 32767 and still fits, while 32767.5 in
    // the next test becomes 32768 and does not.
    EXPECT_FALSE(confirmStatsSettings({}, {}, u"-32768"_s, u"32767.4"_s, settings).shown());
    EXPECT_EQ(settings.passScore, -32768);
    EXPECT_EQ(settings.excellentScore, 32767);
}

TEST(StatsSettings, AMarkBeyondSixteenBitsIsRefusedAndNothingChanges) {
    struct Case {
        QString pass, excellent, text;
    };
    // With both marks out of range, as in the last case, the message names the pass mark.
    const QList<Case> cases{
        {u"32767.5"_s, u"80"_s, u"及格分数须在 -32768 到 32767 之间，请重新输入！"_s},
        {u"60"_s, u"-32769"_s, u"优秀分数须在 -32768 到 32767 之间，请重新输入！"_s},
        {u"1e9"_s, u"1e9"_s, u"及格分数须在 -32768 到 32767 之间，请重新输入！"_s},
    };
    for (const Case& c : cases) {
        StatsSettings settings;
        // Position 1 would turn into 0 if the single tick were taken in before the marks were
        // checked.
        settings.totalSubjects = {1};
        const StatsMessage refusal =
            confirmStatsSettings({true}, {true}, c.pass, c.excellent, settings);
        EXPECT_EQ(refusal.text, c.text);
        EXPECT_EQ(refusal.title, u"设置-提示"_s);
        EXPECT_EQ(settings.passScore, 60);
        EXPECT_EQ(settings.excellentScore, 80);
        EXPECT_EQ(settings.totalSubjects, QList<int>({1}));
        EXPECT_TRUE(settings.passSubjects.isEmpty());
    }
}
