/*
 * Runs the two commands that compute averages, pj for 平均 and zp for 总平, from the main window.
 * Answers are queued in dialogs before a command is triggered, since its boxes use them up in
 * order; afterwards the tests check the prompts shown and read the results back from the book
 * file. Many students start with a marker in the result column, so a mark that was left alone can
 * be told from one that was computed. The last test adds exam settings to the book, which change
 * both the rule and the messages.
 */
#include <QMenu>
#include "MainWindowFixture.h"
#include "exam/ExamBook.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// One student of a single-subject book: four regular marks, 平均, 中期, 期末, 总平
// (an invalid QVariant leaves the cell empty).
QVariantMap marks(const QString& name, const QList<QVariant>& values) {
    // Values are matched to these columns by position, so the order here is the order of every
    // marks() call. A shorter list leaves the remaining columns empty.
    static const QStringList columns = {u"平时1"_s, u"平时2"_s, u"平时3"_s, u"平时4"_s,
                                        u"平均"_s,  u"中期"_s,  u"期末"_s,  u"总平"_s};
    QVariantMap row{{u"姓名"_s, name}};
    for (int i = 0; i < values.size(); ++i)
        if (values[i].isValid()) row.insert(columns[i], values[i]);
    return row;
}

const QVariant e;  // empty

}  // namespace

// -1 stands for an absent mark and is left out like an empty cell: 丁 gets (90 + 80) ÷ 2 = 85.
// Halves go to the even number, so 乙 with 85.5 gets 86 and 丙 with 84.5 gets 84. 戊 and 己 have
// nothing to average and keep the 77 and 66 they had.
TEST_F(MainWindowTest, RegularAveragesLeaveOutAbsentMarks) {
    const QString path =
        makeSingleBook(dir.path(u"a.vmb"_s), {
                                                 marks(u"甲"_s, {85, 90, e, 78}),
                                                 marks(u"乙"_s, {85, 86}),
                                                 marks(u"丙"_s, {84, 85}),
                                                 marks(u"丁"_s, {90, -1, -1, 80}),
                                                 marks(u"戊"_s, {e, e, e, e, 77}),
                                                 marks(u"己"_s, {-1, -1, -1, -1, 66}),
                                             });
    open(path);
    // Starts on the last student, so position 0 afterwards shows that the command moved the record
    // set.
    state->data1.moveLast();
    trigger(u"pj");
    EXPECT_EQ(columnText(path, u"平均"_s),
              (QStringList{u"84"_s, u"86"_s, u"84"_s, u"85"_s, u"77"_s, u"66"_s}));
    EXPECT_EQ(state->data1.position(), 0);
    EXPECT_TRUE(dialogs.prompts.size() == 1);  // the open dialog only
}

TEST_F(MainWindowTest, OverallMarksWeighTheirPartsByTheTypedPercentages) {
    struct Case {
        QStringList typed;  // the three answers
        QStringList overall;
    };
    // 甲: 平均 85, 中期 80, 期末 90; 乙: no 平均; 丙: all 90.
    const Case cases[] = {
        {{u"30"_s, u"30"_s, u"40"_s}, {u"86"_s, u"1"_s, u"90"_s}},  // 25.5 + 24 + 36 = 85.5
        {{u"33.3"_s, u"33.3"_s, u"33.4"_s}, {u"85"_s, u"1"_s, u"90"_s}},
        {{u"0"_s, u"50"_s, u"50"_s}, {u"85"_s, u"86"_s, u"90"_s}},  // 乙: 40 + 45.5
        {{u"30"_s, u"30"_s, u"30"_s}, {u"1"_s, u"1"_s, u"1"_s}},
        {{u""_s, u"60"_s, u"40"_s}, {u"1"_s, u"1"_s, u"1"_s}},
    };
    for (const Case& c : cases) {
        const QString path = makeSingleBook(dir.path(c.typed.join(u'_') + u".vmb"_s),
                                            {marks(u"甲"_s, {e, e, e, e, 85, 80, 90, 1}),
                                             marks(u"乙"_s, {e, e, e, e, e, 80, 91, 1}),
                                             marks(u"丙"_s, {e, e, e, e, 90, 90, 90, 1})});
        open(path);
        dialogs.clear();
        for (const QString& t : c.typed) dialogs.type(t);
        trigger(u"zp");
        EXPECT_EQ(columnText(path, u"总平"_s), c.overall) << c.typed.join(u' ').toStdString();
        // At least three, because messages may follow the three questions.
        ASSERT_GE(dialogs.prompts.size(), 3);
        EXPECT_EQ(dialogs.prompts[0].text, u"平时平均\r\n在总平中占%"_s);
        EXPECT_EQ(dialogs.prompts[1].text, u"中期\r\n在总平中占%"_s);
        EXPECT_EQ(dialogs.prompts[2].text, u"期末\r\n在总平中占%"_s);
        EXPECT_EQ(dialogs.prompts[0].title, u"总平"_s);
        EXPECT_EQ(dialogs.prompts[0].defaultText, u"30"_s);
        EXPECT_EQ(dialogs.prompts[1].defaultText, u"30"_s);
        EXPECT_EQ(dialogs.prompts[2].defaultText, u"40"_s);
    }
    // 30/30/30 is refused with the percentage message; an empty answer silently.
    EXPECT_EQ(dialogs.prompts.size(), 3);
    dialogs.clear();
    dialogs.type(u"30"_s);
    dialogs.type(u"30"_s);
    dialogs.type(u"30"_s);
    trigger(u"zp");
    ASSERT_EQ(dialogs.prompts.size(), 4);
    EXPECT_EQ(dialogs.last().text,
              u"平时平均、中期、期末三者百分率总和不等于100%,输入无效，请重新输入"_s);
    EXPECT_EQ(dialogs.last().title, u"总平百分率"_s);
    EXPECT_EQ(dialogs.last().buttons, Buttons::Ok);
}

