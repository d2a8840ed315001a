#include "MainWindowFixture.h"

using namespace velmora;
using namespace velmora::test;

// The editing switch is a state of the window, shown in the caption, never read
// back from it: a caption changed by hand (a translation, a style) changes nothing.
TEST_F(MainWindowTest, TheEditingSwitchFollowsItsStateNotItsCaption) {
    open(makeSingleBook(dir.path(QStringLiteral("b.vmb")), {{{QStringLiteral("姓名"), QStringLiteral("张三")}}}));
    action(u"bianjichenji")->setText(QStringLiteral("Edit"));
    trigger(u"bianjichenji");
    EXPECT_TRUE(window->editingOn());
    EXPECT_TRUE(window->grid()->allowUpdate());
    EXPECT_TRUE(action(u"delstudent")->isEnabled());
    EXPECT_EQ(action(u"bianjichenji")->text(), QStringLiteral("禁止编辑(&E)"));

    action(u"bianjichenji")->setText(QStringLiteral("编辑成绩册(&E)"));
    trigger(u"bianjichenji");
    EXPECT_FALSE(window->editingOn());
    EXPECT_FALSE(action(u"delstudent")->isEnabled());
    EXPECT_EQ(action(u"bianjichenji")->text(), QStringLiteral("编辑成绩册(&E)"));
}

// Every command's availability comes from one place: asking again from the same
// state changes nothing, and a new state is shown at the next ask.
TEST_F(MainWindowTest, CommandsAreEnabledFromTheStateAlone) {
    const QString single = makeSingleBook(dir.path(QStringLiteral("s.vmb")));
    const QString all = makeSubjectsBook(dir.path(QStringLiteral("a.vmb")), {QStringLiteral("语文")});
    struct Case {
        QString book;
        bool password;
        bool dk, gk;
    };
    for (const Case& c : {Case{single, false, true, false}, Case{all, true, false, true}}) {
        if (c.password) execSql(c.book, QStringLiteral("UPDATE mtable SET mtext = 'pw'"));
        open(c.book);
        for (int again = 0; again < 2; ++again) {
            EXPECT_TRUE(menuEnabled(u"edit"));
            EXPECT_EQ(menuEnabled(u"dk"), c.dk);
            EXPECT_EQ(menuEnabled(u"gk"), c.gk);
            EXPECT_EQ(action(u"user")->isEnabled(), c.password);
            EXPECT_FALSE(action(u"delstudent")->isEnabled());
            window->updateActions();
        }
        state->hasPassword = !c.password;
        window->updateActions();
        EXPECT_EQ(action(u"user")->isEnabled(), !c.password);
    }
}
