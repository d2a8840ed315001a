/*
 * Drives the menu commands packetOut and packetIn through the real dialogs and checks the
 * messages, the book files and the open grid. Each test first queues answers for the file dialogs
 * with dialogs.choose and a callback with whenShown, and only then calls trigger, which does not
 * return until the dialogs are done. Queued file answers are used up in order, and dialogs.prompts
 * keeps what was asked or told, latest at the end.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include "MainWindowFixture.h"
#include "collect/ui/PacketDialogs.h"
#include "gradebook/ChangeLog.h"

using namespace velmora;
using namespace velmora::collect;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

class CollectMenuTest : public MainWindowTest {
protected:
    // Runs f on the named dialog once it is shown, then closes it with accept.
    template <typename Dialog>
    void whenShown(const char16_t* name, std::function<void(Dialog*)> f) {
        // The timer fires in the event loop that the modal dialog runs, so whenShown must be
        // called before the trigger that opens it. An ASSERT failing inside f returns from f only,
        // and the dialog is still accepted, which lets trigger return.
        QTimer::singleShot(0, [this, name, f] {
            auto* dialog = find<Dialog>(name);
            ASSERT_NE(dialog, nullptr);
            f(dialog);
            // A picture of the dialog for looking at it (under Xvfb), when asked for.
            if (const QByteArray shot = qgetenv("VELMORA_SHOT_DIR"); !shot.isEmpty()) {
                QString file = QString::fromLocal8Bit(shot) + u"/"_s + dialog->objectName();
                // A name already taken gets a counter: packetDialog, then packetDialog~2, then
                // packetDialog~3. Cutting at the tilde drops the previous counter before the next
                // is added.
                for (int n = 2; QFile::exists(file + u".png"_s); ++n) file = file.section(u'~', 0, 0) + u"~"_s + QString::number(n);
                dialog->grab().save(file + u".png"_s);
            }
            dialog->accept();
        });
    }
};

}  // namespace

TEST_F(CollectMenuTest, PacketOutThenBackThroughTheReviewIntoTheOpenBook) {
    const QString book = makeSubjectsBook(
        dir.path(u"一班.vmb"_s), {u"语文"_s, u"数学"_s},
        {{{u"学号"_s, u"1"_s}, {u"班级"_s, u"一班"_s}, {u"姓名"_s, u"张晓梅"_s}, {u"数学"_s, 80}},
         {{u"学号"_s, u"2"_s}, {u"班级"_s, u"一班"_s}, {u"姓名"_s, u"李建国"_s}, {u"数学"_s, 70}},
         {{u"学号"_s, u"3"_s}, {u"班级"_s, u"一班"_s}, {u"姓名"_s, u"王芳"_s}, {u"数学"_s, 60}}});
    open(book);
    const QString packet = dir.path(u"数学.vmb"_s);
    dialogs.choose(packet);
    whenShown<PacketDialog>(u"packetDialog", [](PacketDialog* d) {
        auto* subjects = d->findChild<QListWidget*>(u"packetSubjects"_s);
        ASSERT_EQ(subjects->count(), 2);
        // Subjects are listed in the book's column order, so item 1 is 数学.
        subjects->item(1)->setCheckState(Qt::Checked);
        d->findChild<QRadioButton*>(u"packetVmb"_s)->setChecked(true);
    });
    trigger(u"packetOut");
    ASSERT_TRUE(dialogs.last().text.contains(u"已写出收集表"_s)) << dialogs.last().text.toStdString();
    // The last prompt is the success message, so the save dialog with its suggested file name is
    // the one before it.
    EXPECT_TRUE(dialogs.prompts[dialogs.prompts.size() - 2].defaultText.endsWith(u"一班-数学-成绩收集表.vmb"_s));

    execSql(packet, u"UPDATE 地址薄 SET 数学 = 85 WHERE 学号 = '1'"_s);
    // Student 3 went out with 60. The packet now says 66 and the book will say 62, which makes the
    // conflict; student 1 changes only in the packet.
    execSql(packet, u"UPDATE 地址薄 SET 数学 = 66 WHERE 学号 = '3'"_s);
    // Meanwhile the 班主任 corrects 王芳 in her own book.
    ASSERT_TRUE(state->data1.setValueAt(2, state->data1.fieldIndex(u"数学"_s), 62));

    dialogs.choose(packet);
    whenShown<MergeDialog>(u"mergeDialog", [](MergeDialog* d) {
        auto* table = d->findChild<QTableWidget*>(u"mergeTable"_s);
        ASSERT_EQ(table->rowCount(), 2);  // the conflict first, then the change merged without a question
        EXPECT_EQ(table->item(0, 0)->text(), u"3 王芳（一班）"_s);
        EXPECT_EQ(table->item(0, 3)->text(), u"62"_s);
        EXPECT_EQ(table->item(0, 4)->text(), u"66"_s);
        EXPECT_EQ(table->item(1, 1)->text(), u"数学"_s);
        EXPECT_EQ(table->item(1, 4)->text(), u"85"_s);
        d->findChild<QPushButton*>(u"allTheirs"_s)->click();
        // The combo box index is compared with the enum value, so its entries must stay in the
        // order of Choice.
        EXPECT_EQ(qobject_cast<QComboBox*>(table->cellWidget(0, 5))->currentIndex(), int(Choice::Theirs));
    });
    trigger(u"packetIn");
    EXPECT_EQ(dialogs.last().text, u"已收回：写入 2 处。可用“编辑 → 撤销”整个撤回。"_s);
    EXPECT_EQ(columnText(book, u"数学"_s), bars(u"85|70|66"));
    // The merge has to reach the grid that is already open as well as the file read in the check
    // above.
    EXPECT_EQ(state->data1.textAt(2, state->data1.fieldIndex(u"数学"_s)), u"66"_s) << "the grid shows the merge";
    EXPECT_EQ(ChangeLog(*state->data1.db()).lastDone().name, u"收回成绩收集表 数学.vmb（数学）"_s);
}

TEST_F(CollectMenuTest, WithoutABookBothCommandsSaySoAndARefusedPacketIsExplained) {
    trigger(u"packetOut");
    EXPECT_EQ(dialogs.last().text, u"请先打开成绩册，再发出成绩收集表。"_s);
    trigger(u"packetIn");
    EXPECT_EQ(dialogs.last().text, u"请先打开发出收集表的成绩册，再收回成绩收集表。"_s);
    const QString book = makeSubjectsBook(dir.path(u"一班.vmb"_s), {u"数学"_s});
    const QString stranger = makeSubjectsBook(dir.path(u"别的.vmb"_s), {u"数学"_s});
    open(book);
    dialogs.choose(stranger);
    // An ordinary gradebook is picked as if it were a packet. It is refused with a message before
    // any review dialog, so no whenShown is queued.
    trigger(u"packetIn");
    EXPECT_TRUE(dialogs.last().text.contains(u"不是成绩收集表"_s)) << dialogs.last().text.toStdString();
}

TEST_F(CollectMenuTest, AYearGroupsBooksGoOutInOnePacketAndComeBackForTheNextSubject) {
    const QString first = makeSubjectsBook(
        dir.path(u"一班.vmb"_s), {u"语文"_s, u"数学"_s},
        {{{u"学号"_s, u"1"_s}, {u"班级"_s, u"一班"_s}, {u"姓名"_s, u"张晓梅"_s}, {u"数学"_s, 80}}});
    const QString second = makeSubjectsBook(
        dir.path(u"二班.vmb"_s), {u"数学"_s, u"英语"_s},
        {{{u"学号"_s, u"1"_s}, {u"班级"_s, u"二班"_s}, {u"姓名"_s, u"李建国"_s}, {u"数学"_s, 70}}});
    open(first);
    const QString packet = dir.path(u"数学.vmb"_s);
    dialogs.choose(first + u"\n"_s + second);  // 添加成绩册…: the open book again, and 二班
    dialogs.choose(packet);
    whenShown<PacketDialog>(u"packetDialog", [this](PacketDialog* d) {
        // This click takes the first queued answer, both book paths; the second is left for the
        // save dialog. The open book is reported as a duplicate and only 二班 is added.
        d->findChild<QPushButton*>(u"packetAddBook"_s)->click();
        EXPECT_EQ(dialogs.last().text, u"一班.vmb 已在列表中。"_s);
        auto* books = d->findChild<QListWidget*>(u"packetBooks"_s);
        ASSERT_EQ(books->count(), 2);
        EXPECT_EQ(books->item(0)->text(), u"一班.vmb（当前成绩册）"_s);
        // Only what both books have; both classes, ticked.
        auto* subjects = d->findChild<QListWidget*>(u"packetSubjects"_s);
        ASSERT_EQ(subjects->count(), 1);
        EXPECT_EQ(subjects->item(0)->text(), u"数学"_s);
        subjects->item(0)->setCheckState(Qt::Checked);
        EXPECT_EQ(d->findChild<QListWidget*>(u"packetClasses"_s)->count(), 2);
        // With every class ticked the list is empty, which stands for no limit rather than for no
        // classes.
        EXPECT_EQ(d->classes(), QStringList());
        books->setCurrentRow(0);
        EXPECT_FALSE(d->findChild<QPushButton*>(u"packetRemoveBook"_s)->isEnabled()) << "the open book stays";
        d->findChild<QRadioButton*>(u"packetVmb"_s)->setChecked(true);
    });
    trigger(u"packetOut");
    ASSERT_TRUE(dialogs.last().text.contains(u"（2 名学生）"_s)) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.prompts[dialogs.prompts.size() - 2].defaultText.endsWith(u"一班等2本-数学-成绩收集表.vmb"_s));

    // Back into the open book: its own student only, and it says whose the rest are.
    execSql(packet, u"UPDATE 地址薄 SET 数学 = 数学 + 5"_s);
    dialogs.choose(packet);
    whenShown<MergeDialog>(u"mergeDialog", [](MergeDialog* d) {
        EXPECT_EQ(d->findChild<QTableWidget*>(u"mergeTable"_s)->rowCount(), 1);
        EXPECT_TRUE(d->findChild<QLabel*>(u"mergeSummary"_s)->text().contains(u"另有 1 名学生属于其他成绩册（二班.vmb 1 名）"_s));
    });
    trigger(u"packetIn");
    EXPECT_EQ(columnText(first, u"数学"_s), bars(u"85"));
    // The packet holds 75 for 二班's student, but merging into 一班 leaves the other book's file at
    // 70.
    EXPECT_EQ(columnText(second, u"数学"_s), bars(u"70"));

    // The next subject, from 二班: the year group is offered again, 二班 first; 移除 takes 一班 out.
    open(second);
    whenShown<PacketDialog>(u"packetDialog", [](PacketDialog* d) {
        auto* books = d->findChild<QListWidget*>(u"packetBooks"_s);
        ASSERT_EQ(books->count(), 2);
        EXPECT_EQ(books->item(0)->text(), u"二班.vmb（当前成绩册）"_s);
        EXPECT_EQ(books->item(1)->text(), u"一班.vmb"_s);
        books->setCurrentRow(1);
        d->findChild<QPushButton*>(u"packetRemoveBook"_s)->click();
        // The comparison holds only when exactly one book is left. The subjects then grow from the
        // shared 数学 to both of 二班's own.
        EXPECT_EQ(d->books(), QStringList{d->books().first()});
        EXPECT_EQ(d->findChild<QListWidget*>(u"packetSubjects"_s)->count(), 2);
    });
    trigger(u"packetOut");  // the save dialog is cancelled: nothing written
}