TEST_F(MainWindowTest, StudentsLackingAMarkAreNamedAndKeepTheirOverallMark) {
    const QString path = makeSingleBook(
        dir.path(u"m.vmb"_s),
        {marks(u"甲"_s, {e, e, e, e, 85, 80, -1, 7}), marks(u"乙"_s, {e, e, e, e, 85, 80, 90, 7}),
         marks(QString(), {e, e, e, e, e, 80, 90, 7}), marks(u"丁"_s, {e, e, e, e, 85, e, 90, 7})});
    open(path);
    dialogs.clear();
    trigger(u"zp");  // cancelled boxes: empty answers add up to 0
    EXPECT_EQ(dialogs.last().title, u"总平百分率"_s);

    dialogs.clear();
    for (const char16_t* t : {u"30", u"30", u"40"}) dialogs.type(QString::fromUtf16(t));
    trigger(u"zp");
    // One message for each student left out, without the three questions. The empty name simply
    // leaves its place in the text blank.
    EXPECT_EQ(dialogs.messageTexts(), (QStringList{u"甲同学无 平时平均 或中期 或期末成绩"_s,
                                                   u"同学无 平时平均 或中期 或期末成绩"_s,
                                                   u"丁同学无 平时平均 或中期 或期末成绩"_s}));
    EXPECT_EQ(dialogs.last().title, u"ruridovu"_s);
    EXPECT_EQ(dialogs.last().icon, Icon::None);
    EXPECT_EQ(columnText(path, u"总平"_s), (QStringList{u"7"_s, u"86"_s, u"7"_s, u"7"_s}));
}

TEST_F(MainWindowTest, ABookWithExamSettingsStatesTheRuleAndNamesTheStudentsOnce) {
    // 平均 is empty for all three, so the regular part comes from the 平时 marks: 80 and 90 give 乙 85.
    // 丙 gets 24 + 22.5 + 30 = 76.5; rounding to the even number would give 76, so the expected 77
    // tells the two rules apart.
    const QString path = makeSingleBook(dir.path(u"x.vmb"_s), {marks(u"甲"_s, {80, e, e, e, e, e, 90, 7}),
                                                                marks(u"乙"_s, {80, 90, e, e, e, e, 78, 7}),
                                                                marks(u"丙"_s, {80, e, e, e, e, 75, 75, 7})});
    {
        // The inner block lets db go before execSql and the window open the same file.
        QString why;
        auto db = Db::open(path, Db::Mode::ReadWrite, &why);
        ASSERT_TRUE(db && saveExamSettings(*db, ExamSettings{}, &why)) << why.toStdString();
    }
    // The numbers 1 and 2 are 甲 and 乙, as the summary checked below confirms; 丙 has no entry.
    execSql(path, u"INSERT INTO velmora_status VALUES (1, '中期', '缺考'), (2, '中期', '免考')"_s);
    open(path);
    dialogs.clear();
    for (const char16_t* t : {u"30", u"30", u"40"}) dialogs.type(QString::fromUtf16(t));
    dialogs.answer(Answer::Cancel);  // the rule's question: nothing is computed
    trigger(u"zp");
    EXPECT_EQ(columnText(path, u"总平"_s), bars(u"7|7|7"));
    ASSERT_EQ(dialogs.prompts.size(), 4);
    EXPECT_TRUE(dialogs.last().text.contains(u"免考的一项不计，其余各项的百分比按比例放大"_s)) << dialogs.last().text.toStdString();
    EXPECT_EQ(dialogs.last().buttons, Buttons::YesNoCancel);

    dialogs.clear();
    for (const char16_t* t : {u"30", u"30", u"40"}) dialogs.type(QString::fromUtf16(t));
    dialogs.answer(Answer::No);  // 缺考 leaves 总平 empty
    trigger(u"zp");
    // 乙: (85×30 + 78×40) ÷ 70 = 81; 丙: 76.5 rounded half up.
    EXPECT_EQ(columnText(path, u"总平"_s), bars(u"7|81|77"));
    ASSERT_EQ(dialogs.messageTexts().size(), 2);  // the question and one summary
    const QString summary = dialogs.last().text;
    EXPECT_TRUE(summary.contains(u"甲（中期缺考）"_s) && summary.contains(u"乙（中期免考）"_s)) << summary.toStdString();
    EXPECT_TRUE(summary.contains(u"中期或期末缺考、缓考（或没有成绩）的学生不算总平，留空"_s)) << summary.toStdString();
}
