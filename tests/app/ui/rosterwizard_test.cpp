/*
 * Walks the wizard that fills the roster of a new grade book through its four ways: entry by hand,
 * automatic numbering, import from another book and copying from Excel. The set-up creates a book,
 * which opens the wizard; the tests then choose options and press its one button page by page.
 * wizardStep() tells where it stands: 1 to 4 for the first choice, 21 to 24 for numbering and
 * names, 41 for the three columns. Results are read from the book file, and text put on the
 * clipboard stands for a copy made in Excel. File names and answers are queued in dialogs before
 * the click that needs them.
 */
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "MainWindowFixture.h"
#include "shell/ui/Fonts.h"
#include "app/ui/RosterWizard.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kNumber = QStringLiteral("学号");
const QString kClass = QStringLiteral("班级");
const QString kName = QStringLiteral("姓名");
const QString kFormal = QStringLiteral("正式否");
const QString kThreeColumns =
    QStringLiteral("请先在Excel中复制学号、班级、姓名这三列（一次复制三列）");


// The clipboard is shared by the whole program, so the set-up clears it and no test starts with
// text left by another.
QClipboard* clipboard() {
    return QGuiApplication::clipboard();
}

// Starts each test with a newly created, empty book and its wizard open on the first page.
class WizardTest : public MainWindowTest {
protected:
    // The order matters: the base set-up comes first, and the file name is queued before the
    // action that asks for it. The name is given without an ending and the book is found under
    // .vmb. The prompts are cleared last so that a test counts only its own. A failed ASSERT here
    // keeps the test body from running.
    void SetUp() override {
        MainWindowTest::SetUp();
        clipboard()->clear();
        dialogs.choose(dir.path(QStringLiteral("三一班")));
        trigger(u"newdk");
        book = dir.path(QStringLiteral("三一班.vmb"));
        dialogs.clear();
        ASSERT_NE(wizard(), nullptr);
    }
    // Looked up on each call, because a closed wizard is no longer found; closed() relies on that.
    RosterWizard* wizard() const { return find<RosterWizard>(u"Form10"); }
    template <typename T>
    T* in(const char16_t* name) const {
        // Only for an open wizard: after it has closed, wizard() is null and this must not be
        // called.
        return wizard()->findChild<T*>(QString::fromUtf16(name));
    }
    // The same button serves all pages; its caption changes between 确 定, 下一步 and 开始 with what the
    // next press does.
    QPushButton* command2() const { return in<QPushButton>(u"Command2"); }
    void next() { command2()->click(); }
    void pick(const char16_t* option) { in<QRadioButton>(option)->click(); }
    // isVisible() is true only while the wizard itself is on the screen too, so a hidden wizard
    // shows no page.
    bool shown(const char16_t* frame) const { return in<QGroupBox>(frame)->isVisible(); }
    bool closed() const { return wizard() == nullptr; }
    // Reads the file that the member book names. A test that creates another book has to change
    // book first, or it would look at the old one.
    QStringList column(const QString& name) const { return columnText(book, name); }
    // Through the numbering page to the names page.
    void number(const QString& start, const QString& count, const QString& className,
                const QString& step) {
        // The first press leaves the choice page, the second one writes the numbered students.
        // setText() replaces the defaults in the boxes, where typing would add to them.
        pick(u"Option2");
        next();
        in<QLineEdit>(u"Text1")->setText(start);
        in<QLineEdit>(u"Text2")->setText(count);
        in<QLineEdit>(u"Text3")->setText(className);
        in<QLineEdit>(u"Text4")->setText(step);
        next();
    }
    // From the names page through copying to the question.
    void pasteNames(const QString& clipboardText, Answer answer) {
        // Choosing Option7 empties the clipboard, so the text has to be put there afterwards. The
        // first press only announces the copying; the second one asks the question, and the answer
        // is queued just before it.
        pick(u"Option7");
        clipboard()->setText(clipboardText);
        next();
        dialogs.answer(answer);
        next();
    }

