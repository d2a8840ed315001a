/*
 * Tests the dialog that sorts report columns into groups and the subtotal window that results from
 * confirming them. The fixture opens the dialog from Form3 and works its controls by object name;
 * a test ticks columns, builds groups with Command1 and confirms with Command4. Confirming
 * replaces the source columns in state->report with one column per group, so values needed for
 * comparison have to be read beforehand. The dialog is not modal, which lets a test change the
 * table while groups are waiting.
 */
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ReportFixture.h"
#include "shell/ui/Fonts.h"
#include "reports/Totals.h"
#include "reports/ui/SubtotalDialog.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class SubtotalTest : public ReportWindowTest {
protected:
    // Gives null if the key opened no dialog. The other helpers look the dialog up again on each
    // call, so they work on whichever one is open now.
    SubtotalDialog* openForm8() {
        press(form3(), kSubtotalKey);
        return reports().openSubtotalDialog();
    }
    // Inside Form8: the main window has controls of the same names.
    template <typename T>
    T* control(const char16_t* name) {
        // The dialog must be open here, as its pointer is used at once.
        return reports().openSubtotalDialog()->findChild<T*>(QString::fromUtf16(name));
    }
    QListWidget* list1() { return control<QListWidget>(u"List1"); }
    QListWidget* list2() { return control<QListWidget>(u"List2"); }
    void click(const char16_t* name) { control<QPushButton>(name)->click(); }
    void tick(int entry) { list1()->item(entry)->setCheckState(Qt::Checked); }
    // Entries are list positions counted from zero, while the captions count columns from one:
    // group({0, 2}) appears as 小计(13).
    void group(std::initializer_list<int> entries) {
        for (int e : entries) tick(e);
        click(u"Command1");
    }
    QStringList entries(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
};

}  // namespace

TEST_F(SubtotalTest, Form8ListsTheColumnsWithAClass) {
    analyseThreeClasses();
    state->report.cell(1, 1).clear();  // an analysis whose first student had no class
    SubtotalDialog* form8 = openForm8();
    ASSERT_NE(form8, nullptr);
    EXPECT_TRUE(form8->isVisible());
    EXPECT_FALSE(form8->isModal());
    EXPECT_EQ(form8->objectName(), QStringLiteral("Form8"));
    EXPECT_EQ(form8->windowTitle(), QStringLiteral("分组小计设置"));
    EXPECT_EQ(form8->size(), QSize(twips(5235), twips(3600)));
    EXPECT_LE(
        (form8->frameGeometry().center() - form3().frameGeometry().center()).manhattanLength(), 4);

    struct Control {
        const char16_t* name;
        const char16_t* text;
        QRect place;
    };
    const auto at = [](int l, int t, int w, int h) {
        return QRect(twips(l), twips(t), twips(w), twips(h));
    };
    EXPECT_EQ(control<QGroupBox>(u"Frame1")->title(), QStringLiteral("选择每组包含的列"));
    EXPECT_EQ(control<QGroupBox>(u"Frame1")->geometry(), at(120, 120, 2055, 1935));
    EXPECT_EQ(control<QGroupBox>(u"Frame2")->title(), QStringLiteral("各组列表"));
    EXPECT_EQ(control<QGroupBox>(u"Frame2")->geometry(), at(3240, 120, 1815, 1935));
    // Both lists have the same origin because a widget's geometry is relative to its parent, not
    // to the dialog.
    EXPECT_EQ(list1()->geometry(), at(120, 240, 1815, 1530));
    EXPECT_EQ(list2()->geometry(), at(120, 240, 1575, 1500));
    const Control buttons[] = {{u"Command1", u"建组(&J)", at(2280, 600, 855, 375)},
                               {u"Command2", u"删除(&D)", at(2280, 1320, 855, 375)},
                               {u"Command3", u"取消(&C)", at(3720, 2400, 975, 375)},
                               {u"Command4", u"确定(&O)", at(3720, 3000, 975, 375)}};
    for (const Control& c : buttons) {
        auto* b = control<QPushButton>(c.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf16(c.text));
        EXPECT_EQ(b->geometry(), c.place);
    }
    auto* label1 = form8->findChild<QLabel*>(QStringLiteral("Label1"));
    EXPECT_EQ(label1->text(), QStringLiteral("组 名"));
    EXPECT_EQ(label1->geometry(), at(360, 2280, 735, 255));
    EXPECT_EQ(label1->font().pointSize(), 12);
    EXPECT_EQ(form8->findChild<QLineEdit*>(QStringLiteral("Text1"))->geometry(),
              at(360, 2640, 1455, 375));

    // The second column lost its class and is left out, so 三班 is at list position 1 although it is
    // column 2 of the table.
    EXPECT_EQ(entries(list1()), (QStringList{QStringLiteral("一班"), QStringLiteral("三班")}));
    EXPECT_EQ(list1()->item(0)->checkState(), Qt::Unchecked);
    // The note about the column limit stays hidden as long as no column lies beyond it.
    EXPECT_FALSE(form8->findChild<QLabel*>(QStringLiteral("Label2"))->isVisible());
}

