/*
 * Checks the main window from its empty start through opening books, choosing a column, switching
 * editing on and changing the look. Menu actions are triggered by name, dialogs are answered from
 * a script, and the results are read from the widgets, the shared state object and the book file.
 * A recurring concern is what an opening resets and what a cancelled or failed one must leave as
 * it was. Tests that need a column choice or the editing switch therefore open their book first.
 */
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "MainWindowFixture.h"
#include "shell/ui/Fonts.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Numbers and marks count up together: students(3) gives 3010, 3011 and 3012 with 60, 61 and 62.
// The first mark is thus 60, which later checks rely on.
QList<QVariantMap> students(int n) {
    QList<QVariantMap> rows;
    for (int i = 0; i < n; ++i)
        rows << QVariantMap{{QStringLiteral("学号"), QString::number(3010 + i)},
                            {QStringLiteral("班级"), QStringLiteral("三一")},
                            {QStringLiteral("姓名"), QStringLiteral("学生%1").arg(i)},
                            {QStringLiteral("期末"), 60 + i}};
    return rows;
}

}  // namespace

TEST_F(MainWindowTest, StartsWithTheMenusOfAnEmptyWindow) {
    EXPECT_EQ(window->objectName(), QStringLiteral("form1"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora"));
    // These three menus work on a book and stay off until one is open; the file and settings menus
    // must be usable without one.
    EXPECT_FALSE(menuEnabled(u"edit"));
    EXPECT_FALSE(menuEnabled(u"look"));
    EXPECT_FALSE(menuEnabled(u"tj"));
    EXPECT_TRUE(menuEnabled(u"file"));
    EXPECT_TRUE(menuEnabled(u"shezhi"));
    EXPECT_FALSE(action(u"Excel")->isEnabled());
    EXPECT_FALSE(action(u"user")->isEnabled());
    EXPECT_FALSE(action(u"mima")->isEnabled());
    EXPECT_FALSE(action(u"delstudent")->isEnabled());
    EXPECT_TRUE(window->startPicture()->isVisible());
    EXPECT_EQ(state->settings.passScore, 60);
    EXPECT_EQ(state->settings.excellentScore, 80);
    EXPECT_EQ(state->settings.countScope, 1);

    // An empty shortcut is compared too: it makes an empty key sequence, so the loop also proves
    // that such an item has no shortcut.
    struct Item {
        const char16_t* name;
        const char16_t* caption;
        const char16_t* shortcut;
    };
    const Item items[] = {
        {u"newdk", u"单科成绩册(&D)", u""},   {u"newgk", u"各科成绩册(&G)", u""},
        {u"open", u"打开(&O)", u"Ctrl+O"},    {u"Excel", u"导入Excel(&E)", u""},
        {u"user", u"高级登录", u""},          {u"exit", u"退出(&X)", u"Ctrl+X"},
        {u"luru", u"成绩录入(&L)", u"Ctrl+L"}, {u"daoru", u"成绩导入(&D)", u"Ctrl+R"},
        {u"bianjichenji", u"编辑成绩册(&E)", u"Ctrl+E"}, {u"delstudent", u"删除学生(&F)", u""},
        {u"font", u"设置字体(&F)", u""},      {u"fh1", u"风格1", u""},
        {u"fg5", u"风格5", u""},              {u"px1", u"排序（降）", u""},
        {u"pa2", u"排序（升）", u""},         {u"pj", u"平均分(&P)", u""},
        {u"zp", u"总平分(&Z)", u""},          {u"tjdk", u"单科统计分析(&F)", u"Ctrl+D"},
        {u"zf", u"总分排名(&M)", u""},        {u"tjgk", u"各科统计分析(&G)", u"Ctrl+G"},
        {u"tjdk1", u"单科统计分析(&D)", u"Ctrl+F"}, {u"jgfenshu", u"统计设置(&T)", u""},
        {u"mima", u"设置密码(&M)", u""},      {u"bz1", u"帮助(&H)", u""},
        {u"gy", u"关于(&A)...", u""},
    };
    for (const Item& item : items) {
        QAction* a = action(item.name);
        // Stops here when an action is missing, since the lines below use the pointer; the
        // streamed name tells which one it was.
        ASSERT_NE(a, nullptr) << QString::fromUtf16(item.name).toStdString();
        EXPECT_EQ(a->text(), QString::fromUtf16(item.caption));
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf16(item.shortcut)));
    }
    // Separators: after 打开, before 退出, before 编辑成绩册, after 删除学生, after 排序（升）.
    auto separatorAfter = [&](const char16_t* menuName, const char16_t* item) {
        // An action that is not in the menu gives index -1 and the last one has nothing after it;
        // both count as no separator, and the test on i keeps the access in range.
        const auto actions = window->menu(QString::fromUtf16(menuName))->actions();
        const int i = int(actions.indexOf(action(item)));
        return i >= 0 && i + 1 < actions.size() && actions[i + 1]->isSeparator();
    };
    EXPECT_TRUE(separatorAfter(u"file", u"open"));
    // The separators before an item are looked up through the item above it: user stands above 退出,
    // and daoru above 编辑成绩册.
    EXPECT_TRUE(separatorAfter(u"file", u"user"));
    EXPECT_TRUE(separatorAfter(u"edit", u"daoru"));
    EXPECT_TRUE(separatorAfter(u"edit", u"delstudent"));
    EXPECT_TRUE(separatorAfter(u"tj", u"pa2"));
}

