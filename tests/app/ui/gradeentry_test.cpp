#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "MainWindowFixture.h"
#include "app/ui/BoundBox.h"
#include "shell/ui/Fonts.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

QVariantMap student(const QVariant& number, const QString& name) {
    return {{u"学号"_s, number}, {u"姓名"_s, name}};
}

class GradeEntryTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        QApplication::setActiveWindow(window.get());
        path = makeSingleBook(
            dir.path(u"三一班.vmb"_s),
            {student(QVariant(), u"空号"_s), student(u"03010"_s, u"甲"_s),
             student(u"3010"_s, u"乙"_s), student(u"3011"_s, u"丙"_s), student(u"9"_s, u"丁"_s),
             student(u"5"_s, u"戊"_s), student(u"3015"_s, u"己"_s)});
    }
    QLineEdit* number() const { return window->numberBox(); }
    QLineEdit* mark() const { return window->markBox(); }
    void enter(QLineEdit* box, const QString& text = {}) {
        if (!text.isEmpty()) QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void typeNumber(const QString& text) {
        number()->setFocus();
        number()->clear();
        enter(number(), text);
    }
    QString name() const { return window->nameBox()->text(); }
    QStringList finals() const { return columnText(path, u"期末"_s); }

    QString path;
};

}  // namespace

TEST_F(GradeEntryTest, TheEntryPanelOpensBelowTheShrunkenGridAndCloses) {
    open(path);
    trigger(u"bianjichenji");
    trigger(u"luru");
    EXPECT_TRUE(window->entryFrame()->isVisible());
    EXPECT_TRUE(window->closeEntryButton()->isVisible());
    EXPECT_EQ(window->grid()->height(), twips(6090));
    EXPECT_EQ(window->panel1()->text(),
              u"帮助：先点击列头，确定录入的列。录入方法：输入学号--回车，输入成绩--回车"_s);
    EXPECT_EQ(window->entryFrame()->geometry(),
              QRect(twips(840), twips(6120), twips(4335), twips(975)));
    EXPECT_EQ(window->closeEntryButton()->geometry(),
              QRect(twips(5280), twips(6480), twips(1095), twips(495)));
    EXPECT_EQ(number()->geometry(), QRect(twips(1680), twips(480), twips(855), twips(375)));
    EXPECT_EQ(mark()->geometry(), QRect(twips(3000), twips(480), twips(855), twips(375)));
    EXPECT_TRUE(mark()->font().bold());
    EXPECT_EQ(mark()->font().pointSizeF(), 14.25);
    EXPECT_TRUE(window->nameBox()->isReadOnly());
    EXPECT_EQ(window->closeEntryButton()->text(), u"关闭录入"_s);
    EXPECT_TRUE(number()->hasFocus());

    QTest::mouseClick(window->closeEntryButton(), Qt::LeftButton);
    EXPECT_FALSE(window->entryFrame()->isVisible());
    EXPECT_FALSE(window->closeEntryButton()->isVisible());
    EXPECT_EQ(window->grid()->height(), twips(7245));
    EXPECT_EQ(window->panel2()->text(), u"状态：不可编辑"_s);
    EXPECT_TRUE(window->editingOn());          // the switch itself is not touched
    EXPECT_TRUE(dialogs.prompts.size() == 1);  // the open dialog only
}

TEST_F(GradeEntryTest, AProtectedBookKeepsTheEntryClosed) {
    execSql(path, u"UPDATE mtable SET mtext = 'pw', etext = 'y'"_s);
    open(path);
    dialogs.clear();
    trigger(u"luru");
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, u"此成绩册的编辑受密码保护，请在文件菜单中先登录！"_s);
    EXPECT_EQ(dialogs.last().title, u"Velmora"_s);
    EXPECT_FALSE(window->entryFrame()->isVisible());
    EXPECT_EQ(window->grid()->height(), twips(7245));
}

TEST_F(GradeEntryTest, NumberEnterMarkEnterStoresAndProposesTheNextNumber) {
    open(path);
    clickHeader(10);
    trigger(u"luru");

    // 3010 finds the first record in grid order that reads as 3010, stored as 03010.
    enter(number(), u"3010"_s);
    EXPECT_EQ(name(), u"甲"_s);
    EXPECT_EQ(state->data1.position(), 1);
    EXPECT_TRUE(mark()->hasFocus());
    EXPECT_EQ(mark()->text(), QString());

    enter(mark());  // an empty mark box: nothing stored, nothing advanced
    EXPECT_EQ(number()->text(), u"3010"_s);
    EXPECT_TRUE(mark()->hasFocus());

    enter(mark(), u"85"_s);
    EXPECT_EQ(finals()[1], u"85"_s);
    EXPECT_EQ(finals()[2], QString());  // the second 3010 is never reached
    EXPECT_EQ(number()->text(), u"3011"_s);
    EXPECT_EQ(number()->selectedText(), u"11"_s);
    EXPECT_TRUE(number()->hasFocus());
    EXPECT_EQ(mark()->text(), u"85"_s);

    // Typing two digits replaces the selected ones.
    enter(number(), u"15"_s);
    EXPECT_EQ(number()->text(), u"3015"_s);
    EXPECT_EQ(name(), u"己"_s);
    enter(mark(), u"70"_s);

    typeNumber(u"9"_s);
    enter(mark(), u"66"_s);
    EXPECT_EQ(number()->text(), u"10"_s);
    EXPECT_EQ(number()->selectedText(), u"10"_s);
    typeNumber(u"5"_s);
    enter(mark(), u"55"_s);
    EXPECT_EQ(number()->text(), u"6"_s);
    EXPECT_EQ(number()->selectedText(), u"6"_s);

    // A header clicked while entry is open takes the next mark.
    clickHeader(9);
    typeNumber(u"3011"_s);
    enter(mark(), u"91"_s);
    EXPECT_EQ(columnText(path, u"中期"_s)[3], u"91"_s);
    EXPECT_EQ(finals(), (QStringList{{}, u"85"_s, {}, {}, u"66"_s, u"55"_s, u"70"_s}));
    EXPECT_TRUE(dialogs.prompts.size() == 1);
}