    QString book;
};

}  // namespace

// Checks the first page and all fixed texts and defaults, then how the choice of an option changes
// the step and the caption.
TEST_F(WizardTest, StartsOnTheFirstPageWithManualEntryChosen) {
    RosterWizard* w = wizard();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("输入学号、班级、姓名"));
    EXPECT_EQ(w->size(), QSize(twips(4590), twips(3195)));
    EXPECT_EQ(w->wizardStep(), 1);
    EXPECT_TRUE(in<QRadioButton>(u"Option1")->isChecked());
    EXPECT_TRUE(command2()->isVisible());
    EXPECT_EQ(command2()->text(), QStringLiteral("确 定"));
    EXPECT_TRUE(shown(u"selFrame"));
    EXPECT_FALSE(shown(u"autoFrame"));
    EXPECT_FALSE(shown(u"nameFrame"));
    EXPECT_FALSE(shown(u"xbxFrame"));
    EXPECT_FALSE(in<QWidget>(u"Image2")->isVisibleTo(w));

    // The last caption ends in a space, which belongs to the expected text.
    const std::pair<const char16_t*, const char16_t*> frames[] = {
        {u"selFrame", u"请选择输入学号、班级、姓名的方法"},
        {u"autoFrame", u"自动填写学号、班级--请选择输入"},
        {u"nameFrame", u"请选择输入学生姓名的方法"},
        {u"xbxFrame", u"从Excel复制学号、班级、姓名 "}};
    for (const auto& [name, caption] : frames)
        EXPECT_EQ(in<QGroupBox>(name)->title(), QString::fromUtf16(caption));
    struct Option {
        const char16_t* name;
        const char16_t* caption;
        const char16_t* tip;
    };
    // Option5 and Option7 stand on the names page and repeat the captions and tips of Option1 and
    // Option4.
    const Option options[] = {
        {u"Option1", u"手工录入", u"从键盘上手工输入学号、班级、姓名。"},
        {u"Option2", u"自动填写学号、班级", u"自动填写学号、班级。"},
        {u"Option3", u"从其它成绩册导入", u"从另一个成绩册中导入学号、班级、姓名。"},
        {u"Option4", u"从Excel中复制", u"从Excel中复制学号、班级、姓名（三列一次复制）"},
        {u"Option5", u"手工录入", u"从键盘上手工输入学号、班级、姓名。"},
        {u"Option7", u"从Excel中复制", u"从Excel中复制学号、班级、姓名（三列一次复制）"},
    };
    for (const Option& o : options) {
        EXPECT_EQ(in<QRadioButton>(o.name)->text(), QString::fromUtf16(o.caption));
        EXPECT_EQ(in<QRadioButton>(o.name)->toolTip(), QString::fromUtf16(o.tip));
    }
    const std::pair<const char16_t*, const char16_t*> boxes[] = {
        {u"Text1", u"3010"}, {u"Text2", u"50"}, {u"Text3", u"三一"}, {u"Text4", u"1"}};
    for (const auto& [name, text] : boxes)
        EXPECT_EQ(in<QLineEdit>(name)->text(), QString::fromUtf16(text));

    // Options that lead to another page say 下一步, those that end the wizard with the next press say
    // 确 定. Option1 comes last so that the press after the loop is the one for manual entry.
    const std::tuple<const char16_t*, int, const char16_t*> choices[] = {{u"Option2", 2, u"下一步"},
                                                                         {u"Option3", 3, u"确 定"},
                                                                         {u"Option4", 4, u"下一步"},
                                                                         {u"Option1", 1, u"确 定"}};
    for (const auto& [name, step, caption] : choices) {
        pick(name);
        EXPECT_EQ(w->wizardStep(), step);
        EXPECT_EQ(command2()->text(), QString::fromUtf16(caption));
    }
    next();  // manual entry: the wizard closes and the grid takes the roster
    EXPECT_TRUE(closed());
    EXPECT_TRUE(column(kNumber).isEmpty());
}

