/*
 * Drives the main window through a teacher's ordinary work on a gradebook: typing, pasting,
 * copying, deleting, undoing, entering marks by student number, fitting columns and reading the
 * change history. The fixture writes a four-student book but does not open it, so a test first
 * calls open() and then fires menu actions by their names. Results are checked from outside: the
 * columns read back by path, the record set behind the grid, the status bar, and the prompts that
 * dialogs records. Answers to questions are queued before the action that asks them. Cell edits
 * and pastes come after bianjichenji, which switches editing on.
 */
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "MainWindowFixture.h"
#include "shell/ui/Fonts.h"
#include "gradebook/ChangeLog.h"
#include "exam/ExamBook.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// The class is the same for all, and a mark left out stays an invalid QVariant, which reads back
// as an empty string.
QVariantMap pupil(const QString& number, const QString& name, const QVariant& final = {}) {
    return {{u"学号"_s, number}, {u"班级"_s, u"三一"_s}, {u"姓名"_s, name}, {u"期末"_s, final}};
}

// Column positions in the record set, not screen positions. Column 0 is Au_ID, and kFinal - 1 = 9
// is 中期.
constexpr int kNumber = 1, kClass = 2, kName = 3, kFinal = 10;

class DailyUseTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Qt gives keyboard focus only inside the active window, and the entry tests rely on focus
        // moving between boxes.
        QApplication::setActiveWindow(window.get());
        // The third student has a number that is not numeric and no final mark, so one row serves
        // both edge cases. The final marks therefore start as 70|80||60.
        path = makeSingleBook(dir.path(u"三一班.vmb"_s), {pupil(u"3010"_s, u"甲"_s, 70), pupil(u"3011"_s, u"乙"_s, 80),
                                                          pupil(u"转学"_s, u"丙"_s), pupil(u"3013"_s, u"丁"_s, 60)});
    }
    QTableView* view() const { return window->grid()->view(); }
    RecordSet& records() const { return state->data1; }
    QString finals() const { return column(u"期末"_s); }
    // Goes by the book's path instead of asking the record set, so an edit must have been stored
    // to show here. An empty cell leaves nothing between two bars.
    QString column(const QString& name) const { return columnText(path, name).join(u'|'); }
    // Types into the cell editor that has the focus and leaves it with a key.
    void typeCell(const QString& text, Qt::Key leave) {
        // The editor just opened: one that was closed is hidden until it goes.
        QLineEdit* editor = nullptr;
        for (auto* e : view()->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        // A failed ASSERT returns from this helper only; the calling test runs on with the cell
        // unedited.
        ASSERT_NE(editor, nullptr) << text.toStdString();
        // Replaces the whole content, so the old value need not be deleted first and Chinese text
        // needs no input method.
        editor->setText(text);
        QTest::keyClick(editor, leave);
        QApplication::processEvents();  // Enter commits on the next turn of the event loop
    }
    // Rows and columns are inclusive at both ends; the same cell given twice selects just that
    // cell.
    void selectBlock(int top, int left, int bottom, int right) {
        // The current cell has to be set first: setCurrentIndex changes the selection itself and
        // would shrink a block selected before it to one cell.
        view()->setCurrentIndex(records().index(top, left));
        view()->selectionModel()->select(QItemSelection(records().index(top, left), records().index(bottom, right)),
                                         QItemSelectionModel::ClearAndSelect);
    }
    // Needs editing switched on, otherwise no editor opens and typeCell fails. Leaving with Return
    // also moves the current cell down a row.
    void editCell(int row, int column, const QString& text) {
        view()->setCurrentIndex(records().index(row, column));
        view()->edit(records().index(row, column));
        typeCell(text, Qt::Key_Return);
    }
    QString status() const { return window->statusBar()->currentMessage(); }

    QString path;
};

}  // namespace

TEST_F(DailyUseTest, ANewStudentTypedWithTabsIsOneRecord) {
    open(path);
    trigger(u"bianjichenji");
    // The four records fill rows 0 to 3, so row 4 is the empty row offered for a new student.
    const QModelIndex fresh = records().index(4, kNumber);
    ASSERT_TRUE(records().isNewRow(4));
    view()->setCurrentIndex(fresh);
    view()->edit(fresh);
    // Tab stores the cell and opens the editor of the next one, so the following typeCell finds an
    // editor without another edit() call.
    typeCell(u"3014"_s, Qt::Key_Tab);
    typeCell(u"三二"_s, Qt::Key_Tab);
    typeCell(u"张三"_s, Qt::Key_Return);
    EXPECT_EQ(column(u"学号"_s), u"3010|3011|转学|3013|3014"_s);
    EXPECT_EQ(column(u"班级"_s), u"三一|三一|三一|三一|三二"_s);
    EXPECT_EQ(column(u"姓名"_s), u"甲|乙|丙|丁|张三"_s);
    EXPECT_TRUE(records().isNewRow(5));  // and the empty row waits below it
    // An edit of an existing row still writes that row.
    editCell(0, kFinal, u"71"_s);
    // There are five records now; the last bar is followed by the new student's empty mark.
    EXPECT_EQ(finals(), u"71|80||60|"_s);
}