TEST_F(SubtotalTest, BuildingAndDeletingGroups) {
    analyseThreeClasses();
    openForm8();
    click(u"Command1");  // nothing ticked
    EXPECT_EQ(list2()->count(), 0);
    group({0, 2});
    EXPECT_EQ(entries(list2()), QStringList{QStringLiteral("小计(13)")});
    // Building a group clears its ticks. Otherwise the next group would take over the columns of
    // the last one.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list1()->item(i)->checkState(), Qt::Unchecked);
    group({0, 1});
    group({2});
    group({2});  // a column may be in several groups
    EXPECT_EQ(entries(list2()),
              (QStringList{QStringLiteral("小计(13)"), QStringLiteral("小计(12)"),
                           QStringLiteral("小计(3)"), QStringLiteral("小计(3)")}));

    click(u"Command2");  // nothing selected
    EXPECT_EQ(list2()->count(), 4);
    // Row 1 is 小计(12). The remaining groups must keep their order, and of the two equal captions
    // neither may disappear with it.
    list2()->setCurrentRow(1);
    click(u"Command2");
    EXPECT_EQ(entries(list2()), (QStringList{QStringLiteral("小计(13)"), QStringLiteral("小计(3)"),
                                             QStringLiteral("小计(3)")}));
    EXPECT_TRUE(dialogs.prompts.isEmpty());

    // 取消 forgets the groups.
    click(u"Command3");
    settle();
    EXPECT_EQ(reports().openSubtotalDialog(), nullptr);
    openForm8();
    EXPECT_EQ(list2()->count(), 0);
}

TEST_F(SubtotalTest, ConfirmWithoutAGroupAsksForOne) {
    analyseThreeClasses();
    SubtotalDialog* form8 = openForm8();
    click(u"Command4");
    ASSERT_EQ(dialogs.messageTexts(),
              QStringList{QStringLiteral("请建组，确定要将哪几列进行小计。")});
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Velmora"));
    EXPECT_TRUE(form8->isVisible());
    // The refusal comes before anything is changed: the three columns are still there and no
    // subtotal window was opened.
    EXPECT_EQ(state->report.reportColumns, 3);
    EXPECT_EQ(reports().openXjForm(), nullptr);
}

TEST_F(SubtotalTest, ConfirmShowsTheSubtotalsInXjFormAndLocksForm3) {
    analyseThreeClasses();
    const QString form3Text = form3().text();
    // Read now because confirming writes the subtotals over these columns.
    const QString oneBest = state->report.cell(25, 0);
    openForm8();
    group({0, 1});
    group({0});
    click(u"Command4");
    settle();

    const ReportTable& t = state->report;
    // Three class columns became two subtotal columns, one for each group.
    EXPECT_EQ(t.reportColumns, 2);
    EXPECT_EQ(t.cell(0, 0), QStringLiteral("小计"));
    EXPECT_EQ(t.cell(1, 0), QStringLiteral("(12)"));
    EXPECT_EQ(t.cell(1, 1), QStringLiteral("(1)"));
    // Row 3 is added up within a group. Column 1 alone gives 40, and columns 1 and 2 give 85, so
    // the second class contributes 45.
    EXPECT_EQ(t.cell(3, 0), QStringLiteral("85"));
    EXPECT_EQ(t.cell(3, 1), QStringLiteral("40"));
    EXPECT_EQ(t.cell(1, 2), QString());  // the former third column is gone
    EXPECT_EQ(t.cell(25, 0), oneBest);   // one student listed in both groups
    EXPECT_EQ(t.cell(25, 1), oneBest);

    ReportWindow* xj = reports().openXjForm();
    ASSERT_NE(xj, nullptr);
    EXPECT_TRUE(xj->isVisible());
    EXPECT_EQ(xj->text(), totalsText());
    EXPECT_EQ(reports().openSubtotalDialog(), nullptr);
    // Form3 keeps showing the old report although the table behind it now holds subtotals. Both
    // its total keys are locked, since they would work on columns it does not show.
    EXPECT_EQ(form3().text(), form3Text);
    EXPECT_FALSE(form3().buttonEnabled(kTotalKey));
    EXPECT_FALSE(form3().buttonEnabled(kSubtotalKey));
    EXPECT_TRUE(xj->buttonEnabled(kTotalKey));

    // A later analysis enables 合计 again, but 小计 stays off until Form3 is closed.
    putSingleColumn(state->report, 0, QStringLiteral("四班"), kToday,
                    classMarks(QStringLiteral("赵"), 5, 70));
    // Leaves the new class as the only counted column, as if the analysis had started a fresh
    // table.
    state->report.reportColumns = 1;
    showAnalysis();
    EXPECT_TRUE(form3().buttonEnabled(kTotalKey));
    EXPECT_FALSE(form3().buttonEnabled(kSubtotalKey));
}

