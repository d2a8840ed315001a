#include <QGroupBox>
#include <QTest>

#include "MainWindowFixture.h"

using namespace velmora;
using namespace velmora::test;

// A shortcut of an item in a switched-off menu must not run the item, as a click
// on the greyed menu could not.
TEST_F(MainWindowTest, ShortcutsOfSwitchedOffMenusDoNothing) {
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(window->entryFrame()->isVisible());
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    EXPECT_EQ(action(u"bianjichenji")->text(), QStringLiteral("编辑成绩册(&E)"));

    // Once a book is open the same keys work.
    open(makeSingleBook(dir.path(QStringLiteral("k.vmb")), {{{QStringLiteral("学号"), QStringLiteral("1")}}}));
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(window->entryFrame()->isVisible());
    // Ctrl+G belongs to the all-subjects menu, which a single-subject book switches off.
    dialogs.clear();
    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.prompts.isEmpty());
}