TEST_F(DailyUseTest, EveryKindOfChangeIsUndoneAndRedoneAlsoAfterReopening) {
    open(path);
    trigger(u"bianjichenji");
    editCell(1, kFinal, u"85"_s);  // typed
    // Mixed line ends on purpose: both are accepted, and the final one does not count as a third
    // row. One selected cell is enough, as the block spreads down from it to rows 0 and 1.
    QApplication::clipboard()->setText(u"90\n91\r\n"_s);
    selectBlock(0, kFinal, 0, kFinal);
    trigger(u"zhantie");  // pasted: two cells, one operation
    EXPECT_EQ(finals(), u"90|91||60"_s);
    // The clicked header decides which column the marks entered by number go to.
    clickHeader(kFinal);
    trigger(u"luru");  // entered by number
    window->numberBox()->setText(u"3010"_s);
    QTest::keyClick(window->numberBox(), Qt::Key_Return);
    QTest::keyClicks(window->markBox(), u"66"_s);
    QTest::keyClick(window->markBox(), Qt::Key_Return);
    // Both answers must be waiting before delstudent runs, since the questions are asked while the
    // action is being carried out.
    dialogs.answer(Answer::Yes);
    dialogs.answer(Answer::Yes);
    selectBlock(0, kName, 0, kName);
    trigger(u"delstudent");  // deleted, after the two described questions
    EXPECT_EQ(finals(), u"91||60"_s);

    open(path);  // closing and opening again keeps what can be undone
    trigger(u"bianjichenji");
    // Newest change first: the deleted student returns with 66, the entered 66 goes back to 90,
    // the paste gives back 70 and 85 in a single step, and the typed 85 becomes 80.
    const char16_t* undone[] = {u"66|91||60", u"90|91||60", u"70|85||60", u"70|80||60"};
    for (const char16_t* expected : undone) {
        trigger(u"chexiao");
        EXPECT_EQ(finals(), QString::fromUtf16(expected));
    }
    // A fifth undo finds nothing left and says so in the status bar, without a message box to
    // answer.
    trigger(u"chexiao");
    EXPECT_EQ(status(), u"没有可以撤销的修改。"_s);
    // Redo runs the other way, oldest change first, and four steps end at the state before the
    // first undo, with the first student deleted again.
    for (int i = 0; i < 4; ++i) trigger(u"chongzuo");
    EXPECT_EQ(finals(), u"91||60"_s);
    EXPECT_EQ(column(u"姓名"_s), u"乙|丙|丁"_s);
}

TEST_F(DailyUseTest, APasteThatDoesNotFitIsRefusedWholeNamingTheFirstBadCell) {
    open(path);
    // row and column name the cell where the paste starts, counted from 0, while the messages
    // count rows from 1.
    struct Case {
        const char16_t* block;
        int row, column;
        const char16_t* message;
    };
    // The first block starts in 中期, and its upper row (90, 88) is good, so storing row by row
    // would leave traces. The second needs rows 2 to 4, but only rows 2 and 3 hold students; the
    // empty row does not count.
    const Case cases[] = {
        {u"90\t88\n9x\t77", 0, kFinal - 1, u"第 2 行（3011 乙）的“中期”：“9x”不是数。整块内容都没有粘贴。"},
        {u"1\n2\n3", 2, kFinal, u"要粘贴 3 行，从第 3 行起只有 2 名学生；没有粘贴。"},
        {u"张三丰王五赵六孙七", 0, kName, u"第 1 行（3010 甲）的“姓名”：“张三丰王五赵六孙七”有 9 个字，这一列最多 8 个字。整块内容都没有粘贴。"},
        {u"7", 0, 0, u"第 1 行（3010 甲）的“Au_ID”：这一列是自动编号，不能修改。整块内容都没有粘贴。"},
    };
    QApplication::clipboard()->setText(u"1"_s);
    trigger(u"zhantie");  // editing is off
    EXPECT_EQ(dialogs.last().text, u"请先在“编辑”菜单中选择“编辑成绩册”，再粘贴。"_s);
    trigger(u"bianjichenji");
    for (const Case& c : cases) {
        QApplication::clipboard()->setText(QString::fromUtf16(c.block));
        selectBlock(c.row, c.column, c.row, c.column);
        trigger(u"zhantie");
        EXPECT_EQ(dialogs.last().text, QString::fromUtf16(c.message));
    }
    EXPECT_EQ(finals(), u"70|80||60"_s);
    // The refused pastes must not leave an entry in the log either, or undo would have a step that
    // changes nothing.
    EXPECT_FALSE(ChangeLog(*records().db()).lastDone().valid());
}