TEST_F(WizardTest, EveryPageShowsItsTextsWhole) {
    // Takes the page that is showing now, since the button caption measured at the end is the
    // current one.
    auto check = [&](const char16_t* page) {
        SCOPED_TRACE(QString::fromUtf16(page).toStdString());
        auto* frame = in<QGroupBox>(page);
        // Adds 8 pixels to the bare width of the title, as the frame needs some room around it.
        EXPECT_LE(frame->fontMetrics().horizontalAdvance(frame->title()) + 8, frame->width());
        for (auto* label : frame->findChildren<QLabel*>()) {
            // A wrapped label has no single natural height: it depends on the width, so it is
            // asked for the width the label really has. Its width is not checked below, because
            // wrapping fits the text to it.
            const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                                 : label->sizeHint().height();
            EXPECT_LE(needed, label->height()) << label->objectName().toStdString();
            if (!label->wordWrap()) {
                EXPECT_LE(label->sizeHint().width(), label->width())
                    << label->objectName().toStdString();
            }
        }
        for (auto* button : frame->findChildren<QRadioButton*>())
            EXPECT_LE(button->sizeHint().width(), button->width())
                << button->objectName().toStdString();
        for (auto* child : frame->findChildren<QWidget*>())
            EXPECT_TRUE(frame->rect().contains(child->geometry()))
                << child->objectName().toStdString();
        EXPECT_LE(command2()->fontMetrics().horizontalAdvance(command2()->text()) + 8,
                  command2()->width());
    };
    check(u"selFrame");
    pick(u"Option2");
    next();
    check(u"autoFrame");
    next();
    pick(u"Option7");
    check(u"nameFrame");
    // The three-column page branches off at the first choice and cannot be reached from the names
    // page, so a second book brings a new wizard.
    wizard()->close();

    dialogs.choose(dir.path(QStringLiteral("三二班")));
    trigger(u"newdk");
    pick(u"Option4");
    next();
    check(u"xbxFrame");
}

