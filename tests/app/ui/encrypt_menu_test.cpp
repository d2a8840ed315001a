// 设置 → 加密成绩册… and opening an encrypted book in the window: the warning
// before encrypting, the lock beside the name, the password asked (and asked
// again, waiting longer after five wrong ones), and the encryption removed.
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCoreApplication>

#include "MainWindowFixture.h"
#include "app/ui/EncryptCommands.h"
#include "gradebook/EncryptedBook.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// Runs the encryption dialog and the password prompts against real files, with recorded waits in
// place of real ones.
class EncryptMenu : public MainWindowTest {
protected:
    void SetUp() override {
        // Keys are remembered outside the window, so they are dropped before and after a test; one
        // left over could open a book without the password being asked.
        forgetBookKeys();
        MainWindowTest::SetUp();
        // Notes the seconds instead of sleeping. It is set on the window itself, so it must follow
        // the base SetUp and be repeated for a window built later.
        setPasswordWait(*window, [this](int seconds) { waits << seconds; });
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        forgetBookKeys();
    }
    // Opens the dialog, fills it and presses its OK button; a dialog still open
    // after that (a refusal) is closed.
    void encryptDialog(std::function<void(QDialog*)> fill) {
        // The action returns while the dialog is still open, which is what lets fill work on it.
        trigger(u"jiami");
        auto* dialog = find<QDialog>(u"EncryptDialog");
        ASSERT_NE(dialog, nullptr);
        fill(dialog);
        // A picture is saved only if the environment variable names a folder; the test's outcome
        // does not depend on it.
        if (const QByteArray shot = qgetenv("VELMORA_SHOT_DIR"); !shot.isEmpty())
            dialog->grab().save(QString::fromLocal8Bit(shot) + u"/EncryptDialog.png"_s);
        dialog->findChild<QPushButton*>(u"ok"_s)->click();
        if (dialog->isVisible()) dialog->reject();
        // Carries out pending deferred deletions now, so that the next call cannot find the old
        // dialog under the same name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void type(QDialog* dialog, const QString& name, const QString& text) {
        dialog->findChild<QLineEdit*>(name)->setText(text);
    }

    // A member, so that the setting lasts for the whole test.
    ScopedEncryptionCost fast{10};
    QList<int> waits;
};

TEST_F(EncryptMenu, EncryptsWarnsShowsTheLockAndAsksThePasswordOnOpening) {
    const QString path = makeSingleBook(dir.path(u"三一班.vmb"_s), {{{u"学号"_s, 1}, {u"姓名"_s, u"欧阳娜娜"_s}, {u"期末"_s, 88}}});
    open(path);
    ASSERT_EQ(state->bookPath, path) << dialogs.messageTexts().join(u'|').toStdString();
    ASSERT_FALSE(window->grid()->locked());

    QString warning;
    encryptDialog([&](QDialog* dialog) {
        // Copied while the dialog exists; it may be gone once encryptDialog returns.
        warning = dialog->findChild<QLabel*>(u"warning"_s)->text();
        type(dialog, u"first"_s, u"芝麻开门"_s);
        type(dialog, u"second"_s, u"芝麻开门"_s);
    });
    EXPECT_TRUE(warning.contains(u"没有任何办法找回"_s)) << warning.toStdString();
    EXPECT_TRUE(warning.contains(u"不能防止别人看你的屏幕"_s));
    // Looks at the bytes on disk: the marker comes first, and the student's name can no longer be
    // read there as UTF-8.
    ASSERT_TRUE(fileBytes(path).startsWith("VELMORA-LOCKED"));
    EXPECT_FALSE(fileBytes(path).contains(u"欧阳娜娜"_s.toUtf8()));
    EXPECT_TRUE(dialogs.messageTexts().contains(u"成绩册已加密。以后打开它要输入密码。"_s));
    EXPECT_TRUE(window->grid()->locked());
    EXPECT_EQ(window->grid()->caption(), u"三一班  [共1人]"_s);

    // A new start of the program: the key is not known. Cancelling opens nothing.
    window.reset();
    forgetBookKeys();
    // The window had to go first, because it works on the state that is replaced here.
    state = std::make_unique<AppState>();
    window = std::make_unique<MainWindow>(*state, dialogs, launcher);
    window->show();
    setPasswordWait(*window, [this](int seconds) { waits << seconds; });
    dialogs.clear();
    dialogs.choose(path);
    dialogs.type(QString());
    trigger(u"open");
    EXPECT_TRUE(dialogs.messageTexts().join(u'\n').contains(u"没有输入密码"_s));
    EXPECT_FALSE(dialogs.messageTexts().join(u'\n').contains(u"欧阳"_s));

    // Six wrong passwords: from the fifth in a row on, each try waits longer.
    dialogs.clear();
    dialogs.choose(path);
    // All seven answers are queued beforehand, since a single opening keeps asking until the right
    // password comes.
    for (int i = 0; i < 6; ++i) dialogs.type(u"错的"_s + QString::number(i));
    dialogs.type(u"芝麻开门"_s);
    trigger(u"open");
    // Tries one to four cause no wait, the fifth 2 seconds and the sixth 4. The list is not
    // cleared in between, so it also shows that the cancelled opening caused none.
    EXPECT_EQ(waits, (QList<int>{2, 4}));
    EXPECT_TRUE(window->grid()->locked());
    EXPECT_EQ(state->data1.recordCount(), 1);
    // Choosing the file and messages are recorded as prompts too, so only the password questions
    // are picked out: six wrong tries and the right one make seven.
    QStringList asked;
    for (const Prompt& p : dialogs.prompts)
        if (p.kind == u"input"_s) asked << p.text;
    ASSERT_EQ(asked.size(), 7) << asked.join(u'\n').toStdString();
    EXPECT_TRUE(asked.last().contains(u"已连续输错 6 次"_s)) << asked.last().toStdString();
}

TEST_F(EncryptMenu, RemovingTheEncryptionAsksForThePassword) {
    const QString path = makeSingleBook(dir.path(u"三二班.vmb"_s), {{{u"学号"_s, 1}, {u"姓名"_s, u"司马光明"_s}}});
    QString error;
    ASSERT_TRUE(encryptBook(path, u"旧密码"_s, &error)) << error.toStdString();
    open(path);
    ASSERT_TRUE(window->grid()->locked());

    // A wrong password is a refusal: the dialog stays open, encryptDialog closes it, and the file
    // must still be encrypted.
    encryptDialog([&](QDialog* dialog) {
        dialog->findChild<QRadioButton*>(u"remove"_s)->setChecked(true);
        type(dialog, u"current"_s, u"不对"_s);
    });
    EXPECT_TRUE(dialogs.messageTexts().contains(u"密码不对。"_s)) << dialogs.messageTexts().join(u'|').toStdString();
    EXPECT_TRUE(fileBytes(path).startsWith("VELMORA-LOCKED"));

    encryptDialog([&](QDialog* dialog) {
        dialog->findChild<QRadioButton*>(u"remove"_s)->setChecked(true);
        type(dialog, u"current"_s, u"旧密码"_s);
    });
    // The file is an ordinary SQLite database again, and the window shows it unlocked with its
    // record, without being opened anew.
    EXPECT_TRUE(fileBytes(path).startsWith("SQLite format 3"));
    EXPECT_FALSE(window->grid()->locked());
    EXPECT_EQ(state->data1.recordCount(), 1);
}

}  // namespace