TEST_F(MainWindowTest, OpeningShowsTheBookWithItsCaptionCountAndMenus) {
    const QString path = makeSingleBook(dir.path(QStringLiteral("三一班.vmb")), students(50));
    open(path);
    EXPECT_EQ(window->grid()->caption(), QStringLiteral("三一班  [共50人]"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora---") + path);
    EXPECT_EQ(window->panel1()->text(), QStringLiteral("成绩册：") + path);
    EXPECT_EQ(window->panel2()->text(), QStringLiteral("状态：不可编辑"));
    // The first prompt is the file dialog itself; its filter offers all files besides grade books,
    // unlike the filter used for importing.
    EXPECT_EQ(dialogs.prompts.first().text, QStringLiteral("成绩册文件(*.vmb)|*.vmb|所有文件(*.*)|*.*"));
    EXPECT_FALSE(window->startPicture()->isVisible());
    EXPECT_TRUE(menuEnabled(u"edit"));
    EXPECT_TRUE(menuEnabled(u"dk"));
    EXPECT_FALSE(menuEnabled(u"gk"));
    EXPECT_TRUE(action(u"Excel")->isEnabled());
    EXPECT_TRUE(action(u"mima")->isEnabled());
    EXPECT_FALSE(action(u"user")->isEnabled());
    // A single-subject book has 13 fields, and each of them gets the same width on opening.
    for (int c = 0; c < 13; ++c) EXPECT_EQ(window->grid()->view()->columnWidth(c), twips(700));
    EXPECT_EQ(window->grid()->view()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("学号"));

    // An all-subjects book with a password switches the kind menus and 高级登录.
    const QString all = makeSubjectsBook(dir.path(QStringLiteral("a.b.vmb")), {QStringLiteral("语文")});
    // Setting mtext alone is enough to give the book a password and enable the login; etext is
    // what puts editing under it, as a later test shows.
    execSql(all, QStringLiteral("UPDATE mtable SET mtext = 'pw'"));
    // The caption a.b shows that only the last extension is cut from the file name.
    open(all);
    EXPECT_EQ(window->grid()->caption(), QStringLiteral("a.b  [共0人]"));
    EXPECT_FALSE(menuEnabled(u"dk"));
    EXPECT_TRUE(menuEnabled(u"gk"));
    EXPECT_TRUE(action(u"user")->isEnabled());
    // Going back to the first book must undo both changes, so the menus follow the book now open
    // and not the ones before it.
    open(path);
    EXPECT_FALSE(action(u"user")->isEnabled());
    EXPECT_TRUE(menuEnabled(u"dk"));
}

TEST_F(MainWindowTest, CommandLineOpeningKeepsTheCaption) {
    // The name holds quotes of its own. Only the blanks and the pair of quotes around the whole
    // path may be stripped, or the file would not be found.
    const QString path = makeSingleBook(dir.path(QStringLiteral("成绩 \"一\" 班.vmb")), students(2));
    window->openFromCommandLine(QStringLiteral(" \"") + path + QStringLiteral("\" "));
    // Unlike an opening through the menu, this one leaves the window title without the path.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora"));
    EXPECT_EQ(window->grid()->caption(), QStringLiteral("成绩 \"一\" 班  [共2人]"));
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    // A lone quote holds no path: it must be passed over without any message.
    window->openFromCommandLine(QStringLiteral("\""));
    EXPECT_TRUE(dialogs.prompts.isEmpty());
}

TEST_F(MainWindowTest, CancellingTheOpenDialogChangesNothing) {
    const QString path = makeSingleBook(dir.path(QStringLiteral("b.vmb")), students(3));
    open(path);
    // Editing is switched on first because an opening switches it off; finding it still on
    // afterwards proves that the cancelled dialog started no opening.
    trigger(u"bianjichenji");
    ASSERT_TRUE(window->editingOn());
    trigger(u"open");  // nothing scripted: cancelled
    EXPECT_TRUE(window->editingOn());
    EXPECT_EQ(window->grid()->caption(), QStringLiteral("b  [共3人]"));
    EXPECT_EQ(state->bookPath, path);
}

TEST_F(MainWindowTest, AFileThatIsNotAGradeBookLeavesTheOpenBookAlone) {
    const QString good = makeSingleBook(dir.path(QStringLiteral("good.vmb")), students(3));
    open(good);
    trigger(u"bianjichenji");
    const QString title = window->windowTitle();
    // Returns the full path so that the list of bad files can be built in one expression.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return dir.path(name);
    };
    QByteArray noise;
    // A fixed pattern instead of random bytes, so each run sees the same file: it starts 0, 138,
    // 25 and repeats after 251 bytes.
    for (int i = 0; i < 5000; ++i) noise.append(char((i * 7919) % 251));
    // A real database without the grade table, so this one can be refused only by looking at its
    // contents and not by its format.
    const QString foreign = dir.path(QStringLiteral("foreign.vmb"));
    execSql(foreign, QStringLiteral("CREATE TABLE other (a)"));
    // Five ways to fail: noise, an empty file, a foreign database, a path that does not exist, and
    // a folder.
    const QStringList bad = {write(QStringLiteral("random.vmb"), noise), write(QStringLiteral("empty.vmb"), {}),
                             foreign, dir.path(QStringLiteral("missing.vmb")), dir.root()};
    for (const QString& path : bad) {
        dialogs.clear();
        open(path);
        // Counts messages and not prompts, because the file dialog that supplied the path is
        // recorded as a prompt as well.
        ASSERT_EQ(dialogs.messageTexts().size(), 1) << path.toStdString();
        EXPECT_TRUE(dialogs.last().text.contains(QDir::toNativeSeparators(path)));
        EXPECT_EQ(dialogs.last().title, QStringLiteral("Velmora"));
        EXPECT_EQ(state->bookPath, good);
        EXPECT_EQ(window->windowTitle(), title);
        EXPECT_EQ(window->grid()->caption(), QStringLiteral("good  [共3人]"));
        // Editing still on and three records still bound show that a new file is checked before
        // anything of the open book is given up.
        EXPECT_TRUE(window->editingOn());
        EXPECT_EQ(state->data1.recordCount(), 3);
    }
}

TEST_F(MainWindowTest, ABookWithoutMtableOpensAndAReadOnlyBookSaysSoOnce) {
    const QString bare = makeSingleBook(dir.path(QStringLiteral("bare.vmb")), students(1));
    execSql(bare, QStringLiteral("DROP TABLE mtable"));
    open(bare);
    EXPECT_EQ(window->grid()->caption(), QStringLiteral("bare  [共1人]"));
    // With no mtable there is no protection to read, and the book counts as open to editing.
    EXPECT_TRUE(state->editAllowed());
    EXPECT_TRUE(dialogs.messageTexts().isEmpty());

    const QString locked = makeSingleBook(dir.path(QStringLiteral("只读.vmb")), students(1));
    // Leaves only read permission, so the book can be shown but not written. It must still open,
    // with one message about it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadUser);
    open(locked);
    EXPECT_EQ(window->grid()->caption(), QStringLiteral("只读  [共1人]"));
    EXPECT_EQ(dialogs.messageTexts().size(), 1);
}

TEST_F(MainWindowTest, HeaderClickChoosesTheColumnOnlyWhenThereAreRecords) {
    open(makeSingleBook(dir.path(QStringLiteral("empty.vmb"))));
    clickHeader(10);
    // With no records the index is stored but the column name stays empty, so the index alone does
    // not mean that a column was chosen.
    EXPECT_EQ(state->selectedColumnIndex, 10);
    EXPECT_EQ(state->selectedColumn, QString());
    EXPECT_EQ(window->panel2()->text(), QStringLiteral("当前列："));

    open(makeSingleBook(dir.path(QStringLiteral("full.vmb")), students(2)));
    // Opening another book sets the index back to 0.
    EXPECT_EQ(state->selectedColumnIndex, 0);
    clickHeader(10);
    EXPECT_EQ(state->selectedColumn, QStringLiteral("期末"));
    EXPECT_EQ(window->panel2()->text(), QStringLiteral("当前列：期末"));
    EXPECT_EQ(window->columnLabel()->text(), QStringLiteral("期末"));
    // The box shows the mark of the first record in the chosen column, here 60.
    EXPECT_EQ(window->markBox()->text(), QStringLiteral("60"));

    open(makeSingleBook(dir.path(QStringLiteral("empty2.vmb"))));
    clickHeader(4);
    EXPECT_EQ(window->panel2()->text(), QStringLiteral("当前列：期末"));  // the earlier choice stays
    // The name left from the earlier book is still displayed, so this flag, and not the name,
    // tells whether a choice was made in the open book.
    EXPECT_FALSE(state->columnChosenInThisBook);
}

TEST_F(MainWindowTest, EditingSwitchObeysTheGateAndEveryOpeningSwitchesItOff) {
    const QString path = makeSingleBook(dir.path(QStringLiteral("e.vmb")), students(2));
    open(path);
    EXPECT_FALSE(window->grid()->allowUpdate());
    trigger(u"bianjichenji");
    // The caption names what the next click will do, so it reads as forbidding while editing is
    // allowed.
    EXPECT_EQ(action(u"bianjichenji")->text(), QStringLiteral("禁止编辑(&E)"));
    EXPECT_TRUE(action(u"delstudent")->isEnabled());
    EXPECT_TRUE(window->grid()->allowUpdate());
    EXPECT_EQ(window->panel2()->text(), QStringLiteral("状态：可编辑"));

    // A cell typed into the grid goes to the file at once.
    QTableView* view = window->grid()->view();
    // Column 10 is 期末. The mark is then read from the file to show that no separate saving step is
    // needed.
    EXPECT_TRUE(view->model()->setData(view->model()->index(0, 10), QStringLiteral("99")));
    EXPECT_EQ(columnText(path, QStringLiteral("期末")).first(), QStringLiteral("99"));
    // Text that is not a number is refused: setData returns false and the message names the column
    // concerned.
    EXPECT_FALSE(view->model()->setData(view->model()->index(0, 10), QStringLiteral("abc")));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("期末")));

    execSql(path, QStringLiteral("UPDATE mtable SET mtext = 'pw', etext = 'y'"));
    // The protection written to the file takes effect through this opening, which also switches
    // editing off and restores the caption.
    open(path);
    EXPECT_EQ(action(u"bianjichenji")->text(), QStringLiteral("编辑成绩册(&E)"));
    EXPECT_FALSE(action(u"delstudent")->isEnabled());
    EXPECT_FALSE(window->grid()->allowUpdate());
    dialogs.clear();
    trigger(u"bianjichenji");
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("此成绩册的编辑受密码保护，请在文件菜单中先登录！"));
    EXPECT_EQ(action(u"bianjichenji")->text(), QStringLiteral("编辑成绩册(&E)"));
    // Stands in for a successful login, so that the gate is tested without the login dialog. The
    // same trigger that was refused above now works.
    state->loggedIn = true;
    trigger(u"bianjichenji");
    EXPECT_TRUE(window->editingOn());
}

