// In a book with 考试设置 the statistics settings show its lines, and a ranking
// follows them and says so.
#include <QLineEdit>
#include <QStatusBar>

#include "StatsWindowFixture.h"
#include "exam/ExamBook.h"
#include "exam/ExamRules.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// Stores the exam settings straight in the book file, so it must run before the window opens that
// book. It hands the path back so that calls can be nested around the one that makes the book.
QString bookWithFullMarks(const QString& path, const QHash<QString, double>& full) {
    QString error;
    auto db = Db::open(path, Db::Mode::ReadWrite, &error);
    EXPECT_TRUE(db) << error.toStdString();
    ExamSettings s;
    s.fullMarks = full;
    EXPECT_TRUE(saveExamSettings(*db, s, &error)) << error.toStdString();
    return path;
}

}  // namespace

// With 150 for all three subjects one pair of lines fits them all: 90 is 60% of 150 and 127.5 is
// 85%. With only 语文 at 150 the subjects differ, so the boxes say 按科 and the tooltip gives the
// detail.
TEST_F(StatsWindowTest, TheMarksShowTheExamLinesReadOnlyAndConfirmLeavesTheClassicOnes) {
    const struct {
        QHash<QString, double> full;
        QString pass, excellent;
    } cases[] = {
        {{{u"语文"_s, 150}, {u"数学"_s, 150}, {u"外语"_s, 150}}, u"90"_s, u"127.5"_s},
        {{{u"语文"_s, 150}}, u"按科"_s, u"按科"_s},
    };
    for (const auto& c : cases) {
        const QString path = bookWithFullMarks(subjectsBook(u"三一班%1.vmb"_s.arg(c.pass)), c.full);
        open(path);
        // On the second pass the dialog of the first book may still be loaded, and showing it
        // again could keep its old state.
        if (StatsSettingsDialog* old = settingsDialog()) old->cancelButton()->click();
        // Matches neither displayed line, so finding 70 after confirming proves the shown text was
        // not written back.
        state->settings.passScore = 70;
        StatsSettingsDialog* dialog = showSettings();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->passBox()->text(), c.pass);
        EXPECT_EQ(dialog->excellentBox()->text(), c.excellent);
        EXPECT_TRUE(dialog->passBox()->isReadOnly());
        EXPECT_TRUE(dialog->passBox()->toolTip().contains(u"满分 150，及格 90 分"_s))
            << dialog->passBox()->toolTip().toStdString();
        dialog->confirmButton()->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(state->settings.passScore, 70);
    }
}

TEST_F(StatsWindowTest, ARankingInABookWithExamSettingsAsksNothingAndStatesItsRule) {
    // 甲 passes 语文 with 95 against 90, while 80 and 70 are enough in the subjects without a full
    // mark of their own. 乙 fails 语文 alone: the 60 in 外语 is not counted as a failure.
    const QString path = bookWithFullMarks(
        subjectsBook(u"三一班.vmb"_s, {pupil(u"甲"_s, {{u"语文"_s, 95}, {u"数学"_s, 80}, {u"外语"_s, 70}}),
                                       pupil(u"乙"_s, {{u"语文"_s, 85}, {u"数学"_s, 90}, {u"外语"_s, 60}})}),
        {{u"语文"_s, 150}});
    open(path);
    state->settings.passScore = 70;  // would ask before a classic ranking
    confirmSettings();
    dialogs.clear();
    trigger(u"zf");
    EXPECT_TRUE(dialogs.prompts.isEmpty()) << dialogs.last().text.toStdString();
    const QString shown = window->statusBar()->currentMessage();
    EXPECT_TRUE(shown.contains(u"作弊按本册考试设置计为实考"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"语文 满分 150，及格 90 分"_s)) << shown.toStdString();
    // 不及科目 by the lines: 乙's 语文 85 is below 90 of 150.
    EXPECT_EQ(columnText(path, u"不及科目"_s), (QStringList{u"0"_s, u"1"_s}));
}
