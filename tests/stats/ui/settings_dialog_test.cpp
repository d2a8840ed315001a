/*
 * Drives the statistics settings dialog through the window fixture and checks both what its
 * controls show and what reaches state->settings. A test opens a book, calls showSettings(), works
 * the controls and then reads the settings. They change at three moments: filling the dialog sets
 * the subject names and the first subject's field, a click on an option sets the scope, and
 * confirming takes the marks. Confirming hides the dialog and keeps it for the next showing, while
 * cancelling or closing unloads it, so the next one is filled from the book then open.
 */
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QTest>

#include "StatsWindowFixture.h"
#include "gradebook/Schema.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// As the teacher types over the box's text (keyClicks knows no Chinese keys).
void typeInto(QLineEdit* box, const QString& text) {
    // insert() replaces the selected text. Without the selection the new text would join the old,
    // so 65 typed into a box holding 60 would give 6065.
    box->selectAll();
    box->insert(text);
}

}  // namespace

TEST_F(StatsWindowTest, AFreshDialogShowsTheDefaultsAndTicksEverySubject) {
    open(subjectsBook(u"三一班.vmb"_s));
    // These marks differ from the 60 and 80 the dialog shows, and 8 is the scope of the option it
    // leaves unticked. That way a showing that wrote its own defaults into the settings would be
    // noticed below.
    state->settings.passScore = 70;
    state->settings.excellentScore = 90;
    state->settings.countScope = 8;

    StatsSettingsDialog* dialog = showSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->objectName(), u"cjszForm"_s);
    EXPECT_EQ(dialog->windowTitle(), u"统计设置"_s);
    EXPECT_EQ(dialog->passBox()->text(), u"60"_s);
    EXPECT_EQ(dialog->excellentBox()->text(), u"80"_s);
    EXPECT_TRUE(dialog->allStudentsOption()->isChecked());
    EXPECT_FALSE(dialog->formalStudentsOption()->isChecked());
    for (QListWidget* list : {dialog->totalList(), dialog->passList()}) {
        EXPECT_EQ(texts(list), kThreeSubjects);
        EXPECT_EQ(ticks(list), QList<bool>({true, true, true}));
    }
    EXPECT_TRUE(dialog->totalFrame()->isEnabled());
    EXPECT_TRUE(dialog->passFrame()->isEnabled());
    // Counted from zero in the book's field list: four fields come before the first subject.
    EXPECT_EQ(state->settings.firstSubjectField, 4);
    // The names are joined in list order with no separator.
    EXPECT_EQ(state->settings.subjectNames, u"语文数学外语"_s);
    // Only 确定 takes the marks, only a click the scope.
    EXPECT_EQ(state->settings.passScore, 70);
    EXPECT_EQ(state->settings.excellentScore, 90);
    EXPECT_EQ(state->settings.countScope, 8);
    // The dialog must be centred on the window, give or take rounding. The offsets across and down
    // are added: 2 and 2 pass, 3 and 2 do not.
    const QPoint offset = dialog->frameGeometry().center() - window->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4);
}

TEST_F(StatsWindowTest, ConfirmTakesTheTicksAndTheMarksAndOnlyHidesTheDialog) {
    open(subjectsBook(u"三一班.vmb"_s));
    StatsSettingsDialog* dialog = showSettings();
    ASSERT_NE(dialog, nullptr);
    // Item 1 is the middle subject, so the totals keep indexes 0 and 2. The pass list has its own
    // ticks and still gives all three.
    dialog->totalList()->item(1)->setCheckState(Qt::Unchecked);
    dialog->confirmButton()->click();
    EXPECT_EQ(state->settings.totalSubjects, QList<int>({0, 2}));
    EXPECT_EQ(state->settings.passSubjects, QList<int>({0, 1, 2}));
    EXPECT_EQ(state->settings.passScore, 60);
    EXPECT_EQ(state->settings.excellentScore, 80);
    EXPECT_FALSE(dialog->isVisible());
    // Hidden but still loaded: the lookup finds the same object.
    EXPECT_EQ(settingsDialog(), dialog);

    // Halves go to the even neighbour, so 65.5 becomes 66 but 64.5 becomes 64. A leading blank and
    // anything after the number are ignored, and a text without a number, or an empty one, counts
    // as 0.
    const struct {
        QString text;
        int16_t mark;
    } marks[] = {{u"65.5"_s, 66}, {u"64.5"_s, 64}, {u" 72分"_s, 72}, {u"及格"_s, 0}, {u""_s, 0}};
    for (const auto& m : marks) {
        // Each confirmation hides the dialog, so it is shown again for every mark. It must be the
        // same object, because the loop goes on using the first pointer.
        ASSERT_EQ(showSettings(), dialog);
        typeInto(dialog->passBox(), m.text);
        typeInto(dialog->excellentBox(), m.text);
        dialog->confirmButton()->click();
        EXPECT_EQ(state->settings.passScore, m.mark) << m.text.toStdString();
        EXPECT_EQ(state->settings.excellentScore, m.mark) << m.text.toStdString();
    }
    // Even the texts without a number are taken without a message.
    EXPECT_TRUE(dialogs.prompts.isEmpty());
}