TEST_F(MainWindowTest, StylesHelpAndAbout) {
    open(makeSingleBook(dir.path(QStringLiteral("s.vmb")), students(1)));
    // A style sets background and text colour together; white text goes with the dark blue one.
    trigger(u"fg4");
    EXPECT_EQ(window->grid()->view()->palette().color(QPalette::Base), QColor(64, 84, 225));
    EXPECT_EQ(window->grid()->view()->palette().color(QPalette::Text), QColor(Qt::white));
    trigger(u"fg2");
    EXPECT_EQ(window->grid()->view()->palette().color(QPalette::Base), QColor(255, 255, 192));

    const QFont before = window->grid()->view()->font();
    trigger(u"font");  // cancelled: the grid keeps its font
    EXPECT_EQ(window->grid()->view()->font(), before);
    // Size, bold and colour are expected to reach the grid, whereas the underline must be dropped.
    QFont chosen(QStringLiteral("Noto Sans CJK SC"), 16);
    chosen.setBold(true);
    chosen.setUnderline(true);
    dialogs.nextFont = FontChoice{chosen, QColor(200, 0, 0)};
    trigger(u"font");
    EXPECT_EQ(window->grid()->view()->font().pointSizeF(), 16);
    EXPECT_TRUE(window->grid()->view()->font().bold());
    EXPECT_FALSE(window->grid()->view()->font().underline());
    EXPECT_EQ(window->grid()->view()->palette().color(QPalette::Text), QColor(200, 0, 0));

    // The launcher records what it is asked to open, so the help page can be checked by the end of
    // its path.
    trigger(u"bz1");
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_TRUE(launcher.opened.first().endsWith(QStringLiteral("/velguide.htm")));
    trigger(u"gy");
    auto* about = find<QDialog>(u"cjfrmAbout");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Velmora"));
}

TEST_F(MainWindowTest, CtrlXEndsTheProgramEvenWhileACellIsEdited) {
    open(makeSingleBook(dir.path(QStringLiteral("x.vmb")), students(1)));
    trigger(u"bianjichenji");
    QTableView* view = window->grid()->view();
    // Qt delivers shortcuts to the active window only, so the window has to be made active before
    // the key is sent.
    QApplication::setActiveWindow(window.get());
    // Opens an editor in the 姓名 column; this works only because editing was switched on above. Qt
    // makes the editor a child of the viewport, which is where it is looked up.
    view->setCurrentIndex(view->model()->index(0, 3));
    view->edit(view->currentIndex());
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // A line edit normally takes Ctrl+X for cutting text. Sent to the editor itself, the key must
    // still reach the exit action and close the window.
    QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}