TEST_F(WizardTest, NumberingWithTheDefaultsThenPastedNames) {
    pick(u"Option2");
    next();
    EXPECT_EQ(wizard()->wizardStep(), 21);
    EXPECT_TRUE(shown(u"autoFrame"));
    EXPECT_FALSE(shown(u"selFrame"));
    next();
    // The defaults are start 3010, count 50 and step 1, so the last number is 3010 + 49 = 3059.
    const QStringList numbers = column(kNumber);
    ASSERT_EQ(numbers.size(), 50);
    EXPECT_EQ(numbers.first(), QStringLiteral("3010"));
    EXPECT_EQ(numbers.last(), QStringLiteral("3059"));
    EXPECT_EQ(column(kClass), QStringList(50, QStringLiteral("三一")));
    EXPECT_EQ(column(kFormal), QStringList(50, QStringLiteral("正式")));
    // The open window must show the new students too, not only the file, and stand on the first
    // one.
    EXPECT_EQ(state->data1.recordCount(), 50);
    EXPECT_EQ(state->data1.position(), 0);
    EXPECT_EQ(wizard()->wizardStep(), 22);
    EXPECT_TRUE(shown(u"nameFrame"));
    EXPECT_FALSE(shown(u"autoFrame"));
    // Nothing is chosen on the names page yet, so there is no next step to press for.
    EXPECT_FALSE(command2()->isEnabled());

    // Old text is put there to show that choosing Option7 removes it; whatever the next press
    // finds must have been copied after that.
    clipboard()->setText(QStringLiteral("旧的内容"));
    pick(u"Option7");
    EXPECT_EQ(wizard()->wizardStep(), 22);
    EXPECT_TRUE(command2()->isEnabled());
    EXPECT_EQ(command2()->text(), QStringLiteral("下一步"));
    EXPECT_TRUE(in<QWidget>(u"Image2")->isVisible());
    EXPECT_EQ(
        in<QLabel>(u"Label5")->text(),
        QStringLiteral(
            "请打开包含有本成绩册学生姓名的Excel文件,鼠标拖动选定姓名列中的学生姓名(一次选定全部),"
            "然后在Excel窗口中复制,最后点击下一步"));
    EXPECT_TRUE(clipboard()->text().isEmpty());

    // With an empty clipboard the press only gives a message and the step stays 22, so the user
    // can copy and press again.
    next();  // nothing copied yet
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("你还没有从Excel中复制姓名,请复制"));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Velmora"));
    EXPECT_EQ(wizard()->wizardStep(), 22);

    clipboard()->setText(QStringLiteral("张三\n李四\n"));  // as LibreOffice on Linux copies it
    next();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("点击开始,开始复制"));
    EXPECT_EQ(command2()->text(), QStringLiteral("开始"));
    EXPECT_EQ(wizard()->wizardStep(), 23);

    // The answer is queued for the second press; the one before it only announced the copying and
    // changed the caption.
    dialogs.answer(Answer::Yes);
    next();
    EXPECT_EQ(dialogs.last().text,
              QStringLiteral("你想从学号是3010的开始往下粘贴来Excel自的学生姓名吗？"));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("粘贴姓名"));
    EXPECT_EQ(dialogs.last().buttons, Buttons::YesNo);
    EXPECT_EQ(dialogs.last().icon, Icon::None);
    const QStringList names = column(kName);
    // Two names for fifty students: the first two are filled in order, and the empty third entry
    // shows that the rest is left alone.
    EXPECT_EQ(names.mid(0, 3), bars(u"张三|李四|"));
    // At 15 twips to the pixel, 700 twips is about 46.7 pixels. The column has a whole number of
    // pixels, so the width comes back as a multiple of 15 and not as 700.
    EXPECT_EQ(window->grid()->columnWidthTwips(5), twips(700) * 15);
    EXPECT_TRUE(clipboard()->text().isEmpty());
    EXPECT_EQ(state->data1.position(), 0);  // re-queried
    EXPECT_TRUE(closed());
}

TEST_F(WizardTest, NumberingEdgeCases) {
    // Start 1, count 3 and step 2 give 1, 1 + 2 = 3 and 1 + 4 = 5.
    number(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("三一"), QStringLiteral("2"));
    EXPECT_EQ(column(kNumber), bars(u"1|3|5"));
    // Four names meet three students: d has no row to go to and is dropped, and no student is
    // added for it.
    pasteNames(QStringLiteral("a\r\nb\r\nc\r\nd\r\n"), Answer::Yes);  // more names than students
    EXPECT_EQ(column(kName), bars(u"a|b|c"));
    EXPECT_TRUE(clipboard()->text().isEmpty());
    EXPECT_TRUE(closed());

    // Count 0 appends nothing but still reaches the names page; pasting then finds
    // nobody and ends without a question, leaving the clipboard as it is.
    dialogs.choose(dir.path(QStringLiteral("空")));
    trigger(u"newdk");
    book = dir.path(QStringLiteral("空.vmb"));
    dialogs.clear();
    number(QStringLiteral("3010"), QStringLiteral("0"), QStringLiteral("三一"),
           QStringLiteral("1"));
    EXPECT_TRUE(shown(u"nameFrame"));
    EXPECT_TRUE(column(kNumber).isEmpty());
    pasteNames(QStringLiteral("张三\r\n"), Answer::Yes);
    EXPECT_EQ(dialogs.prompts.size(), 1);  // only 点击开始,开始复制
    EXPECT_EQ(clipboard()->text(), QStringLiteral("张三\r\n"));
    EXPECT_TRUE(closed());
}