TEST_F(StatsWindowTest, AMarkOutsideTheSettingsRangeIsRefusedAndTheDialogStays) {
    open(subjectsBook(u"三一班.vmb"_s));
    StatsSettingsDialog* dialog = showSettings();
    ASSERT_NE(dialog, nullptr);
    // 40000 is more than 32767, the largest value of the int16_t that holds the marks in the table
    // of the test before.
    typeInto(dialog->passBox(), u"40000"_s);
    dialog->confirmButton()->click();
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().title, u"设置-提示"_s);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(state->settings.passScore, 60);
    // What the refused dialog shows stays in force: every subject, ticked when it was filled.
    EXPECT_EQ(state->settings.totalSubjects, (QList<int>{0, 1, 2}));
}

TEST_F(StatsWindowTest, AConfirmedDialogComesBackAsItWasEvenForAnotherBook) {
    open(subjectsBook(u"三一班.vmb"_s));
    StatsSettingsDialog* dialog = showSettings();
    ASSERT_NE(dialog, nullptr);
    dialog->passList()->item(2)->setCheckState(Qt::Unchecked);
    typeInto(dialog->passBox(), u"65"_s);
    // A real click is sent because the click itself sets the scope. The setting is 8 before the
    // dialog is confirmed.
    QTest::mouseClick(dialog->formalStudentsOption(), Qt::LeftButton);
    EXPECT_EQ(state->settings.countScope, 8);
    dialog->confirmButton()->click();

    // This book has other subjects, yet the hidden dialog is shown again without being refilled:
    // the lists, the ticks, the mark and the subject names all stay those of the first book.
    open(subjectsBook(u"三二班.vmb"_s, {}, {u"物理"_s, u"化学"_s}));
    ASSERT_EQ(showSettings(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(texts(dialog->passList()), kThreeSubjects);
    EXPECT_EQ(ticks(dialog->passList()), QList<bool>({true, true, false}));
    EXPECT_EQ(dialog->passBox()->text(), u"65"_s);
    EXPECT_TRUE(dialog->formalStudentsOption()->isChecked());
    EXPECT_EQ(state->settings.subjectNames, u"语文数学外语"_s);

    // The option buttons still act on the settings after the dialog has come back: all students is
    // scope 1, formal students is 8.
    QTest::mouseClick(dialog->allStudentsOption(), Qt::LeftButton);
    EXPECT_EQ(state->settings.countScope, 1);
}

TEST_F(StatsWindowTest, CancelUnloadsSoTheNextShowingFillsFromTheOpenBook) {
    open(subjectsBook(u"三一班.vmb"_s));
    StatsSettingsDialog* dialog = showSettings();
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog->passBox(), u"70"_s);
    QTest::mouseClick(dialog->formalStudentsOption(), Qt::LeftButton);
    dialog->cancelButton()->click();
    // The old pointer is read for the last time here, before settle(). The dialog shown afterwards
    // gets its pointer from showSettings().
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(settingsDialog(), nullptr);
    settle();
    // Cancelling drops the typed 70 but does not undo the scope, which was set at the click.
    EXPECT_EQ(state->settings.countScope, 8);
    EXPECT_EQ(state->settings.passScore, 60);

    open(subjectsBook(u"三二班.vmb"_s, {}, {u"物理"_s, u"化学"_s}));
    dialog = showSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(texts(dialog->totalList()), QStringList({u"物理"_s, u"化学"_s}));
    EXPECT_EQ(state->settings.subjectNames, u"物理化学"_s);
    EXPECT_EQ(state->settings.firstSubjectField, 4);
    EXPECT_EQ(dialog->passBox()->text(), u"60"_s);
    // A new dialog ticks all students whatever the scope is, so option and setting disagree until
    // one of the options is clicked.
    EXPECT_TRUE(dialog->allStudentsOption()->isChecked());
    EXPECT_EQ(state->settings.countScope, 8);

    // The close box unloads it as 取消 does.
    dialog->close();
    EXPECT_EQ(settingsDialog(), nullptr);
    settle();
    ASSERT_NE(showSettings(), nullptr);
    EXPECT_EQ(state->settings.subjectNames, u"物理化学"_s);
}

TEST_F(StatsWindowTest, WithoutABookTheDialogSaysSoAndIsNotLoaded) {
    // A value set beforehand shows that a refused showing leaves the subject names alone.
    state->settings.subjectNames = u"语文"_s;
    EXPECT_EQ(showSettings(), nullptr);
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, u"请打开一个各科成绩册，再进行统计设置！"_s);
    EXPECT_EQ(dialogs.last().title, u"设置-提示"_s);
    EXPECT_EQ(dialogs.last().buttons, Buttons::Ok);
    EXPECT_EQ(dialogs.last().icon, Icon::None);
    EXPECT_EQ(find<StatsSettingsDialog>(u"cjszForm"), nullptr);
    EXPECT_EQ(state->settings.subjectNames, u"语文"_s);

    open(subjectsBook(u"三一班.vmb"_s));
    ASSERT_NE(showSettings(), nullptr);
    EXPECT_EQ(state->settings.subjectNames, u"语文数学外语"_s);
}

