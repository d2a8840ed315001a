/*
 * Types marks into the grid of a ranked book and reads totals, failed subjects and ranks back from
 * the file, first with automatic updating off and then on. The book has to be ranked and switched
 * to editing before the first mark is typed. The last step undoes one edit together with the
 * results it moved.
 */
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "StatsWindowFixture.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

TEST_F(StatsWindowTest, TotalsAndRanksFollowAChangedMarkWhenTheBookAsksForIt) {
    const QString path = subjectsBook(u"三一班.vmb"_s, {pupil(u"甲"_s, {{u"语文"_s, 90}, {u"数学"_s, 80}, {u"外语"_s, 70}}),
                                                       pupil(u"乙"_s, {{u"语文"_s, 50}, {u"数学"_s, 70}, {u"外语"_s, 40}})});
    open(path);
    confirmSettings();
    trigger(u"zf");
    EXPECT_EQ(columnText(path, u"总分"_s), bars(u"240|160"));
    trigger(u"bianjichenji");
    QApplication::setActiveWindow(window.get());
    RecordSet& records = state->data1;
    QTableView* view = window->grid()->view();
    // Edits a cell as a user would: opens the editor, replaces the text and presses Enter. The row
    // is looked up on every call, because a change of ranks may reorder the two students.
    auto type = [&](const QString& name, int column, const QString& text) {
        const int row = records.textAt(0, 3) == name ? 0 : 1;
        const QModelIndex cell = records.index(row, column);
        view->setCurrentIndex(cell);
        view->edit(cell);
        QLineEdit* editor = nullptr;
        // Hidden editors may still be children of the viewport, so the visible one is taken.
        for (auto* e : view->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // Enter commits on the next turn of the event loop
    };
    const int chinese = records.fieldIndex(u"语文"_s);
    type(u"乙"_s, chinese, u"100"_s);
    EXPECT_EQ(columnText(path, u"总分"_s), bars(u"240|160"));  // off by default: as described
    trigger(u"zidonggengxin");
    // 99, 70 and 40 make 209. The mark differs from the 100 already stored, so this really is a
    // change.
    type(u"乙"_s, chinese, u"99"_s);
    EXPECT_EQ(columnText(path, u"总分"_s), bars(u"240|209"));
    EXPECT_EQ(columnText(path, u"不及科目"_s), bars(u"0|1"));
    type(u"乙"_s, chinese, u"55"_s);
    type(u"甲"_s, chinese, u"0"_s);  // 150 against 165: the ranks turn round
    EXPECT_EQ(columnText(path, u"总分"_s), bars(u"150|165"));
    EXPECT_EQ(columnText(path, u"名次"_s), bars(u"2|1"));
    // 甲 now fails with 0, and 乙 with 55 and 40.
    EXPECT_EQ(columnText(path, u"不及科目"_s), bars(u"1|2"));
    trigger(u"chexiao");  // the mark and the totals it moved are one change
    // Only the last edit is taken back: 甲 has 90 again, while the 55 of 乙 stays.
    EXPECT_EQ(columnText(path, u"语文"_s), bars(u"90|55"));
    EXPECT_EQ(columnText(path, u"总分"_s), bars(u"240|165"));
    EXPECT_EQ(columnText(path, u"名次"_s), bars(u"1|2"));
}