TEST_F(WizardTest, NamesTypedByHandOrNotPasted) {
    number(QStringLiteral("3010"), QStringLiteral("2"), QStringLiteral("三一"),
           QStringLiteral("1"));
    // Choosing copying first and typing second shows that the second choice takes back the picture
    // and the hint of the first.
    pick(u"Option7");
    pick(u"Option5");
    EXPECT_EQ(wizard()->wizardStep(), 24);
    EXPECT_EQ(command2()->text(), QStringLiteral("确 定"));
    EXPECT_TRUE(command2()->isEnabled());
    EXPECT_FALSE(in<QWidget>(u"Image2")->isVisible());
    EXPECT_TRUE(in<QLabel>(u"Label5")->text().isEmpty());
    next();
    EXPECT_TRUE(closed());

    dialogs.choose(dir.path(QStringLiteral("三二班")));
    trigger(u"newdk");
    book = dir.path(QStringLiteral("三二班.vmb"));
    number(QStringLiteral("3010"), QStringLiteral("2"), QStringLiteral("三二"),
           QStringLiteral("1"));
    // No leaves the names alone: bars(u"|") stands for two empty names, one for each student. The
    // wizard ends all the same.
    pasteNames(QStringLiteral("张三\r\n"), Answer::No);
    EXPECT_EQ(column(kName), bars(u"|"));
    EXPECT_TRUE(clipboard()->text().isEmpty());  // cleared after No as well
    EXPECT_TRUE(closed());
}

// A refused entry must leave the page, the typed values and the book as they were, so that the
// user can correct it.
TEST_F(WizardTest, NumberingPageRefusesWhatItCannotNumber) {
    struct Case {
        const char16_t* start;
        const char16_t* count;
        const char16_t* step;
        const char16_t* message;
    };
    // One reason per case: an empty box, letters, a fraction, and a range too large. In the last,
    // 2147483647 is the highest signed 32-bit number, so the first student would fit but the
    // second would need 2147483648.
    const Case cases[] = {
        {u"3010", u"", u"1", u"请填完整数据"},
        {u"abc", u"50", u"1", u"“起始学号”必须填写整数"},
        {u"3010", u"2.5", u"1", u"“学生数”必须填写整数"},
        {u"2147483647", u"2", u"1", u"超出了学号的范围"},
    };
    pick(u"Option2");
    next();
    // All cases use the same page without leaving it, which works only because a refusal keeps
    // step 21. Text3 is not touched and keeps its default.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.message).toStdString());
        dialogs.clear();
        in<QLineEdit>(u"Text1")->setText(QString::fromUtf16(c.start));
        in<QLineEdit>(u"Text2")->setText(QString::fromUtf16(c.count));
        in<QLineEdit>(u"Text4")->setText(QString::fromUtf16(c.step));
        next();
        ASSERT_EQ(dialogs.prompts.size(), 1);
        EXPECT_TRUE(dialogs.last().text.contains(QString::fromUtf16(c.message)))
            << dialogs.last().text.toStdString();
        EXPECT_EQ(dialogs.last().title, QStringLiteral("提示"));
        EXPECT_EQ(wizard()->wizardStep(), 21);
        EXPECT_TRUE(shown(u"autoFrame"));
        EXPECT_EQ(in<QLineEdit>(u"Text1")->text(), QString::fromUtf16(c.start));
        EXPECT_EQ(in<QLineEdit>(u"Text2")->text(), QString::fromUtf16(c.count));
        // Nothing may be written, not even the first number of the last case, which alone would be
        // in range.
        EXPECT_TRUE(column(kNumber).isEmpty());
    }
}