TEST_F(StatsWindowTest, ASingleSubjectBookLeavesOnlyTheMarksAndTheScope) {
    open(subjectsBook(u"三一班.vmb"_s));
    // This puts the names of three subjects into the settings. Cancelling then unloads the dialog,
    // so the next showing has to fill itself from the single-subject book.
    confirmSettings();
    settingsDialog()->cancelButton()->click();
    settle();

    open(singleBook(u"数学.vmb"_s));
    StatsSettingsDialog* dialog = showSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->totalFrame()->isEnabled());
    EXPECT_FALSE(dialog->passFrame()->isEnabled());
    EXPECT_EQ(dialog->totalList()->count(), 0);
    EXPECT_EQ(dialog->passList()->count(), 0);
    EXPECT_TRUE(dialog->passBox()->isEnabled());
    EXPECT_TRUE(dialog->formalStudentsOption()->isEnabled());
    // Filling from a single-subject book leaves the earlier names in place.
    EXPECT_EQ(state->settings.subjectNames, u"语文数学外语"_s);

    typeInto(dialog->passBox(), u"55"_s);
    dialog->confirmButton()->click();
    EXPECT_EQ(state->settings.passScore, 55);
    // Confirming with empty lists clears both selections, while the names still stay.
    EXPECT_TRUE(state->settings.totalSubjects.isEmpty());
    EXPECT_TRUE(state->settings.passSubjects.isEmpty());
    EXPECT_EQ(state->settings.subjectNames, u"语文数学外语"_s);
}

TEST_F(StatsWindowTest, AnExaminationNumberIsNoSubject) {
    const QString path = dir.path(u"考号.vmb"_s);
    QList<FieldDef> fields = subjectsFields({u"语文"_s, u"数学"_s});
    // Inserted at index 4, just before the first subject, the number column pushes that subject to
    // 5 and must not appear in the list itself.
    fields.insert(4, FieldDef{u"考号"_s, false, 12, false});
    ASSERT_TRUE(createBook(path, fields, nullptr));
    open(path);
    StatsSettingsDialog* dialog = showSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(texts(dialog->totalList()), QStringList({u"语文"_s, u"数学"_s}));
    EXPECT_EQ(state->settings.firstSubjectField, 5);
}

// Every caption whole inside its control, and the lists three columns wide.
TEST_F(StatsWindowTest, TheDialogsTextsFitTheirControls) {
    // Nine subjects make three full rows if the list really has three columns.
    open(subjectsBook(u"三一班.vmb"_s, {},
                      {u"语文"_s, u"数学"_s, u"外语"_s, u"物理"_s, u"化学"_s, u"生物"_s, u"政治"_s,
                       u"历史"_s, u"地理"_s}));
    StatsSettingsDialog* dialog = showSettings();
    ASSERT_NE(dialog, nullptr);
    for (QLabel* label : dialog->findChildren<QLabel*>())
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
    for (QRadioButton* option : dialog->findChildren<QRadioButton*>())
        EXPECT_LE(option->sizeHint().width(), option->width()) << option->text().toStdString();
    // The 12 pixels leave room for the button's edges: a caption 40 wide needs a button of at
    // least 52.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 12, button->width())
            << button->text().toStdString();
    for (QGroupBox* frame : {dialog->totalFrame(), dialog->passFrame()})
        EXPECT_LE(frame->fontMetrics().horizontalAdvance(frame->title()) + 16, frame->width());
    for (QLineEdit* box : {dialog->passBox(), dialog->excellentBox()})
        EXPECT_LE(box->fontMetrics().height(), box->contentsRect().height());

    QListWidget* list = dialog->totalList();
    QSet<int> lefts;
    for (int i = 0; i < list->count(); ++i) {
        const QRect r = list->visualItemRect(list->item(i));
        // Items of one column share a left edge, so the number of different edges is the number of
        // columns. An item reaching past the viewport is left out, so a column seen only by
        // scrolling does not count.
        if (r.right() <= list->viewport()->width()) lefts.insert(r.left());
        // A two-character subject shows whole beside its tick box.
        EXPECT_LE(list->fontMetrics().horizontalAdvance(list->item(i)->text()) + 20, r.width());
    }
    EXPECT_EQ(lefts.size(), 3);

    // A picture is written only when the variable names a folder, so an ordinary run leaves no
    // file behind.
    const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(dialog->grab().save(QDir(folder).filePath(u"cjszForm.png"_s)));
    }
}
