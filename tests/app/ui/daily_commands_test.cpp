/*
 * Plays through everyday work in the main window: reopening recent books, dropping files on it,
 * adding students with the wizard and switching the shortcut scheme. Input goes in as real menu
 * actions, clicks, key presses, drop events and clipboard text, and the results are read from the
 * dialogs shown, the window state and the book file. The recent list and the shortcut scheme
 * outlive a window through the stored settings, so the fixture clears these before each test, and
 * some tests build a second window to stand for the next run.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include "MainWindowFixture.h"
#include "NumberedStudent.h"
#include "app/RecentBooks.h"
#include "app/ui/RosterWizard.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

class DailyTest : public MainWindowTest {
protected:
    // The settings are cleared before the base class sets up, so nothing an earlier test stored
    // can reach this test's window.
    void SetUp() override {
        QSettings(kSettingsOrganization, kSettingsApplication).clear();
        MainWindowTest::SetUp();
    }
    QString book(const QString& name, const QList<QVariantMap>& rows = {numberedStudent(u"3010"_s, u"张三"_s)}) {
        return makeSingleBook(dir.path(name), rows);
    }
    QStringList recentItems() {
        QMenu* recent = window->findChild<QMenu*>(u"recent"_s);
        // Sends the signal that opening the menu would send, so the list is brought up to date
        // before it is read. The separator and the clear command are then left out by their object
        // names.
        emit recent->aboutToShow();
        QStringList out;
        for (QAction* a : recent->actions())
            if (a->objectName().startsWith(u"recent"_s) && a->objectName() != u"recentClear"_s) out << a->text();
        return out;
    }
    // n counts from 1. The item must exist, since callers use the result without a check.
    QAction* recentItem(int n) { return window->findChild<QMenu*>(u"recent"_s)->findChild<QAction*>(u"recent%1"_s.arg(n)); }
    // Plays the two steps of a real drop: the window sees the drop only if it accepted the drag.
    // False can therefore mean a refusal at either step. The events only point to data, so it has
    // to outlive both.
    bool drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(100, 100);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &dropped);
        return dropped.isAccepted();
    }
    // Gives null when no wizard is open, which the tests use to check that it closed or never came
    // up.
    RosterWizard* wizard() const { return find<RosterWizard>(u"Form10"); }
    QStringList column(const QString& path, const QString& name) const { return columnText(path, name); }
};

}  // namespace

TEST_F(DailyTest, RecentBooksNewestFirstAndOpenedFromTheMenu) {
    EXPECT_EQ(recentItems(), QStringList{});
    const QString a = book(u"一班.vmb"_s), b = book(u"二班.vmb"_s);
    open(a);
    open(b);
    // Opening the first book again must move it to the top, not list it a second time.
    open(a);
    const QStringList items = recentItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].startsWith(u"&1 "_s) && items[0].endsWith(u"一班.vmb"_s));
    EXPECT_TRUE(items[1].startsWith(u"&2 "_s) && items[1].endsWith(u"二班.vmb"_s));

    dialogs.clear();
    recentItem(2)->trigger();
    EXPECT_EQ(state->data1.path(), b);
    EXPECT_TRUE(dialogs.prompts.isEmpty());

    // A book that has gone is said so and leaves the list; the open book stays.
    QFile::remove(a);
    // The removed file is still listed: it is noticed only when it is chosen. 二班 was opened last,
    // so 一班 is now second.
    ASSERT_TRUE(recentItems()[1].endsWith(u"一班.vmb"_s));
    recentItem(2)->trigger();
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(u"已不存在"_s));
    EXPECT_EQ(state->data1.path(), b);
    EXPECT_EQ(recentItems().size(), 1);

    // A second window (the next run) finds the list.
    MainWindow second(*state, dialogs, launcher);
    // No aboutToShow is sent here, so the new window must have filled its menu by itself.
    EXPECT_EQ(second.findChild<QMenu*>(u"recent"_s)->actions().size(), 3);  // the book, a line, 清除列表
}

TEST_F(DailyTest, ABookDroppedOnTheWindowOpens) {
    const QString a = book(u"一班.vmb"_s), b = book(u"二班.vmb"_s);
    EXPECT_TRUE(drop({QUrl::fromLocalFile(a)}));
    EXPECT_EQ(state->data1.path(), a);
    EXPECT_FALSE(window->startPicture()->isVisible());

    // Two at once: one question is not guessed; the open book stays.
    dialogs.clear();
    // The drop counts as accepted even though neither book is opened, because the window answers
    // it with a message.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    EXPECT_EQ(dialogs.messageTexts(), QStringList{u"一次只能打开一个成绩册，请只拖入一个文件。"_s});
    EXPECT_EQ(state->data1.path(), a);

    // Not a book: refused with its name, the open book stays.
    const QString text = dir.path(u"名单.txt"_s);
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("3010\t张三\n");
    f.close();
    dialogs.clear();
    drop({QUrl::fromLocalFile(text)});
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(u"名单.txt"_s));
    EXPECT_EQ(state->data1.path(), a);
    // A web address is not a local file, so the drag itself is refused.
    EXPECT_FALSE(drop({QUrl(u"https://example.org/a.vmb"_s)}));
}

TEST_F(DailyTest, AddStudentsAppendsByEveryWayAndNeverReplaces) {
    // Two students are there at first, so the new ones belong in rows 2 and 3, whatever order the
    // grid shows.
    const QString path = book(u"三一班.vmb"_s, {numberedStudent(u"3010"_s, u"张三"_s), numberedStudent(u"3011"_s, u"李四"_s)});
    open(path);
    clickHeader(3);
    trigger(u"px1");  // sorted by name: the new students must still go after the old ones
    trigger(u"tianjiaxuesheng");
    ASSERT_NE(wizard(), nullptr);
    EXPECT_EQ(wizard()->windowTitle(), u"添加学生"_s);
    // Numbers two students from 3012; the step is left as the wizard offers it and gives 3013.
    wizard()->findChild<QRadioButton*>(u"Option2"_s)->click();
    auto* next = wizard()->findChild<QPushButton*>(u"Command2"_s);
    next->click();
    wizard()->findChild<QLineEdit*>(u"Text1"_s)->setText(u"3012"_s);
    wizard()->findChild<QLineEdit*>(u"Text2"_s)->setText(u"2"_s);
    next->click();
    // Names copied from a spreadsheet go to the two new students.
    wizard()->findChild<QRadioButton*>(u"Option7"_s)->click();
    // Three names for two new students: 多余 has no student left and must be dropped. The question
    // below names 3012, so the paste starts at the first new student and not at the top of the
    // book.
    QGuiApplication::clipboard()->setText(u"王五\r\n赵六\r\n多余\r\n"_s);
    next->click();
    dialogs.clear();
    dialogs.answer(Answer::Yes);
    next->click();
    ASSERT_FALSE(dialogs.prompts.isEmpty());
    EXPECT_EQ(dialogs.last().text, u"你想从学号是3012的开始往下粘贴来Excel自的学生姓名吗？"_s);
    EXPECT_EQ(column(path, u"学号"_s), bars(u"3010|3011|3012|3013"));
    EXPECT_EQ(column(path, u"姓名"_s), bars(u"张三|李四|王五|赵六"));

    // Typing by hand: editing comes on, on the empty row after the last student.
    trigger(u"tianjiaxuesheng");
    wizard()->findChild<QPushButton*>(u"Command2"_s)->click();
    EXPECT_TRUE(window->editingOn());
    // Rows count from 0: four students fill rows 0 to 3, so row 4 is the empty one after them.
    EXPECT_EQ(window->grid()->view()->currentIndex().row(), 4);
}

TEST_F(DailyTest, AddStudentsKeepsToTheEditGateAndReadOnlyBooks) {
    const QString path = book(u"三一班.vmb"_s);
    // Must happen before the book is opened, so that the window meets it as a read-only file.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    open(path);
    dialogs.clear();
    trigger(u"tianjiaxuesheng");
    EXPECT_EQ(wizard(), nullptr);
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(u"只读"_s));
}

TEST_F(DailyTest, ShortcutSchemeIsChosenAndRemembered) {
    struct Keys {
        const char16_t* action;
        const char* described;
        const char* common;
    };
    // In the common scheme tjdk and tjdk1 share Ctrl+Shift+D, and Ctrl+F passes from tjdk1 to
    // chazhao. Sharing works only while no more than one of the two is enabled.
    const Keys keys[] = {{u"chazhao", "Ctrl+Shift+F", "Ctrl+F"}, {u"exit", "Ctrl+X", "Ctrl+Q"},
                         {u"tjdk", "Ctrl+D", "Ctrl+Shift+D"},    {u"tjdk1", "Ctrl+F", "Ctrl+Shift+D"},
                         {u"tjgk", "Ctrl+G", "Ctrl+Shift+G"},    {u"luru", "Ctrl+L", "Ctrl+L"},
                         {u"open", "Ctrl+O", "Ctrl+O"}};
    const auto expectKeys = [&](MainWindow& w, bool common) {
        for (const Keys& k : keys)
            EXPECT_EQ(w.action(QString::fromUtf16(k.action))->shortcut(),
                      QKeySequence(QLatin1String(common ? k.common : k.described)))
                << QString::fromUtf16(k.action).toStdString();
    };
    const auto choice = [](MainWindow& w, const QString& name) { return w.findChild<QAction*>(name); };
    expectKeys(*window, false);
    EXPECT_TRUE(choice(*window, u"kjjYuanyou"_s)->isChecked());

    choice(*window, u"kjjChangyong"_s)->trigger();
    expectKeys(*window, true);
    {
        // Built while the first window still exists, so the choice must be stored as soon as it is
        // made, not when a window closes.
        MainWindow next(*state, dialogs, launcher);
        expectKeys(next, true);
        EXPECT_TRUE(choice(next, u"kjjChangyong"_s)->isChecked());
    }

    // Ctrl+Shift+D runs the one analysis whose menu is on, and Ctrl+F finds.
    open(book(u"三一班.vmb"_s, {numberedStudent(u"3010"_s, u"张三"_s)}));
    // Shortcuts belong to the active window, so without this the simulated keys might not reach
    // their actions.
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window->findChild<QWidget*>(u"findBar"_s)->isVisible());
    dialogs.clear();
    // Column 1 holds no marks, so the refusal about choosing a mark column is the proof that the
    // shortcut ran the analysis.
    clickHeader(1);
    QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialogs.messageTexts(), QStringList{u"请选定是成绩的列进行统计"_s});

    choice(*window, u"kjjYuanyou"_s)->trigger();
    expectKeys(*window, false);
}

TEST_F(DailyTest, ARosterBlockWithHeadersSaysWhatItTook) {
    const QString path = book(u"三一班.vmb"_s);
    open(path);
    trigger(u"tianjiaxuesheng");
    wizard()->findChild<QRadioButton*>(u"Option4"_s)->click();
    auto* next = wizard()->findChild<QPushButton*>(u"Command2"_s);
    next->click();
    QGuiApplication::clipboard()->setText(u"姓名\t考号\r\n李四\t3011\r\n王五\t30一二\r\n"_s);
    dialogs.clear();
    next->click();
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(u"按列名取用了学号、姓名，添加了 1 名学生"_s)) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains(u"第 3 行：学号“30一二”不是整数"_s));
    EXPECT_EQ(column(path, u"姓名"_s), bars(u"张三|李四"));
    EXPECT_EQ(wizard(), nullptr);
}