TEST_F(WizardTest, ThreeColumnCopy) {
    // Text from before must not be taken for the roster: entering the three-column page empties
    // the clipboard, as the check below shows.
    clipboard()->setText(QStringLiteral("旧的内容"));
    pick(u"Option4");
    next();
    EXPECT_EQ(wizard()->wizardStep(), 41);
    EXPECT_TRUE(shown(u"xbxFrame"));
    EXPECT_FALSE(shown(u"selFrame"));
    EXPECT_EQ(command2()->text(), QStringLiteral("下一步"));
    EXPECT_EQ(
        in<QLabel>(u"Label6")->text(),
        QStringLiteral(
            "请打开包含有本成绩册所需学号、班级、姓名的Excel文件,鼠标拖动选定姓学号、班级、姓名"
            "(一次选定全部),然后在Excel窗口中复制,最后点击下一步\""));
    EXPECT_TRUE(clipboard()->text().isEmpty());

    clipboard()->setText(QStringLiteral("1\t2"));  // fewer than five characters
    next();
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, kThreeColumns);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("提示"));
    // The step stays 41, so the user can copy again and press once more.
    EXPECT_EQ(wizard()->wizardStep(), 41);

    // The number column is stored as a number, so 03010 loses its leading zero and reads back as
    // 3010.
    clipboard()->setText(QStringLiteral("03010\t三一\t张三\r\n3011\t三一\t李四\r\n"));
    next();
    EXPECT_EQ(column(kNumber), bars(u"3010|3011"));
    EXPECT_EQ(column(kClass), bars(u"三一|三一"));
    EXPECT_EQ(column(kName), bars(u"张三|李四"));
    // Copied students get no mark in this column, while those made by numbering get 正式.
    EXPECT_EQ(column(kFormal), bars(u"|"));
    EXPECT_EQ(state->data1.recordCount(), 2);  // shown at the end of the grid without a re-query
    EXPECT_TRUE(clipboard()->text().isEmpty());
    EXPECT_TRUE(closed());
}

TEST_F(WizardTest, ThreeColumnCopyThatCannotBeUsed) {
    // message tells whether the three-column warning appears, cleared whether the clipboard is
    // emptied, and numbers lists the stored students, with an empty text for none.
    struct Case {
        const char16_t* label;
        QString text;
        bool message;
        bool cleared;
        const char16_t* numbers;
    };
    // Three tabs in the first line end the copying silently, and the second line is not read
    // either. A line without an end is not stored: with one tab it brings the warning, with two
    // the clipboard is emptied as after a normal copy. A bare LF is enough to end a line.
    const Case cases[] = {
        {u"four columns stop at the first line", QStringLiteral("1\ta\tx\tq\n2\tb\ty\tq\n"), false,
         false, u""},
        {u"no line end, one tab", QStringLiteral("3010\t三一 张三"), true, false, u""},
        {u"no line end, two tabs", QStringLiteral("3010\t三一\t张三"), false, true, u""},
        {u"LF only", QStringLiteral("7\t三一\t王五\n"), false, true, u"7"},
    };
    int n = 0;
    // The wizard closes after each of these texts, so each case creates a book of its own, 班0 to
    // 班3, and points book at it.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.label).toStdString());
        const QString name = QStringLiteral("班%1").arg(n++);
        dialogs.choose(dir.path(name));
        trigger(u"newdk");
        book = dir.path(name + QStringLiteral(".vmb"));
        dialogs.clear();
        pick(u"Option4");
        next();
        // The text goes in after the page has opened, because opening it empties the clipboard.
        clipboard()->setText(c.text);
        next();
        EXPECT_EQ(dialogs.messageTexts(), c.message ? QStringList{kThreeColumns} : QStringList());
        EXPECT_EQ(clipboard()->text().isEmpty(), c.cleared);
        // An empty text is turned into an empty list here, since a list with one empty entry is
        // not the same as no students.
        EXPECT_EQ(column(kNumber),
                  QString::fromUtf16(c.numbers).isEmpty() ? QStringList() : bars(c.numbers));
        EXPECT_TRUE(closed());
    }
}

