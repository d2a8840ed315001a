/*
 * Drives the main window through its menu actions and header clicks to check two things: how the
 * grid is sorted and how a student is removed. Each sorting test builds a book on disk, opens it
 * and reads the order back from the window's record set, because sorting changes only that view.
 * Removal does write the book, so those checks read the key column from the file. The scripted
 * dialogs must get their answers before the action that asks.
 */
#include <QMenu>
#include <QTableView>

#include "MainWindowFixture.h"
#include "shell/ui/Fonts.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// A null mark stands for a cell left empty, and a student made without a name gets an empty one.
QVariantMap student(const QString& number, const QVariant& mark, const QString& name = {}) {
    return {{u"学号"_s, number}, {u"期末"_s, mark}, {u"姓名"_s, name}};
}

// A column of the grid in the order it shows the records.
QStringList shown(const RecordSet& records, int column) {
    QStringList out;
    for (int row = 0; row < records.recordCount(); ++row) out << records.textAt(row, column);
    return out;
}

}  // namespace

TEST_F(MainWindowTest, SortingOrdersTheGridByTheChosenColumn) {
    // Records get their keys in the order written here, so keys 1 to 4 belong to numbers 9, 10, 3
    // and 11. The expected orders below depend on that.
    const QString path =
        makeSingleBook(dir.path(u"s.vmb"_s), {student(u"9"_s, 70), student(u"10"_s, QVariant()),
                                              student(u"3"_s, 90), student(u"11"_s, 70)});
    open(path);
    // Before any header click the key column is used.
    trigger(u"px1");
    EXPECT_EQ(state->data1.recordSourceText(), u"Select * From 地址薄 Order By [Au_ID]desc"_s);
    EXPECT_EQ(shown(state->data1, 1), (QStringList{u"11"_s, u"3"_s, u"10"_s, u"9"_s}));

    clickHeader(1);
    // One column is made narrow so that the loop below can show that sorting sets the widths back.
    window->grid()->view()->setColumnWidth(5, 30);
    trigger(u"pa2");
    EXPECT_EQ(state->data1.recordSourceText(), u"Select * From 地址薄 Order By [学号]asc"_s);
    EXPECT_EQ(shown(state->data1, 1), (QStringList{u"10"_s, u"11"_s, u"3"_s, u"9"_s}));  // as text
    for (int c = 0; c < 13; ++c) EXPECT_EQ(window->grid()->view()->columnWidth(c), twips(700));
    EXPECT_EQ(state->data1.position(), 0);

    clickHeader(10);
    trigger(u"pa2");
    // The marks in this order are empty, 70, 70, 90. Number 9 has key 1 and number 11 key 4, which
    // settles the tie.
    EXPECT_EQ(shown(state->data1, 1),
              (QStringList{u"10"_s, u"9"_s, u"11"_s, u"3"_s}));  // empty first, ties in key order
    trigger(u"px1");
    EXPECT_EQ(state->data1.recordSourceText(), u"Select * From 地址薄 Order By [期末]desc"_s);
    // Only the marks are reversed: the two 70s stay in key order, 9 before 11, when sorting
    // downwards too.
    EXPECT_EQ(shown(state->data1, 1),
              (QStringList{u"3"_s, u"9"_s, u"11"_s, u"10"_s}));  // empty last
    EXPECT_EQ(columnText(path, u"学号"_s),
              (QStringList{u"9"_s, u"10"_s, u"3"_s, u"11"_s}));  // the file is untouched

    clickHeader(0);
    trigger(u"pa2");
    EXPECT_EQ(shown(state->data1, 1), (QStringList{u"9"_s, u"10"_s, u"3"_s, u"11"_s}));
}

TEST_F(MainWindowTest, SortingByASubjectWhoseNameLooksLikeSql) {
    // The quote, bracket, comma and "desc" would end the name or add a second sort column if the
    // text were taken apart as SQL. It has to stay one column name.
    const QString subject = u"语\"文]A' desc, [学号"_s;
    const QString path = makeSubjectsBook(dir.path(u"g.vmb"_s), {subject, u"数学"_s},
                                          {{{u"学号"_s, u"1"_s}, {subject, 60}},
                                           {{u"学号"_s, u"2"_s}, {subject, 90}},
                                           {{u"学号"_s, u"3"_s}, {subject, 75}}});
    open(path);
    clickHeader(4);
    trigger(u"pa2");
    EXPECT_EQ(state->data1.recordSourceText(),
              u"Select * From 地址薄 Order By [语\"文]A' desc, [学号]asc"_s);
    // The marks are 60, 75, 90 for students 1, 3, 2, so the order shows that the oddly named
    // column itself was sorted.
    EXPECT_EQ(shown(state->data1, 1), (QStringList{u"1"_s, u"3"_s, u"2"_s}));
    trigger(u"px1");
    EXPECT_EQ(shown(state->data1, 1), (QStringList{u"2"_s, u"3"_s, u"1"_s}));
}

