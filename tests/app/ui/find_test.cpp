/*
 * Checks the find bar, which narrows the grid while text is typed, and the sort by pinyin. The
 * fixture opens a book of five students, and type() feeds the bar's box one character at a time.
 * The bar hides rows in the view and moves the record set's position, so the tests read both:
 * shownNames() for what is visible and current() for who is selected.
 */
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "MainWindowFixture.h"
#include "NumberedStudent.h"
#include "app/ui/FindBar.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

class FindTest : public MainWindowTest {
protected:
    // The book is already open when a test starts, and the prompts from opening it are cleared so
    // that a test can demand that none appear.
    void SetUp() override {
        MainWindowTest::SetUp();
        open(makeSingleBook(dir.path(u"三一班.vmb"_s),
                            {numberedStudent(u"3010"_s, u"李四"_s), numberedStudent(u"转学"_s, u"王五"_s), numberedStudent(u"3011"_s, u"张三"_s),
                             numberedStudent(u"3012"_s, u"赵六"_s), numberedStudent(u"3013"_s, u"张三丰"_s)}));
        dialogs.clear();
    }
    FindBar* bar() const { return window->findChild<FindBar*>(u"findBar"_s); }
    QTableView* view() const { return window->grid()->view(); }
    // The record set keeps its full list under a filter; only the view knows which rows are
    // hidden. Column 3 is the name.
    QStringList shownNames() const {
        QStringList out;
        for (int row = 0; row < state->data1.recordCount(); ++row)
            if (!view()->isRowHidden(row)) out << state->data1.textAt(row, 3);
        return out;
    }
    QString current() const { return state->data1.textAt(state->data1.position(), 3); }
    // Keys where the test tool has them; Chinese comes in as an input method gives it.
    void type(const QString& text) {
        for (const QChar c : text) {
            // The test library sends keys only for Latin characters, so others are inserted at the
            // cursor.
            if (c.unicode() < 128)
                QTest::keyClick(bar()->box(), c.toLatin1());
            else
                bar()->box()->insert(QString(c));
        }
    }
};

}  // namespace

TEST_F(FindTest, TypingFiltersTheGridAndJumpsToTheFirstFound) {
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(bar()->isVisible());
    EXPECT_TRUE(bar()->box()->hasFocus());

    type(u"z"_s);
    // Latin letters match the initials of the pinyin: zhang san is zs and zhao liu is zl, so z
    // finds three students and zs two.
    EXPECT_EQ(shownNames(), (QStringList{u"张三"_s, u"赵六"_s, u"张三丰"_s}));
    type(u"s"_s);
    EXPECT_EQ(shownNames(), (QStringList{u"张三"_s, u"张三丰"_s}));
    EXPECT_EQ(current(), u"张三"_s);
    EXPECT_EQ(bar()->resultLabel()->text(), u"找到 2 人"_s);
    if (const QString folder = qEnvironmentVariable("VELMORA_SHOTS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grab().save(QDir(folder).filePath(u"find-zs.png"_s)));
    }
    QTest::keyClick(bar()->box(), Qt::Key_Return);
    EXPECT_EQ(current(), u"张三丰"_s);
    // After the last match Return starts again at the first.
    QTest::keyClick(bar()->box(), Qt::Key_Return);
    EXPECT_EQ(current(), u"张三"_s);

    bar()->box()->clear();
    // Digits are looked up in the student number.
    type(u"3012"_s);
    EXPECT_EQ(shownNames(), QStringList{u"赵六"_s});
    EXPECT_EQ(current(), u"赵六"_s);

    bar()->box()->clear();
    type(u"qq"_s);
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_TRUE(bar()->resultLabel()->text().contains(u"没有找到"_s));
    EXPECT_EQ(current(), u"赵六"_s);  // nothing found moves nobody

    bar()->box()->clear();
    EXPECT_EQ(shownNames().size(), 5);
    type(u"王"_s);
    EXPECT_EQ(current(), u"王五"_s);
    QTest::keyClick(bar()->box(), Qt::Key_Escape);
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_EQ(shownNames().size(), 5);
    EXPECT_EQ(current(), u"王五"_s);  // the found student stays current
    EXPECT_TRUE(dialogs.prompts.isEmpty());
}

TEST_F(FindTest, AFilterOutlivesAReReadAndANewStudent) {
    trigger(u"chazhao");
    type(u"zs"_s);
    // A re-read (sorting, another book) shows every row again in the view; the
    // box lays its filter on anew.
    trigger(u"pinyinpaixu");
    EXPECT_EQ(shownNames(), (QStringList{u"张三"_s, u"张三丰"_s}));
    trigger(u"bianjichenji");
    // Added straight to the record set, not through the grid, with editing switched on first.
    ASSERT_TRUE(state->data1.addNew({{3, u"张珊"_s}}));
    // The filter is typed again here, so this shows that the new record is searched, not that it
    // is filtered the moment it is added.
    bar()->box()->clear();
    type(u"zs"_s);
    EXPECT_EQ(shownNames(), (QStringList{u"张三"_s, u"张三丰"_s, u"张珊"_s}));
    // The empty row for a new student stays in sight.
    EXPECT_FALSE(view()->isRowHidden(state->data1.recordCount()));
}

TEST_F(FindTest, PinyinSortOrdersNamesAsADictionary) {
    trigger(u"pinyinpaixu");
    QStringList names;
    for (int row = 0; row < state->data1.recordCount(); ++row) names << state->data1.textAt(row, 3);
    // In order: li, wang, zhang, zhang, zhao. A name that begins another, 张三 before 张三丰, comes
    // first.
    EXPECT_EQ(names, (QStringList{u"李四"_s, u"王五"_s, u"张三"_s, u"张三丰"_s, u"赵六"_s}));
    EXPECT_EQ(state->data1.position(), 0);
    // The described sorts stay as they were.
    clickHeader(1);
    trigger(u"pa2");
    // This sort orders the query by the clicked column, with no trace of the pinyin order used
    // before.
    EXPECT_EQ(state->data1.recordSourceText(), u"Select * From 地址薄 Order By [学号]asc"_s);
}