TEST_F(WizardTest, ImportFromAnotherBook) {
    // The source has no classes, and its second student has no mark, so the import is also checked
    // for values that are absent.
    const QString source =
        makeSubjectsBook(dir.path(QStringLiteral("旧班.vmb")), {QStringLiteral("语文")},
                         {{{kNumber, QStringLiteral("3010")},
                           {kName, QStringLiteral("张三")},
                           {kFormal, QStringLiteral("正式")}},
                          {{kNumber, QStringLiteral("3011")}, {kName, QStringLiteral("李四")}}});
    pick(u"Option3");
    // The file name is queued before the press, which opens the file dialog, imports and closes
    // the wizard in one go.
    dialogs.choose(source);
    next();
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().kind, QStringLiteral("open"));
    // For a file dialog the recorded text is its filter.
    EXPECT_EQ(dialogs.last().text, QStringLiteral("数据文件(*.vmb)|*.vmb"));
    EXPECT_EQ(column(kNumber), bars(u"3010|3011"));
    // Missing values arrive as empty ones, and no default class or mark is filled in.
    EXPECT_EQ(column(kClass), bars(u"|"));
    EXPECT_EQ(column(kName), bars(u"张三|李四"));
    EXPECT_EQ(column(kFormal), bars(u"正式|"));
    EXPECT_EQ(state->data1.position(), 0);
    EXPECT_TRUE(closed());

    // A file that is not a grade book is named in a message; a cancelled dialog does nothing.
    const QString notABook = dir.path(QStringLiteral("x.vmb"));
    execSql(notABook, QStringLiteral("CREATE TABLE other (a)"));
    // The empty name stands for a cancelled dialog: no file is queued for it, so only the name of
    // the new book is answered.
    for (const QString& chosen : {notABook, QString()}) {
        dialogs.choose(
            dir.path(chosen.isEmpty() ? QStringLiteral("三二班") : QStringLiteral("三三班")));
        trigger(u"newdk");
        dialogs.clear();
        pick(u"Option3");
        if (!chosen.isEmpty()) dialogs.choose(chosen);
        next();
        // A cancelled file dialog counts as no message, while the wrong file gives exactly one.
        EXPECT_EQ(dialogs.messageTexts().size(), chosen.isEmpty() ? 0 : 1);
        if (!chosen.isEmpty()) {
            EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("x.vmb")));
        }
        EXPECT_EQ(state->data1.recordCount(), 0);
        EXPECT_TRUE(closed());
    }
}

// Pictures of the new-book dialog and of every wizard page for a person to look
// at: written only when VELMORA_SHOTS names a folder.
TEST_F(WizardTest, Screenshots) {
    const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
    // GTEST_SKIP() leaves the test here, so a normal run lists it as skipped and writes nothing.
    if (folder.isEmpty()) GTEST_SKIP() << "set VELMORA_SHOTS to a folder to write the pictures";
    QDir().mkpath(folder);
    // grab() paints the widget itself into a picture, so other windows in front of it do not
    // matter. A picture that cannot be saved fails the test.
    const auto shoot = [&](QWidget* w, const QString& name) {
        EXPECT_TRUE(w->grab().save(QDir(folder).filePath(name)));
    };
    shoot(wizard(), QStringLiteral("form10-first.png"));
    pick(u"Option2");
    next();
    shoot(wizard(), QStringLiteral("form10-numbering.png"));
    next();
    shoot(wizard(), QStringLiteral("form10-names.png"));
    pick(u"Option7");
    shoot(wizard(), QStringLiteral("form10-names-copy.png"));
    // The three-column page is reached only from the first choice, so it needs a second book with
    // a new wizard.
    wizard()->close();

    dialogs.choose(dir.path(QStringLiteral("三二班")));
    trigger(u"newdk");
    pick(u"Option4");
    next();
    shoot(wizard(), QStringLiteral("form10-three-columns.png"));

    trigger(u"newgk");
    auto* dialog = find<QDialog>(u"dorForm2");
    // Three subjects are entered one after another, so that the picture shows the dialog in use
    // and not empty.
    for (const char16_t* subject : {u"语文", u"数学", u"外语"}) {
        dialog->findChild<QComboBox*>(QStringLiteral("Combo1"))
            ->setCurrentText(QString::fromUtf16(subject));
        dialog->findChild<QPushButton*>(QStringLiteral("Command3"))->click();
    }
    shoot(dialog, QStringLiteral("dorform2.png"));
}