TEST_F(DailyUseTest, APasteBreakingAnExamRuleIsRefusedWholeWithTheReason) {
    open(path);
    QString error;
    // The settings are written through the open book's own database, so a book must be open before
    // this; it is then opened again before the pastes.
    ASSERT_TRUE(saveExamSettings(*records().db(), ExamSettings(), &error)) << error.toStdString();
    open(path);
    trigger(u"bianjichenji");
    // Taken after editing is switched on, so that the comparison covers the pastes alone.
    // Comparing bytes also catches writes outside the mark column.
    const QByteArray before = fileBytes(path);
    // In both blocks the first row is acceptable and the second is not, so the message has to name
    // 3011 and the first student's mark must stay as it was.
    const struct {
        const char16_t* block;
        const char16_t* message;
    } cases[] = {
        {u"缺考\n101", u"第 2 行（3011 乙）的“期末”：成绩 101 超过满分 100。整块内容都没有粘贴。"},
        {u"60\n87.5", u"第 2 行（3011 乙）的“期末”：成绩 87.5 不是整数（要记半分，请在考试设置中允许一位小数）。整块内容都没有粘贴。"},
    };
    for (const auto& c : cases) {
        QApplication::clipboard()->setText(QString::fromUtf16(c.block));
        selectBlock(0, kFinal, 0, kFinal);
        trigger(u"zhantie");
        EXPECT_EQ(dialogs.last().text, QString::fromUtf16(c.message));
    }
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(ChangeLog(*records().db()).lastDone().valid());

    // Counts the prompts so far, because the accepted paste is expected to add none.
    const qsizetype shown = dialogs.prompts.size();
    QApplication::clipboard()->setText(u"缺考\n55"_s);
    selectBlock(0, kFinal, 0, kFinal);
    trigger(u"zhantie");
    EXPECT_EQ(dialogs.prompts.size(), shown);
    EXPECT_EQ(records().shownText(0, kFinal), u"缺考"_s);
    EXPECT_EQ(records().shownText(1, kFinal), u"55"_s);
}

TEST_F(DailyUseTest, ABlockIsCopiedAsTabSeparatedTextWithHeadersForWholeColumns) {
    open(path);
    // A part of some columns is copied without headers, and the last row ends in a line break too.
    selectBlock(0, kNumber, 1, kName);
    trigger(u"fuzhi");
    EXPECT_EQ(QApplication::clipboard()->text(), u"3010\t三一\t甲\n3011\t三一\t乙\n"_s);
    // Selecting the whole column puts its name on the first line. The student without a mark gives
    // an empty line, which keeps the later marks on their rows.
    view()->selectColumn(kFinal);
    trigger(u"fuzhi");
    EXPECT_EQ(QApplication::clipboard()->text(), u"期末\n70\n80\n\n60\n"_s);
}

TEST_F(DailyUseTest, SeveralSelectedStudentsAreDeletedAfterOneQuestion) {
    open(path);
    trigger(u"bianjichenji");
    selectBlock(1, kNumber, 2, kName);
    // Refusing comes first, to show that the question is asked before anything is deleted.
    dialogs.answer(Answer::No);
    trigger(u"delstudent");
    EXPECT_EQ(columnText(path, u"姓名"_s).size(), 4);
    dialogs.answer(Answer::Yes);
    trigger(u"delstudent");
    ASSERT_EQ(dialogs.prompts.size(), 3);  // the open dialog, then one question each time
    EXPECT_EQ(dialogs.last().title, u"删除学生"_s);
    EXPECT_TRUE(dialogs.last().text.startsWith(u"你想删除选中的 2 名学生吗？\r\n乙、丙"_s));
    EXPECT_EQ(column(u"姓名"_s), u"甲|丁"_s);
    // The two deletions count as one operation, so one undo brings both students back to their old
    // places.
    trigger(u"chexiao");
    EXPECT_EQ(column(u"姓名"_s), u"甲|乙|丙|丁"_s);
}