TEST_F(SubtotalTest, XjFormTotalsItsOwnColumns) {
    analyseThreeClasses();
    const QString form3Text = form3().text();
    openForm8();
    group({0, 1});
    group({2});
    click(u"Command4");
    ReportWindow& xj = reports().xjForm();
    press(xj, kTotalKey);
    const ReportTable& t = state->report;
    EXPECT_EQ(t.cell(0, 2), QStringLiteral("合计"));
    // The groups cover each class once, so the total equals that of the three classes: 85 from the
    // first group and 38 from the second make 123.
    EXPECT_EQ(t.cell(3, 2), QStringLiteral("123"));
    EXPECT_EQ(xj.text(), totalsText());
    EXPECT_FALSE(xj.buttonEnabled(kTotalKey));
    EXPECT_EQ(form3().text(), form3Text);

    // The subtotals of yesterday are class columns to 合计: totalled without the
    // best students, in the subtotal window's own class layout.
    ReportWindow& again = reports().xjForm();
    // The first total switched the key off, so it is switched on by hand for a second one.
    again.setButtonEnabled(kTotalKey, true);
    state->report.cell(0, 2).clear();
    state->clock.fix(kToday.addDays(1));
    press(again, kTotalKey);
    EXPECT_EQ(t.cell(1, 2), QStringLiteral("07/05/08"));
    EXPECT_EQ(t.cell(29, 2), QString());
    EXPECT_EQ(again.text(), classTotalsSubtotalText(t, state->settings));
}

TEST_F(SubtotalTest, OnlyTheFirstNineColumnsCanBeGrouped) {
    for (int c = 0; c < 11; ++c)
        putSingleColumn(state->report, c, QStringLiteral("%1班").arg(c + 1), kToday,
                        classMarks(QStringLiteral("甲"), 3, 70));
    showAnalysis();
    openForm8();
    // Eleven columns are filled but only positions 0 to 8 are listed. Captions run the column
    // numbers together, as in 小计(13) for columns 1 and 3, which stays readable only while each
    // number has one digit.
    EXPECT_EQ(list1()->count(), 9);
    EXPECT_EQ(list1()->item(8)->text(), QStringLiteral("9班"));
    auto* note = control<QLabel>(u"Label2");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("只能选前9列，其后的列不能分组"));
}

TEST_F(SubtotalTest, AGroupWhoseColumnsWereEmptiedSinceIsRefused) {
    analyseThreeClasses();
    SubtotalDialog* form8 = openForm8();
    group({0, 2});
    dialogs.answer(Answer::Yes);
    // Form3 can be used while the dialog is open. Clearing it empties the columns, but the group
    // already built stays in the dialog and now refers to nothing.
    press(form3(), kClearKey);
    click(u"Command4");
    // The first message is the clear question, the second the refusal, which names the group
    // concerned.
    ASSERT_EQ(dialogs.messageTexts().size(), 2);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("小计(13)")));
    EXPECT_TRUE(form8->isVisible());
    EXPECT_EQ(state->report.reportColumns, 0);
    EXPECT_EQ(reports().openXjForm(), nullptr);
}
