/*
 * Runs the import of one mark column from a source grade book into the open book, driving the main
 * window with scripted dialogs. Both books are written before each test; the target column is
 * picked by a header click in the main window, the source column by a header click in the import
 * window, and Command1 there carries the import out. Outcomes are read back from the target file,
 * so the checks cover what was stored and not just what a grid shows.
 */
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "MainWindowFixture.h"
#include "shell/ui/Fonts.h"
#include "app/ui/ImportColumnWindow.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// The number is a QVariant so that a row can also be made with no number at all; the column
// defaults to the one the tests import into.
QVariantMap student(const QVariant& number, const QVariant& mark,
                    const QString& column = u"期末"_s) {
    return {{u"学号"_s, number}, {column, mark}};
}

class ImportTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Marks 1 to 5 tell the rows apart. The fourth number has a leading zero and the fifth is
        // null, to probe how numbers are matched.
        target =
            makeSingleBook(dir.path(u"三一班.vmb"_s),
                           {student(u"3010"_s, 1), student(u"3011"_s, 2), student(u"3012"_s, 3),
                            student(u"03013"_s, 4), student(QVariant(), 5)});
        // The rows stand in another order than in the target, so matching by position would give
        // wrong marks. 3010 occurs twice (90, then 11), one row has no number, and 3013 has no
        // mark.
        source =
            makeSubjectsBook(dir.path(u"各科.vmb"_s), {u"语文"_s},
                             {student(u"3012"_s, 70, u"语文"_s), student(u"3010"_s, 90, u"语文"_s),
                              student(QVariant(), 55, u"语文"_s), student(u"3010"_s, 11, u"语文"_s),
                              student(u"3013"_s, QVariant(), u"语文"_s)});
    }
    // Starts the import into column c of the open book, answering Yes and choosing file.
    ImportColumnWindow* start(int c, const QString& file) {
        clickHeader(c);
        // Cleared after the header click, so that the prompts counted later are those of the
        // import alone. The answer and the file are queued before the trigger because both dialogs
        // come up while it runs.
        dialogs.clear();
        dialogs.answer(Answer::Yes);
        dialogs.choose(file);
        trigger(u"daoru");
        return form2();
    }
    // A null result is how the tests see that the import was refused or the window closed; a
    // hidden import window does not count.
    ImportColumnWindow* form2() const {
        for (auto* w : window->findChildren<ImportColumnWindow*>())
            if (w->isVisible()) return w;
        return nullptr;
    }
    void press(ImportColumnWindow* w, const char16_t* button) {
        QTest::mouseClick(w->findChild<QPushButton*>(QString::fromUtf16(button)), Qt::LeftButton);
    }
    QStringList finals() const { return columnText(target, u"期末"_s); }

    QString target;
    QString source;
};

}  // namespace