TEST_F(MainWindowTest, RemovingAStudentAsksTwiceAndMovesOn) {
    const QString path = makeSingleBook(dir.path(u"r.vmb"_s),
                                        {student(u"1"_s, 1, u"甲"_s), student(u"2"_s, 2, u"乙"_s),
                                         student(u"3"_s, 3, u"丙"_s), student(u"4"_s, 4)});
    open(path);
    trigger(u"bianjichenji");
    RecordSet& records = state->data1;

    records.moveTo(1);
    dialogs.clear();
    trigger(u"delstudent");  // No to the first question
    dialogs.answer(Answer::Yes);
    trigger(u"delstudent");  // Yes, then No to the warning
    // One prompt came from the first attempt and two from the second. A question with no answer
    // queued counts as No.
    ASSERT_EQ(dialogs.prompts.size(), 3);
    EXPECT_EQ(dialogs.prompts[0].text, u"你想删除学生：\r\n乙   吗？"_s);
    EXPECT_EQ(dialogs.prompts[0].title, u"删除学生"_s);
    EXPECT_EQ(dialogs.prompts[0].buttons, Buttons::YesNo);
    EXPECT_EQ(dialogs.prompts[0].icon, Icon::None);
    EXPECT_EQ(dialogs.prompts[2].text, u"删除后可以用“编辑”菜单中的“撤销”或“修改记录”恢复。你真的要删除吗？"_s);
    EXPECT_EQ(dialogs.prompts[2].title, u"警告"_s);
    EXPECT_EQ(dialogs.prompts[2].buttons, Buttons::YesNo);
    EXPECT_EQ(dialogs.prompts[2].icon, Icon::Exclamation);
    EXPECT_EQ(records.recordCount(), 4);

    dialogs.answer(Answer::Yes);
    dialogs.answer(Answer::Yes);
    trigger(u"delstudent");
    // The removed record's key is not given to another: 3 and 4 keep theirs.
    EXPECT_EQ(columnText(path, u"Au_ID"_s), (QStringList{u"1"_s, u"3"_s, u"4"_s}));
    EXPECT_EQ(records.textAt(records.position(), 3), u"丙"_s);  // the next one
    // As the warning says, 撤销 brings the student back.
    trigger(u"chexiao");
    EXPECT_EQ(columnText(path, u"Au_ID"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    dialogs.clear();
    records.moveTo(1);
    dialogs.answer(Answer::Yes);
    dialogs.answer(Answer::Yes);
    trigger(u"delstudent");
    EXPECT_EQ(columnText(path, u"Au_ID"_s), (QStringList{u"1"_s, u"3"_s, u"4"_s}));

    // The last in the current order: the first becomes current. Sorted, the last is 甲.
    clickHeader(1);
    // Numbers downwards are 4, 3, 1, so the last record is the one with the lowest key. This tells
    // the shown order from the key order.
    trigger(u"px1");
    records.moveLast();
    dialogs.clear();
    dialogs.answer(Answer::Yes);
    dialogs.answer(Answer::Yes);
    trigger(u"delstudent");
    EXPECT_EQ(dialogs.prompts[0].text, u"你想删除学生：\r\n甲   吗？"_s);
    EXPECT_EQ(columnText(path, u"Au_ID"_s), (QStringList{u"3"_s, u"4"_s}));
    EXPECT_EQ(records.position(), 0);
    EXPECT_EQ(records.textAt(0, 1), u"4"_s);

    records.moveTo(0);  // no name: the question carries the blanks alone
    dialogs.clear();
    // No answer is queued, so this stops at the first question and the student stays, which the
    // count of 2 at the end relies on.
    trigger(u"delstudent");
    EXPECT_EQ(dialogs.prompts[0].text, u"你想删除学生：\r\n   吗？"_s);

    // With no current record nothing is asked.
    records.moveTo(records.recordCount());
    // The position one past the last record is how the test gets a state without a current record.
    dialogs.clear();
    trigger(u"delstudent");
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    EXPECT_EQ(records.recordCount(), 2);
}
