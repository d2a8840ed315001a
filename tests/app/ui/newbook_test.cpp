/*
 * Checks how new grade books are made, either for a single subject straight from the save dialog
 * or for several subjects through a dialog that collects or offers them. Both ways end in the same
 * state, which a shared helper verifies: the file exists, the main window shows it as if opened,
 * and the roster wizard is up. The remaining tests cover the ways out, namely cancelling, an
 * existing file, a file that cannot be made or read, and a list of subjects that is refused. Save
 * paths and answers are queued before the click or trigger that uses them, and an unscripted
 * dialog counts as cancelled or answered No.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "MainWindowFixture.h"
#include "shell/ui/Fonts.h"
#include "app/ui/RosterWizard.h"
#include "app/ui/SubjectsBookDialog.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;

namespace {


// Reads the columns from the file itself, opened read-only so that looking does not alter the
// book. If the opening fails, the null handle is never used, the error text is reported, and the
// empty list makes the caller's comparison fail too.
QStringList fieldNames(const QString& path) {
    QString error;
    auto db = Db::open(path, Db::Mode::ReadOnly, &error);
    QList<FieldDef> fields;
    EXPECT_TRUE(db && readFields(*db, kGradeTable, &fields, &error)) << error.toStdString();
    QStringList out;
    for (const FieldDef& f : fields) out << f.name;
    return out;
}

// Four columns stand before the subjects and four after, so subject i (from 0) is field 4 + i, and
// n subjects give n + 8 columns: three subjects make 11.
QStringList withFixedColumns(const QStringList& subjects) {
    return bars(u"Au_ID|学号|班级|姓名") + subjects + bars(u"总分|名次|不及科目|正式否");
}

class NewBookTest : public MainWindowTest {
protected:
    // Null until a wizard exists, which the tests use as the sign that no book was created.
    QDialog* wizard() const { return find<RosterWizard>(u"Form10"); }
    SubjectsBookDialog* subjectsDialog() const { return find<SubjectsBookDialog>(u"dorForm2"); }
    // Finds a control of the subjects dialog by its object name. The dialog must already exist, so
    // trigger newgk before using this or the helpers built on it.
    template <typename T>
    T* inDialog(const char16_t* name) const {
        return subjectsDialog()->findChild<T*>(QString::fromUtf16(name));
    }
    void click(const char16_t* name) { inDialog<QPushButton>(name)->click(); }
    // The box is editable, so setCurrentText also takes names that are not among its entries. Each
    // name needs its own press of Command3 to enter the list.
    void addSubjects(const QStringList& subjects) {
        for (const QString& s : subjects) {
            inDialog<QComboBox>(u"Combo1")->setCurrentText(s);
            click(u"Command3");
        }
    }
    QStringList listed() const { return subjectsDialog()->subjectList(); }
    // Creates an all-subjects book from the dialog as it stands.
    void createFromDialog(const QString& name) {
        // The path has to be queued first, because the save dialog comes up during the click.
        dialogs.choose(dir.path(name));
        click(u"Command2");
    }
    // The kind is 1 for a single-subject book and 6 for an all-subjects book, and decides which of
    // the menus dk and gk is enabled. It describes the file now open, which for an existing file
    // need not be the kind that was asked for.
    void expectNewBookShown(const QString& path, const QString& caption, int kind) {
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_EQ(state->bookPath, path);
        EXPECT_EQ(state->data1.path(), path);
        EXPECT_EQ(window->grid()->caption(), caption);
        // twips() gives whole pixels; multiplying by 15 turns them back into twips, so the
        // expected width carries the same rounding as the real one.
        EXPECT_EQ(window->grid()->columnWidthTwips(0), twips(800) * 15);
        EXPECT_FALSE(window->startPicture()->isVisible());
        // Stops the helper when there is no wizard, since the next line uses the pointer.
        ASSERT_NE(wizard(), nullptr);
        EXPECT_TRUE(wizard()->isVisible());
        // Refreshed as an opening would, so the new book can be analysed at once.
        EXPECT_EQ(state->bookKind, kind);
        EXPECT_TRUE(menuEnabled(u"edit"));
        EXPECT_TRUE(menuEnabled(u"look"));
        EXPECT_TRUE(menuEnabled(u"tj"));
        EXPECT_EQ(menuEnabled(u"dk"), kind == 1);
        EXPECT_EQ(menuEnabled(u"gk"), kind == 6);
        EXPECT_TRUE(action(u"mima")->isEnabled());
        EXPECT_TRUE(action(u"Excel")->isEnabled());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora---") + path);
        EXPECT_EQ(window->panel1()->text(), QStringLiteral("成绩册：") + path);
    }
};

}  // namespace

TEST_F(NewBookTest, SingleSubjectBookTakesTheTypedNameAndOpensTheWizard) {
    // The extension is added unless the name already ends in lower-case .vmb, so 三三班.VMB becomes
    // 三三班.VMB.vmb. The caption is the name as typed, not the name of the file.
    struct Case {
        const char16_t* typed;
        const char16_t* file;
        const char16_t* caption;
    };
    const Case cases[] = {
        {u"三一班", u"三一班.vmb", u"三一班"},
        {u"三二班.vmb", u"三二班.vmb", u"三二班.vmb"},
        {u"三三班.VMB", u"三三班.VMB.vmb", u"三三班.VMB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        dialogs.clear();
        dialogs.choose(dir.path(QString::fromUtf16(c.typed)));
        trigger(u"newdk");
        // One prompt, the save dialog: creating a book that does not exist yet asks and reports
        // nothing.
        ASSERT_EQ(dialogs.prompts.size(), 1);
        EXPECT_EQ(dialogs.last().kind, QStringLiteral("save"));
        EXPECT_EQ(dialogs.last().text, QStringLiteral("成绩册文件(*.vmb)|*.vmb"));
        expectNewBookShown(dir.path(QString::fromUtf16(c.file)), QString::fromUtf16(c.caption), 1);
        EXPECT_EQ(state->bookName, QString::fromUtf16(c.caption));
        EXPECT_EQ(state->data1.fieldCount(), 13);
        EXPECT_EQ(state->data1.recordCount(), 0);
        EXPECT_EQ(state->studentCount, 0);
        EXPECT_FALSE(action(u"user")->isEnabled());
        EXPECT_EQ(state->editProtect, QStringLiteral("n"));
    }
    // Three cases, three files: anything left over from the creation would raise the count.
    EXPECT_EQ(QDir(dir.root()).entryList(QDir::Files).size(), 3);  // no temporary file left behind
}

TEST_F(NewBookTest, CancellingTheSaveDialogChangesNothing) {
    trigger(u"newdk");
    EXPECT_EQ(dialogs.prompts.size(), 1);
    // With no path chosen, no book is bound, the wizard stays away and the window looks as it did
    // at the start.
    EXPECT_FALSE(state->data1.isBound());
    EXPECT_EQ(wizard(), nullptr);
    EXPECT_TRUE(window->startPicture()->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora"));
    EXPECT_FALSE(menuEnabled(u"edit"));
}

TEST_F(NewBookTest, AnExistingFileIsOpenedOnlyWhenTheTeacherSaysYes) {
    // An all-subjects book on purpose, although newdk makes single-subject ones: finding kind 6
    // and two records later proves that the file was opened and not replaced.
    const QString existing =
        makeSubjectsBook(dir.path(QStringLiteral("三一班.vmb")), {QStringLiteral("语文")},
                         {{{QStringLiteral("学号"), QStringLiteral("1")}},
                          {{QStringLiteral("学号"), QStringLiteral("2")}}});
    execSql(existing, QStringLiteral("UPDATE mtable SET mtext = 'secret', etext = 'y'"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // Typed without the extension, so the question can only come up if the check for an existing
    // file uses the completed name.
    dialogs.choose(dir.path(QStringLiteral("三一班")));
    trigger(u"newdk");  // unscripted question: No
    ASSERT_EQ(dialogs.prompts.size(), 2);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("文件已经存在,要打开该文件吗?"));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Velmora"));
    EXPECT_EQ(dialogs.last().buttons, Buttons::YesNo);
    EXPECT_EQ(dialogs.last().icon, Icon::None);
    EXPECT_FALSE(state->data1.isBound());
    EXPECT_EQ(wizard(), nullptr);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Refusing must leave the existing file as it was, down to the last byte.
    EXPECT_EQ(file.readAll(), before);
    file.close();

    dialogs.choose(dir.path(QStringLiteral("三一班")));
    dialogs.answer(Answer::Yes);
    trigger(u"newdk");
    expectNewBookShown(existing, QStringLiteral("三一班"), 6);
    EXPECT_EQ(state->data1.recordCount(), 2);
    // The password comes from the existing file; a newly made book has none and keeps the login
    // disabled.
    EXPECT_TRUE(state->hasPassword);
    EXPECT_TRUE(action(u"user")->isEnabled());
    EXPECT_EQ(state->editProtect, QStringLiteral("y"));
}

TEST_F(NewBookTest, FilesThatCannotBeMadeOrShownAreReported) {
    QFile text(dir.path(QStringLiteral("坏.vmb")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a grade book");
    text.close();
    dialogs.choose(text.fileName());
    // The file exists, so Yes is needed to get past the question. The two messages counted below
    // are that question and the report that the book could not be opened.
    dialogs.answer(Answer::Yes);
    trigger(u"newdk");
    ASSERT_EQ(dialogs.messageTexts().size(), 2);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("无法打开成绩册：")));
    EXPECT_FALSE(state->data1.isBound());
    EXPECT_EQ(wizard(), nullptr);

    // A folder that does not exist: no question about an existing file.
    dialogs.clear();
    // The parent folder is missing, so the creation itself fails. The single message also shows
    // that no question was asked.
    dialogs.choose(dir.path(QStringLiteral("无此文件夹/三一班")));
    trigger(u"newdk");
    ASSERT_EQ(dialogs.messageTexts().size(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("无法新建成绩册：")));
    EXPECT_EQ(wizard(), nullptr);
}

TEST_F(NewBookTest, CreationLeavesTheEditingSwitchAlone) {
    open(makeSingleBook(dir.path(QStringLiteral("旧.vmb"))));
    trigger(u"bianjichenji");
    ASSERT_TRUE(window->editingOn());
    dialogs.choose(dir.path(QStringLiteral("新")));
    trigger(u"newdk");
    // Differs from an opening through the menu, which switches editing off: creating a book keeps
    // the switch, the grid and the status text as they were.
    EXPECT_TRUE(window->editingOn());
    EXPECT_TRUE(window->grid()->allowUpdate());
    EXPECT_EQ(window->panel2()->text(), QStringLiteral("状态：可编辑"));
}

TEST_F(NewBookTest, SubjectsDialogAsLoaded) {
    trigger(u"newgk");
    SubjectsBookDialog* d = subjectsDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("新建各科成绩册"));
    EXPECT_FALSE(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    auto* combo1 = inDialog<QComboBox>(u"Combo1");
    EXPECT_EQ(combo1->count(), 32);
    EXPECT_EQ(combo1->currentText(), QStringLiteral("语文"));
    EXPECT_TRUE(combo1->isEditable());
    auto* combo2 = inDialog<QComboBox>(u"Combo2");
    EXPECT_EQ(combo2->count(), 7);
    // No template is preselected, so the placeholder shows and the user has to choose one.
    EXPECT_EQ(combo2->currentIndex(), -1);
    EXPECT_EQ(combo2->placeholderText(), QStringLiteral("请选择成绩册"));
    EXPECT_EQ(combo2->itemText(5), QStringLiteral("初三各科成绩册"));
    EXPECT_EQ(inDialog<QLabel>(u"Label1")->text(), QStringLiteral("通过选择新建"));
    EXPECT_EQ(inDialog<QLabel>(u"Label2")->text(), QStringLiteral("自定义新建"));
    EXPECT_EQ(inDialog<QGroupBox>(u"Frame1")->title(),
              QStringLiteral("自定义新建 在列表中选科目 （如无可输入）然后单击添加 "));
    EXPECT_EQ(inDialog<QGroupBox>(u"Frame2")->title(), QStringLiteral("通过选择新建"));
    const std::pair<const char16_t*, const char16_t*> buttons[] = {{u"Command1", u"取消(&C)"},
                                                                   {u"Command2", u"确定(&O)"},
                                                                   {u"Command3", u"添加(&A)"},
                                                                   {u"Command4", u"删除(&D)"}};
    for (const auto& [name, caption] : buttons)
        EXPECT_EQ(inDialog<QPushButton>(name)->text(), QString::fromUtf16(caption));

    // The two ways exclude each other: the chosen one has its frame and label enabled and the
    // other has them disabled.
    auto expectWay = [&](bool templates) {
        EXPECT_EQ(inDialog<QRadioButton>(u"Option1")->isChecked(), templates);
        EXPECT_EQ(inDialog<QRadioButton>(u"Option2")->isChecked(), !templates);
        EXPECT_EQ(inDialog<QGroupBox>(u"Frame2")->isEnabled(), templates);
        EXPECT_EQ(inDialog<QLabel>(u"Label1")->isEnabled(), templates);
        EXPECT_EQ(inDialog<QGroupBox>(u"Frame1")->isEnabled(), !templates);
        EXPECT_EQ(inDialog<QLabel>(u"Label2")->isEnabled(), !templates);
    };
    // A freshly loaded dialog starts with the custom way.
    expectWay(false);
    addSubjects(bars(u"语文|数学"));
    // Selecting all first makes the typed letters replace whatever the box holds instead of being
    // added to it.
    combo1->lineEdit()->selectAll();
    QTest::keyClicks(combo1->lineEdit(), QStringLiteral("PE"));  // a subject that is not offered
    click(u"Command3");
    EXPECT_EQ(listed(), bars(u"语文|数学|PE"));
    // Going to the templates and back must not lose the subjects collected so far.
    inDialog<QRadioButton>(u"Option1")->click();
    expectWay(true);
    inDialog<QRadioButton>(u"Option2")->click();
    expectWay(false);
    EXPECT_EQ(listed(), bars(u"语文|数学|PE"));

    click(u"Command4");  // nothing chosen: nothing removed
    EXPECT_EQ(listed().size(), 3);
    // Row 1 is 数学, the second of the three subjects.
    inDialog<QListWidget>(u"List1")->setCurrentRow(1);
    click(u"Command4");
    EXPECT_EQ(listed(), bars(u"语文|PE"));
    // Nothing is selected after a removal, so a second press takes nothing away; a row must be
    // picked anew for each deletion.
    click(u"Command4");
    EXPECT_EQ(listed(), bars(u"语文|PE"));

    // 取消 unloads: the next showing starts afresh.
    click(u"Command1");
    EXPECT_EQ(subjectsDialog(), nullptr);
    trigger(u"newgk");
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(NewBookTest, CustomSubjectsBecomeColumnsAndTheDialogKeepsThem) {
    trigger(u"newgk");
    addSubjects(bars(u"语文|数学|外语"));
    createFromDialog(QStringLiteral("三一班.vmb"));
    const QString path = dir.path(QStringLiteral("三一班.vmb"));
    EXPECT_EQ(fieldNames(path), withFixedColumns(bars(u"语文|数学|外语")));
    expectNewBookShown(path, QStringLiteral("三一班.vmb"), 6);
    EXPECT_EQ(state->data1.fieldName(4), QStringLiteral("语文"));
    // After a creation the dialog is hidden and not unloaded, which is why the next showing still
    // has the list. 取消 unloads it instead.
    EXPECT_FALSE(subjectsDialog()->isVisible());

    trigger(u"newgk");
    EXPECT_TRUE(subjectsDialog()->isVisible());
    EXPECT_EQ(listed(), bars(u"语文|数学|外语"));

    // An empty list makes a book with the eight fixed columns only.
    while (!listed().isEmpty()) {
        // The row is set in each round because a removal leaves nothing selected; without this the
        // list would never become empty and the loop would not end.
        inDialog<QListWidget>(u"List1")->setCurrentRow(0);
        click(u"Command4");
    }
    createFromDialog(QStringLiteral("空"));
    EXPECT_EQ(fieldNames(dir.path(QStringLiteral("空.vmb"))), withFixedColumns({}));
    EXPECT_EQ(state->bookKind, 6);
}

TEST_F(NewBookTest, TemplatesCreateTheirOwnSubjects) {
    trigger(u"newgk");
    // Clicked once, ahead of the loop: the dialog is only hidden after a creation, so the template
    // way stays chosen from one case to the next.
    inDialog<QRadioButton>(u"Option1")->click();
    click(u"Command2");  // no template chosen
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().kind, QStringLiteral("message"));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("选择")));
    EXPECT_TRUE(subjectsDialog()->isVisible());

    // The order of the names matters as well as the names, because the columns are created in that
    // order. Templates 0 and 1 have the same subjects, and 2 has the same nine in another order.
    const std::pair<int, const char16_t*> cases[] = {
        {0, u"语文|数学|外语|政治|历史|地理|物理|化学|生物"},
        {1, u"语文|数学|外语|政治|历史|地理|物理|化学|生物"},
        {2, u"语文|数学|外语|物理|化学|生物|政治|历史|地理"},
        {3, u"语文|数学|外语|政治|历史|地理|生物"},
        {4, u"语文|数学|外语|政治|历史|地理|物理|生物"},
        {5, u"政治|语文|代数|几何|物理|化学|外语|历史"},
        {6, u"语文|数学|英语|科学|思品|音乐|体育|美术"},
    };
    for (const auto& [index, subjects] : cases) {
        // Brings the dialog back, since each successful creation hides it.
        trigger(u"newgk");
        inDialog<QComboBox>(u"Combo2")->setCurrentIndex(index);
        const QString name = QStringLiteral("模板%1").arg(index);
        createFromDialog(name);
        EXPECT_EQ(fieldNames(dir.path(name + QStringLiteral(".vmb"))),
                  withFixedColumns(bars(subjects)))
            << index;
        if (index == 5) {  // the eight subjects at positions 4 to 11, the student number as text
            EXPECT_EQ(state->data1.fieldName(4), QStringLiteral("政治"));
            EXPECT_EQ(state->data1.fieldName(11), QStringLiteral("历史"));
            EXPECT_FALSE(state->data1.field(1).integer);
            EXPECT_EQ(state->data1.field(1).textSize, 12);
        }
    }
}

TEST_F(NewBookTest, ListsThatCannotMakeABookAreRefusedBeforeTheSaveDialog) {
    // 24 subjects, one more than the 23 allowed; with the eight fixed columns the limit comes to
    // 31 columns.
    QStringList tooMany;
    for (int i = 0; i < 24; ++i) tooMany << QStringLiteral("科%1").arg(i);
    // Each list breaks one rule: too many subjects, an empty name, a repeated name, the name of a
    // fixed column, and a character not allowed in a column name. The second value is a part of
    // the message that names the reason.
    const std::pair<QStringList, const char16_t*> cases[] = {
        {tooMany, u"最多只能有23个科目"},          {bars(u"语文||数学"), u"第2项是空的"},
        {bars(u"语文|数学|语文"), u"出现了两次"}, {bars(u"数学|学号"), u"固定的列名"},
        {bars(u"语文[1]"), u"不能用在列名中"},
    };
    for (const auto& [subjects, mentions] : cases) {
        trigger(u"newgk");
        // Adding accepts these names; the list is judged as a whole when Command2 is pressed. The
        // empty name must get in as well for the message to point to item 2.
        addSubjects(subjects);
        dialogs.clear();
        click(u"Command2");
        // A single prompt that is a message proves that the refusal came before any save dialog.
        ASSERT_EQ(dialogs.prompts.size(), 1);
        EXPECT_EQ(dialogs.last().kind, QStringLiteral("message"));
        EXPECT_TRUE(dialogs.last().text.contains(QString::fromUtf16(mentions)))
            << dialogs.last().text.toStdString();
        EXPECT_FALSE(QFile::exists(dir.path(QStringLiteral("坏.vmb"))));
        EXPECT_TRUE(subjectsDialog()->isVisible());
        // Unloads the dialog so that the next case starts with an empty list; otherwise the
        // subjects would pile up.
        click(u"Command1");
    }
}

TEST_F(NewBookTest, CancellingTheSubjectsSaveDialogKeepsTheDialogAndTheProgram) {
    trigger(u"newgk");
    addSubjects(bars(u"语文|数学"));
    click(u"Command2");  // the save dialog is cancelled
    EXPECT_EQ(dialogs.last().kind, QStringLiteral("save"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(subjectsDialog()->isVisible());
    EXPECT_EQ(listed(), bars(u"语文|数学"));
    EXPECT_FALSE(state->data1.isBound());
    // The book may be created only once a path is chosen, so cancelling must leave the folder
    // empty.
    EXPECT_TRUE(QDir(dir.root()).entryList(QDir::Files).isEmpty());

    // An existing file: the question, and No leaves everything as it was.
    const QString existing = makeSingleBook(dir.path(QStringLiteral("三一班.vmb")));
    createFromDialog(QStringLiteral("三一班"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("文件已经存在,要打开该文件吗?"));
    EXPECT_TRUE(subjectsDialog()->isVisible());
    EXPECT_FALSE(state->data1.isBound());
    // Still the 13 fields of the single-subject book; a file overwritten with the two listed
    // subjects would have 10.
    EXPECT_EQ(fieldNames(existing).size(), 13);

    dialogs.answer(Answer::Yes);
    createFromDialog(QStringLiteral("三一班"));
    // Kind 1, although the request came from the all-subjects dialog: Yes opens the existing book
    // as it is and ignores the listed subjects. The dialog is then hidden as after a creation.
    expectNewBookShown(existing, QStringLiteral("三一班"), 1);
    EXPECT_FALSE(subjectsDialog()->isVisible());
}