TEST_F(ImportTest, APickedColumnGoesToTheChosenColumnByStudentNumber) {
    open(target);
    // Kept to show at the end that the import left the source file unchanged byte for byte.
    const QByteArray before = [&] {
        QFile f(source);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ImportColumnWindow* w = start(10, source);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(window->panel1()->text(),
              u"导入帮助：先点击列头，确定导入的目的列，再在后面打开的源成绩册中选定列。"_s);
    ASSERT_EQ(dialogs.prompts.size(), 2);
    EXPECT_EQ(dialogs.prompts[0].text, u"你想从其它成绩册将成绩导入到 期末 列吗？"_s);
    EXPECT_EQ(dialogs.prompts[0].title, u"导入列"_s);
    EXPECT_EQ(dialogs.prompts[0].buttons, Buttons::YesNo);
    EXPECT_EQ(dialogs.prompts[0].icon, Icon::None);
    EXPECT_EQ(dialogs.prompts[1].kind, u"open"_s);
    EXPECT_EQ(dialogs.prompts[1].text, u"成绩册文件(*.vmb)|*.vmb"_s);

    EXPECT_EQ(w->windowTitle(), u"Velmora ——导入成绩"_s);
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->grid()->caption(), source);
    EXPECT_EQ(w->grid()->view()->columnWidth(4), twips(700));
    EXPECT_EQ(w->grid()->view()->model()->rowCount(), 5);  // no row for typing a new student
    EXPECT_FALSE(w->grid()->view()->model()->flags(w->grid()->view()->model()->index(0, 4)) &
                 Qt::ItemIsEditable);

    emit w->grid()->headerClicked(4);
    EXPECT_EQ(w->sourceColumn(), u"语文"_s);
    EXPECT_EQ(w->findChild<QLabel*>(u"Label2"_s)->text(), u"将 语文 导入到 期末"_s);
    press(w, u"Command1");
    EXPECT_EQ(form2(), nullptr);
    // 3010 gets the first of its two source marks, 3011 keeps its own, 03013 is
    // matched by value and emptied by an empty source mark, an empty number never matches.
    EXPECT_EQ(finals(), (QStringList{u"90"_s, u"2"_s, u"70"_s, {}, u"5"_s}));
    EXPECT_EQ(state->data1.position(), 0);
    QFile f(source);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(ImportTest, RefusalsAndCancels) {
    open(target);
    // No header clicked yet in this book (a choice in an earlier book does not count).
    clickHeader(10);
    open(source);
    open(target);
    dialogs.clear();
    trigger(u"daoru");
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, u"请单击列头选择要导入的列！"_s);
    EXPECT_EQ(dialogs.last().title, u"选择列"_s);
    EXPECT_EQ(dialogs.last().icon, Icon::None);

    // No to the question, a cancelled dialog, an upper-case extension: nothing.
    clickHeader(10);
    dialogs.clear();
    trigger(u"daoru");
    EXPECT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(start(10, QString()), nullptr);
    // A copy of a valid book, so the name alone can be the reason for refusal. The two prompts are
    // the question and the file dialog; no message follows.
    ASSERT_TRUE(QFile::copy(source, dir.path(u"大写.VMB"_s)));
    EXPECT_EQ(start(10, dir.path(u"大写.VMB"_s)), nullptr);
    EXPECT_EQ(dialogs.prompts.size(), 2);

    // 确  定 before any header of the other book, and 取消: closed, nothing imported.
    ImportColumnWindow* w = start(10, source);
    ASSERT_NE(w, nullptr);
    press(w, u"Command1");
    EXPECT_EQ(form2(), nullptr);
    w = start(10, source);
    emit w->grid()->headerClicked(4);
    press(w, u"Command2");
    EXPECT_EQ(form2(), nullptr);
    EXPECT_EQ(finals(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));

    // A protected book.
    execSql(target, u"UPDATE mtable SET mtext = 'pw', etext = 'y'"_s);
    // Reopening also drops the column choice, yet the one message is about the password and not
    // about a missing column: protection is checked first.
    open(target);
    dialogs.clear();
    trigger(u"daoru");
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, u"此成绩册的编辑受密码保护，请在文件菜单中先登录！"_s);
}

TEST_F(ImportTest, AnotherBookOpenedWhileTheWindowIsUpNeedsItsColumnFirst) {
    open(target);
    ImportColumnWindow* w = start(10, source);
    ASSERT_NE(w, nullptr);
    emit w->grid()->headerClicked(4);
    // Opening a book, even the same one, forgets the target column, while the import window stays
    // up with its source column still picked.
    open(target);
    dialogs.clear();
    press(w, u"Command1");
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, u"请单击列头选择要导入的列！"_s);
    EXPECT_EQ(form2(), w);
    // The target is now column 9 instead of the 10 the window was started with, so the destination
    // is taken when Command1 is pressed.
    clickHeader(9);
    press(w, u"Command1");
    // 3010 gets 90 and 3012 gets 70; 3011 has no source row, 03013 meets an empty mark, and the
    // last row has no number, so those three stay empty.
    EXPECT_EQ(columnText(target, u"中期"_s), (QStringList{u"90"_s, {}, u"70"_s, {}, {}}));
}