TEST_F(DailyUseTest, KeyboardEntryShowsTheStoredMarkAndSaysWhenNobodyHasTheNumber) {
    open(path);
    clickHeader(kFinal);
    trigger(u"luru");
    auto* stored = window->findChild<QLabel*>(u"yuanchengji"_s);
    ASSERT_NE(stored, nullptr);
    window->numberBox()->setText(u"3011"_s);
    QTest::keyClick(window->numberBox(), Qt::Key_Return);
    // The stored 80 appears in the label only. The mark box stays empty, so the old mark is not
    // taken for one just typed.
    EXPECT_EQ(stored->text(), u"原成绩：80"_s);
    EXPECT_TRUE(stored->isVisible());
    EXPECT_TRUE(window->markBox()->text().isEmpty());

    // 转学 stands before 3013: entry passes over it as over an empty number, so the
    // mark goes to the student whose number was typed; with the book's option
    // turned off the walk stops there and says so in the status bar.
    window->numberBox()->setText(u"3013"_s);
    QTest::keyClick(window->numberBox(), Qt::Key_Return);
    EXPECT_EQ(window->nameBox()->text(), u"丁"_s);
    QTest::keyClicks(window->markBox(), u"61"_s);
    QTest::keyClick(window->markBox(), Qt::Key_Return);
    EXPECT_EQ(finals(), u"70|80||61"_s);
    window->numberBox()->setText(u"4000"_s);
    QTest::keyClick(window->numberBox(), Qt::Key_Return);
    EXPECT_EQ(status(), u"没有学号为 4000 的学生。"_s);
    EXPECT_EQ(dialogs.prompts.size(), 1);  // the open dialog only: no message box
    trigger(u"tiaoguoxuehao");
    window->numberBox()->setText(u"3013"_s);
    QTest::keyClick(window->numberBox(), Qt::Key_Return);
    // With the option off the search for 3013 stops at 转学 in row 2, so the name shown is not that
    // of the wanted student.
    EXPECT_EQ(window->nameBox()->text(), u"丙"_s);
    EXPECT_TRUE(status().startsWith(u"查找停在学号“转学”上"_s));
    EXPECT_EQ(stored->text(), QString());

    open(path);  // the option is the book's
    EXPECT_FALSE(action(u"tiaoguoxuehao")->isChecked());
}

TEST_F(DailyUseTest, KeyboardEntryAfterARefusalStartsAfresh) {
    open(path);
    QString error;
    ASSERT_TRUE(saveExamSettings(*records().db(), ExamSettings(), &error)) << error.toStdString();
    open(path);
    clickHeader(kFinal);
    trigger(u"luru");
    window->numberBox()->setText(u"3011"_s);
    QTest::keyClick(window->numberBox(), Qt::Key_Return);
    QTest::keyClicks(window->markBox(), u"105"_s);
    QTest::keyClick(window->markBox(), Qt::Key_Return);
    EXPECT_EQ(finals(), u"70|80||60"_s);
    // The refused mark stays selected, so the next keys replace it; otherwise typing 95 would give
    // 10595.
    EXPECT_EQ(window->markBox()->selectedText(), u"105"_s);
    QTest::keyClicks(window->markBox(), u"95"_s);
    QTest::keyClick(window->markBox(), Qt::Key_Return);
    EXPECT_EQ(finals(), u"70|95||60"_s);

    // The same holds for a number nobody has: 3010 typed after it must not become 40003010.
    window->numberBox()->setText(u"4000"_s);
    QTest::keyClick(window->numberBox(), Qt::Key_Return);
    QTest::keyClicks(window->numberBox(), u"3010"_s);
    EXPECT_EQ(window->numberBox()->text(), u"3010"_s);
}

TEST_F(DailyUseTest, EnterMovesDownAndCutColumnsAreFittedOnOpening) {
    const QString wide = makeSingleBook(dir.path(u"高二.vmb"_s), {pupil(u"2026010101"_s, u"甲"_s, 70),
                                                                   pupil(u"2026010102"_s, u"乙"_s, 80),
                                                                   pupil(u"2026010103"_s, u"丙"_s, 90)});
    open(wide);
    EXPECT_GE(view()->columnWidth(kNumber), view()->fontMetrics().horizontalAdvance(u"2026010101"_s));
    // A column whose contents fit keeps its width of 700 twips; opening widens only what would be
    // cut off.
    EXPECT_EQ(view()->columnWidth(kFinal), twips(700));
    trigger(u"bianjichenji");
    editCell(0, kFinal, u"75"_s);
    EXPECT_EQ(view()->currentIndex().row(), 1);
    EXPECT_EQ(view()->currentIndex().column(), kFinal);
    // No editor is open this time. Return still moves down, and the marks below show that it
    // changes nothing.
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(view()->currentIndex().row(), 2);
    EXPECT_EQ(columnText(wide, u"期末"_s).join(u'|'), u"75|80|90"_s);
}