TEST_F(GradeEntryTest, NumbersThatFindNobodyStoreNothing) {
    open(path);
    clickHeader(10);
    trigger(u"luru");

    typeNumber(u"4000"_s);  // matches nobody: reported nowhere, the focus stays
    EXPECT_TRUE(number()->hasFocus());
    EXPECT_EQ(name(), QString());
    mark()->setFocus();
    enter(mark(), u"50"_s);
    EXPECT_EQ(number()->text(), u"4000"_s);

    typeNumber(u"abc"_s);  // not a number: nothing happens at all
    EXPECT_TRUE(number()->hasFocus());

    enter(mark(), u"abc"_s);  // a mark the column refuses (no current record either)
    typeNumber(u"3011"_s);
    enter(mark(), u"abc"_s);
    EXPECT_EQ(number()->text(), u"3011"_s);
    EXPECT_TRUE(mark()->hasFocus());
    EXPECT_EQ(finals(), (QStringList{{}, {}, {}, {}, {}, {}, {}}));
    EXPECT_TRUE(dialogs.prompts.size() == 1);

    // A number that is not a number, before the wanted one, stops the walk there.
    // That is the walk with the book's option 录入时跳过非数字学号 turned off.
    execSql(path, u"UPDATE 地址薄 SET 学号 = 'A1', 期末 = 44 WHERE 姓名 = '乙'"_s);
    open(path);
    clickHeader(10);
    trigger(u"luru");
    trigger(u"tiaoguoxuehao");
    typeNumber(u"3011"_s);
    EXPECT_EQ(name(), u"乙"_s);
    EXPECT_EQ(mark()->text(), u"44"_s);
    EXPECT_TRUE(number()->hasFocus());

    // On, as it is by default, such a number is passed over as an empty number
    // is: the next mark must not land on it.
    trigger(u"tiaoguoxuehao");
    typeNumber(u"3011"_s);
    EXPECT_EQ(name(), u"丙"_s);
    EXPECT_NE(mark()->text(), u"44"_s);
}

TEST_F(GradeEntryTest, AfterAnotherBookTheMarkBoxNeedsAColumnAgain) {
    open(path);
    clickHeader(10);
    trigger(u"luru");
    open(path);  // unbinds the mark box; the panel stays open
    EXPECT_TRUE(window->entryFrame()->isVisible());
    dialogs.clear();
    typeNumber(u"3011"_s);
    enter(mark(), u"77"_s);
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, u"请单击列头选择要录入的列！"_s);
    EXPECT_EQ(dialogs.last().title, u"Velmora"_s);
    EXPECT_EQ(dialogs.last().buttons, Buttons::Ok);
    EXPECT_EQ(dialogs.last().icon, Icon::None);
    EXPECT_EQ(number()->text(), u"3011"_s);

    // A click in the number box binds the mark box to the column at the chosen
    // position, which is Au_ID after opening: it cannot be written.
    QTest::mouseClick(number(), Qt::LeftButton);
    typeNumber(u"3011"_s);
    enter(mark(), u"77"_s);
    EXPECT_EQ(number()->text(), u"3011"_s);
    EXPECT_EQ(dialogs.prompts.size(), 1);

    clickHeader(10);
    typeNumber(u"3011"_s);
    enter(mark(), u"77"_s);
    EXPECT_EQ(finals()[3], u"77"_s);
    EXPECT_EQ(number()->text(), u"3012"_s);

    // Clicking the number box re-binds to the last clicked column.
    window->markBinding().setField(u"中期"_s);
    QTest::mouseClick(number(), Qt::LeftButton);
    EXPECT_EQ(window->markBinding().field(), u"期末"_s);
}

TEST_F(GradeEntryTest, SearchingFollowsTheSortedOrder) {
    open(path);
    clickHeader(1);
    trigger(u"px1");  // 学号 descending as text: 9, 5, 3015, 3011, 3010, 03010, empty
    clickHeader(10);
    trigger(u"luru");
    typeNumber(u"3010"_s);
    EXPECT_EQ(name(), u"乙"_s);
    enter(mark(), u"60"_s);
    EXPECT_EQ(finals()[2], u"60"_s);
}