TEST_F(DailyUseTest, TheWindowStartsAtTheDescribedSizeAndTheGridFollowsWhenItGrows) {
    const QSize client(twips(11145), twips(7245));
    EXPECT_EQ(window->centralWidget()->size(), client);
    open(path);
    trigger(u"luru");
    // Taken before the window grows, as the position the panel is expected to move from.
    const QRect frame = window->entryFrame()->geometry();
    window->showMaximized();
    window->resize(1280, 800);
    QApplication::processEvents();
    const QSize grown = window->centralWidget()->size();
    ASSERT_GT(grown.height(), client.height());
    EXPECT_EQ(window->grid()->width(), grown.width());
    // The open panel takes a fixed strip of 7245 - 6090 = 1155 twips, so all the added height goes
    // to the grid.
    EXPECT_EQ(window->grid()->height(), grown.height() - twips(7245) + twips(6090));
    EXPECT_EQ(window->entryFrame()->geometry(), frame.translated(0, grown.height() - client.height()));
    QTest::mouseClick(window->closeEntryButton(), Qt::LeftButton);
    EXPECT_EQ(window->grid()->height(), grown.height());

    // Columns fit their contents, CJK names included, and the record number can be hidden.
    execSql(path, u"UPDATE 地址薄 SET 姓名 = '欧阳司马诸葛' WHERE 学号 = '3010'"_s);
    open(path);
    trigger(u"shiyingliekuan");
    EXPECT_GE(view()->columnWidth(kName), view()->fontMetrics().horizontalAdvance(u"欧阳司马诸葛"_s));
    // The fitted width is kept for comparison after the next opening; it must differ from 700
    // twips, or that comparison would prove nothing.
    const int fitted = view()->columnWidth(kFinal);
    EXPECT_NE(fitted, twips(700));
    open(path);  // the book opens fitted again
    EXPECT_EQ(view()->columnWidth(kFinal), fitted);
    trigger(u"xianshijiluhao");
    EXPECT_TRUE(view()->isColumnHidden(0));
    trigger(u"pa2");  // a sort reads the book again; the column stays hidden
    EXPECT_TRUE(view()->isColumnHidden(0));
    // Only the view hides the column. The record set still has Au_ID at 0, so the other column
    // positions stay valid.
    EXPECT_EQ(records().fieldName(0), u"Au_ID"_s);

    // A six-digit number shows whole in the number box.
    window->numberBox()->setText(u"301015"_s);
    const QFontMetrics metrics(window->numberBox()->font());
    EXPECT_LE(metrics.horizontalAdvance(u"301015"_s), window->numberBox()->contentsRect().width());
}

TEST_F(DailyUseTest, TheHistoryShowsAStudentsAndAColumnsChanges) {
    open(path);
    trigger(u"bianjichenji");
    editCell(0, kFinal, u"75"_s);
    editCell(1, kFinal, u"88"_s);
    editCell(1, kName, u"乙二"_s);
    clickHeader(kFinal);
    // The current cell decides whose history is shown first: row 1 is the student with two of the
    // three edits.
    view()->setCurrentIndex(records().index(1, kFinal));
    trigger(u"xiugaijilu");
    auto* table = find<QTableWidget>(u"xiugaijiluTable");
    auto* scope = find<QComboBox>(u"xiugaijiluScope");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);  // the student: name and mark, newest first
    EXPECT_EQ(table->item(0, 3)->text(), u"姓名"_s);
    // Columns 4 and 5 hold the old and the new value; row 1 is the older of the two changes.
    EXPECT_EQ(table->item(1, 4)->text(), u"80"_s);
    EXPECT_EQ(table->item(1, 5)->text(), u"88"_s);
    scope->setCurrentIndex(1);  // the column
    ASSERT_EQ(table->rowCount(), 2);
    // The name change drops out and the other student's mark comes in. It was made first, so it
    // stands last.
    EXPECT_EQ(table->item(1, 2)->text(), u"3010 甲"_s);
}
