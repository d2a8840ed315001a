/*
 * Drives the password and login dialogs of the main window through their widgets and checks what
 * ends up in the book's protection record, in the window's state and on the menu. A typical test
 * makes a book file, opens it, triggers a menu action, types and clicks in the dialog found by its
 * object name, then reads the record back from the file. Messages are collected in dialogs instead
 * of waiting for a user, so an answer has to be queued before the click that asks. The editing
 * flag takes effect when a book is opened, which is why several tests open the same path twice.
 */
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "MainWindowFixture.h"
#include "app/ui/LoginDialog.h"
#include "app/ui/PasswordDialog.h"
#include "gradebook/PasswordDigest.h"
#include "gradebook/Protection.h"
#include "gradebook/Schema.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The expected messages are spelled out here, so a changed wording or punctuation mark in a dialog
// fails the tests. kWrongLogin ends in an ASCII exclamation mark, while kLoggedIn ends in the
// full-width one.
const QString kRefusedNew = QStringLiteral("无密码或两次输入不同，请输入密码！");
const QString kAskNew = QStringLiteral("请输入新密码！");
const QString kAskAgain = QStringLiteral("请将新密码再输入一次！");
const QString kDiffer = QStringLiteral("两次输入的密码不同，再输入一次！");
const QString kClearQuestion = QStringLiteral("你想将本成绩册设置为无密码的吗？");
const QString kWrongLogin = QStringLiteral("无效的密码，请重试!");
const QString kLoggedIn = QStringLiteral("登录成功！");

// Adds makers for books with different protection records, and helpers that look a dialog up again
// on each call instead of keeping a pointer that dies when the dialog closes.
class ProtectionTest : public MainWindowTest {
protected:
    // A member, not a local: gtest builds a new fixture object for each test, so the count of 1000
    // is in place before a test body stores its first password.
    ScopedPasswordIterations fast{1000};

    QString book(const char16_t* name) {
        return makeSingleBook(dir.path(QString::fromUtf16(name)));
    }
    // Writes the record straight into the file, without the dialog, and gives it the same flags a
    // password set in the dialog gets. Call it before open(), because the window takes its flags
    // from the file at opening.
    QString bookWithPassword(const char16_t* name, const QString& password) {
        const QString path = book(name);
        EXPECT_TRUE(writeProtection(path, password, QStringLiteral("y"), QStringLiteral("n")));
        return path;
    }
    // A book written before the digest form: mtext is Text 10 and holds the password.
    QString oldBook(const char16_t* name, const QString& password) {
        const QString path = book(name);
        // The whole table is replaced because the narrow columns are the point: a digest is longer
        // than 10 characters, so the CHECK on mtext would refuse it, and storing one needs the
        // table to change as well as the value. The row has otext n and etext y, so editing is
        // protected.
        execSql(path,
                QStringLiteral("DROP TABLE mtable;"
                               "CREATE TABLE mtable (\"Au_ID\" INTEGER PRIMARY KEY AUTOINCREMENT,"
                               " \"mtext\" TEXT CHECK (length(\"mtext\") <= 10),"
                               " \"otext\" TEXT CHECK (length(\"otext\") <= 12),"
                               " \"etext\" TEXT CHECK (length(\"etext\") <= 4)) STRICT;"
                               "INSERT INTO mtable VALUES (1, '%1', 'n', 'y');")
                    .arg(password));
        return path;
    }
    // Reads from the file, not from the window's state, so it shows what was really stored. A
    // failed read is recorded as a test failure and a default record is returned; ASSERT cannot be
    // used in a function that returns a value.
    static ProtectionRecord record(const QString& path) {
        ProtectionRecord r;
        EXPECT_TRUE(readProtectionRecord(path, &r));
        return r;
    }

    // The dialogs delete themselves when closed; a closed one must not be found.
    template <typename T>
    T* dialog(const char16_t* name) {
        // deleteLater() only posts an event, and a test does not return to the event loop between
        // its steps, so the event is delivered by hand. Without this a closed dialog would still
        // be found. Once it has run, a pointer kept from before the closing must not be used.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return find<T>(name);
    }
    PasswordDialog* form7() { return dialog<PasswordDialog>(u"Form7"); }
    LoginDialog* login() { return dialog<LoginDialog>(u"frmLogin"); }
    // Finds a child by type and object name. The default QWidget is enough where only the enabled
    // state or the focus matters. The expectation prints a wrong name before a caller uses the
    // null pointer.
    template <typename T = QWidget>
    static T* in(QWidget* dialog, const char16_t* name) {
        T* w = dialog->findChild<T*>(QString::fromUtf16(name));
        EXPECT_NE(w, nullptr) << QString::fromUtf16(name).toStdString();
        return w;
    }
    // Sends key events instead of calling setText(), so that the length limit, the disabled state
    // and a selection act as they do for a user. Text is added to what the box already holds
    // unless that is selected.
    static void type(QWidget* dialog, const char16_t* box, const QString& text) {
        QTest::keyClicks(in<QLineEdit>(dialog, box), text);
    }
    static QString text(QWidget* dialog, const char16_t* box) {
        return in<QLineEdit>(dialog, box)->text();
    }
    // QPushButton::click() does nothing on a disabled button, so an effect seen after this call
    // also shows that the button was enabled.
    static void click(QWidget* dialog, const char16_t* button) {
        in<QPushButton>(dialog, button)->click();
    }
    // Qt disables the children along with their parent, so a box inside a disabled frame counts as
    // disabled here too.
    static bool enabled(QWidget* dialog, const char16_t* name) {
        return in(dialog, name)->isEnabled();
    }

    // Opens the password dialog in change mode and types the old password.
    PasswordDialog* changeWithOldPassword(const QString& old) {
        // Needs an open book that has a password; without one Text3 is disabled and takes no
        // typing. The check is called directly, so no test depends on when typing alone would
        // start it. The result is null if the dialog did not open, and a wrong password still
        // returns the dialog, with Text4 disabled.
        trigger(u"mima");
        PasswordDialog* d = form7();
        if (!d) return nullptr;
        type(d, u"Text3", old);
        d->checkOldPasswordNow();
        return d;
    }
    // A failed ASSERT leaves only this helper, not the calling test. The box is cleared first
    // because a login dialog that was merely hidden keeps its old text. After a successful login
    // the dialog is gone, so callers look at the messages and the state instead.
    void logIn(const QString& password) {
        trigger(u"user");
        LoginDialog* d = login();
        ASSERT_NE(d, nullptr);
        in<QLineEdit>(d, u"txtPassword")->clear();
        type(d, u"txtPassword", password);
        click(d, u"cmdOK");
    }
};

// Follows a first password from the dialog to the file, then to the guard that starts at the next
// opening, and to the login that lifts it.
TEST_F(ProtectionTest, ANewPasswordGuardsEditingFromTheNextOpening) {
    const QString path = book(u"三一班.vmb");
    open(path);
    trigger(u"mima");
    PasswordDialog* d = form7();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("设置密码"));
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
    // Allows a few pixels for rounding when the window and the dialog are centred on each other:
    // an offset of 2 and 2 passes, 3 and 2 does not.
    EXPECT_LE((d->geometry().center() - window->geometry().center()).manhattanLength(), 4);
    // New mode: the boxes for the new password and the buttons work, and the half that asks for
    // the old password is off. A book with a password opens with these halves the other way round.
    for (const char16_t* name :
         {u"Frame1", u"Frame3", u"Text1", u"Text2", u"Command2", u"Command1"})
        EXPECT_TRUE(enabled(d, name)) << QString::fromUtf16(name).toStdString();
    for (const char16_t* name : {u"Frame2", u"Label3", u"Label4", u"Text3", u"Text4", u"Command3"})
        EXPECT_FALSE(enabled(d, name)) << QString::fromUtf16(name).toStdString();
    EXPECT_TRUE(in<QRadioButton>(d, u"Option1")->isChecked());
    EXPECT_FALSE(in<QRadioButton>(d, u"Option2")->isVisible());
    for (const char16_t* box : {u"Text1", u"Text2", u"Text3", u"Text4"})
        EXPECT_EQ(in<QLineEdit>(d, box)->maxLength(), 8);

    // Nine characters are typed, but the limit of 8 drops the z. Text1 therefore holds abc123xy,
    // the same as Text2, and the press below is accepted.
    type(d, u"Text1", QStringLiteral("abc123xyz"));
    type(d, u"Text2", QStringLiteral("abc123xy"));
    EXPECT_EQ(text(d, u"Text1"), QStringLiteral("abc123xy"));
    EXPECT_EQ(in<QLineEdit>(d, u"Text1")->displayText(), QStringLiteral("********"));
    click(d, u"Command2");
    // The lookup delivers the pending deletion, so d is dead from here on.
    EXPECT_EQ(form7(), nullptr);
    EXPECT_TRUE(dialogs.prompts.size() == 1) << "only the open dialog was shown";

    // The stored text differs from one digest to the next even for the same password, so it is
    // checked with passwordMatches(). A length above 10 shows that the value no longer has to fit
    // the narrow column of older books.
    const ProtectionRecord r = record(path);
    EXPECT_TRUE(passwordMatches(QStringLiteral("abc123xy"), r.mtext));
    EXPECT_NE(r.mtext, kNoPassword);
    EXPECT_GT(r.mtext.size(), 10);
    EXPECT_EQ(r.etext, QStringLiteral("y"));
    EXPECT_EQ(r.otext, QStringLiteral("n"));
    EXPECT_TRUE(state->hasPassword);
    EXPECT_TRUE(action(u"user")->isEnabled());

    // The editing flag was read as "n" at opening: editing stays open until the book
    // is opened again.
    trigger(u"bianjichenji");
    EXPECT_TRUE(window->editingOn());
    open(path);
    // Drops what opening recorded, so the list below holds only refusals: one from the menu action
    // and one from the direct call of the gate.
    dialogs.clear();
    trigger(u"bianjichenji");
    EXPECT_FALSE(window->editingOn());
    EXPECT_FALSE(window->passEditGate());  // 成绩录入 and 成绩导入 ask the same gate
    EXPECT_EQ(dialogs.messageTexts(), QStringList(2, kEditProtectedMessage));
    EXPECT_EQ(dialogs.last().title, kAppTitle);

    // With the login done the same action passes, although the record in the file still protects
    // editing.
    logIn(QStringLiteral("abc123xy"));
    EXPECT_TRUE(state->loggedIn);
    trigger(u"bianjichenji");
    EXPECT_TRUE(window->editingOn());

    // The same password set in another book is stored with a salt of its own.
    const QString other = book(u"三二班.vmb");
    open(other);
    trigger(u"mima");
    type(form7(), u"Text1", QStringLiteral("abc123xy"));
    type(form7(), u"Text2", QStringLiteral("abc123xy"));
    click(form7(), u"Command2");
    EXPECT_NE(record(other).mtext, r.mtext);
    EXPECT_TRUE(passwordMatches(QStringLiteral("abc123xy"), record(other).mtext));
}

// Refusals must leave the dialog open and usable and the record untouched.
TEST_F(ProtectionTest, NewModeRefusesDifferentEmptyAndNomimaEntries) {
    const QString path = book(u"b.vmb");
    open(path);
    trigger(u"mima");
    PasswordDialog* d = form7();
    ASSERT_NE(d, nullptr);
    // The last pair is equal and not empty, so the word itself must be the reason for its refusal.
    const QStringList cases[] = {{QStringLiteral("abc"), QStringLiteral("abd")},
                                 {QStringLiteral("abc"), QString()},
                                 {QString(), QString()},
                                 {QStringLiteral("nomima"), QStringLiteral("nomima")}};
    // One dialog serves all four cases. Each refusal has to empty both boxes, or the text typed
    // for the next case would be added to the old.
    for (const QStringList& c : cases) {
        dialogs.clear();
        type(d, u"Text1", c[0]);
        type(d, u"Text2", c[1]);
        click(d, u"Command2");
        EXPECT_EQ(dialogs.messageTexts(), QStringList{kRefusedNew}) << c.join(u'|').toStdString();
        EXPECT_EQ(dialogs.last().title, kAppTitle);
        EXPECT_EQ(text(d, u"Text1"), QString());
        EXPECT_EQ(text(d, u"Text2"), QString());
        EXPECT_EQ(form7(), d);
    }
    EXPECT_EQ(record(path).mtext, kNoPassword);
    EXPECT_FALSE(state->hasPassword);
    click(d, u"Command1");  // 取消 writes nothing
    EXPECT_EQ(form7(), nullptr);
    EXPECT_EQ(record(path).mtext, kNoPassword);
}

TEST_F(ProtectionTest, ChangingTakesTheOldPasswordAndTwoPresses) {
    const QString path = bookWithPassword(u"c.vmb", QStringLiteral("abc"));
    // The digest is kept to show that nothing is written until the second press agrees with the
    // first.
    const QString before = record(path).mtext;
    open(path);
    trigger(u"mima");
    PasswordDialog* d = form7();
    ASSERT_NE(d, nullptr);
    // Change mode opens with only the old password half in use; the rest waits until that password
    // is accepted.
    for (const char16_t* name : {u"Frame1", u"Frame3", u"Label1", u"Label2", u"Text1", u"Text2",
                                 u"Label4", u"Text4", u"Command3"})
        EXPECT_FALSE(enabled(d, name)) << QString::fromUtf16(name).toStdString();
    EXPECT_TRUE(enabled(d, u"Frame2"));
    EXPECT_TRUE(enabled(d, u"Text3"));

    // Only the old password box takes typing.
    type(d, u"Text1", QStringLiteral("x"));
    type(d, u"Text4", QStringLiteral("x"));
    EXPECT_EQ(text(d, u"Text1"), QString());
    EXPECT_EQ(text(d, u"Text4"), QString());
    // Command2 answers even before the old password is accepted, but with Text4 empty it can only
    // ask for a new password.
    click(d, u"Command2");
    EXPECT_EQ(dialogs.messageTexts(), QStringList{kAskNew});

    // The box grows from " ab" to " abc ". The first check fails and leaves Text4 disabled; the
    // second passes because the spaces around abc do not count.
    type(d, u"Text3", QStringLiteral(" ab"));
    d->checkOldPasswordNow();
    EXPECT_FALSE(enabled(d, u"Text4"));
    type(d, u"Text3", QStringLiteral("c "));
    d->checkOldPasswordNow();
    for (const char16_t* name : {u"Label4", u"Text4", u"Command3", u"Frame3"})
        EXPECT_TRUE(enabled(d, name)) << QString::fromUtf16(name).toStdString();
    // The focus moves on by itself, so the new password can be typed without a click.
    EXPECT_EQ(d->focusWidget(), in(d, u"Text4"));
    EXPECT_TRUE(in<QRadioButton>(d, u"Option1")->isChecked());
    EXPECT_EQ(record(path).mtext, before);  // a digest needs no upgrade

    // Four presses in turn: new1 is remembered and asked for again, new2 differs and leaves new1
    // pending, an empty box only asks, and new1 matches and is stored. Text4 is emptied after the
    // first two presses, since otherwise the next typing would be added to it.
    dialogs.clear();
    type(d, u"Text4", QStringLiteral("new1"));
    click(d, u"Command2");
    EXPECT_EQ(d->pendingNewPassword(), QStringLiteral("new1"));
    EXPECT_EQ(text(d, u"Text4"), QString());
    type(d, u"Text4", QStringLiteral("new2"));
    click(d, u"Command2");
    EXPECT_EQ(d->pendingNewPassword(), QStringLiteral("new1"));
    EXPECT_EQ(text(d, u"Text4"), QString());
    click(d, u"Command2");  // empty again
    EXPECT_EQ(dialogs.messageTexts(), (QStringList{kAskAgain, kDiffer, kAskNew}));
    EXPECT_EQ(record(path).mtext, before);
    type(d, u"Text4", QStringLiteral("new1"));
    click(d, u"Command2");
    EXPECT_EQ(form7(), nullptr);

    const ProtectionRecord r = record(path);
    EXPECT_TRUE(passwordMatches(QStringLiteral("new1"), r.mtext));
    EXPECT_FALSE(passwordMatches(QStringLiteral("abc"), r.mtext));
    EXPECT_EQ(r.etext, QStringLiteral("y"));
    EXPECT_EQ(r.otext, QStringLiteral("n"));
    EXPECT_TRUE(state->hasPassword);
}

// Clearing changes the file at once, but the guard of the running session stays until the book is
// opened again.
TEST_F(ProtectionTest, ClearingKeepsTheGuardUntilTheBookIsOpenedAgain) {
    const QString path = bookWithPassword(u"d.vmb", QStringLiteral("abc"));
    open(path);
    PasswordDialog* d = changeWithOldPassword(QStringLiteral("abc"));
    ASSERT_NE(d, nullptr);
    click(d, u"Command3");  // the question unanswered: Cancel
    EXPECT_EQ(dialogs.last().text, kClearQuestion);
    EXPECT_EQ(dialogs.last().buttons, Buttons::OkCancel);
    EXPECT_EQ(form7(), d);
    EXPECT_NE(record(path).mtext, kNoPassword);

    // The answer must be queued before the click, because the question is asked and answered
    // inside it.
    dialogs.answer(Answer::Ok);
    click(d, u"Command3");
    EXPECT_EQ(form7(), nullptr);
    // Clearing also turns both flags round: etext goes from y to n and otext from n to y, so the
    // next opening finds editing unprotected.
    const ProtectionRecord r = record(path);
    EXPECT_EQ(r.mtext, kNoPassword);
    EXPECT_EQ(r.otext, QStringLiteral("y"));
    EXPECT_EQ(r.etext, QStringLiteral("n"));
    EXPECT_FALSE(state->hasPassword);
    EXPECT_FALSE(action(u"user")->isEnabled());

    // Editing is still refused and the login action is already off, so opening the book again is
    // the way back to editing.
    dialogs.clear();
    trigger(u"bianjichenji");
    EXPECT_EQ(dialogs.messageTexts(), QStringList{kEditProtectedMessage});
    open(path);
    trigger(u"bianjichenji");
    EXPECT_TRUE(window->editingOn());
    EXPECT_FALSE(action(u"user")->isEnabled());
    trigger(u"mima");
    EXPECT_TRUE(enabled(form7(), u"Frame1"));  // new mode again
}

TEST_F(ProtectionTest, APlainPasswordOfAnOlderBookIsAcceptedAndStoredAsADigest) {
    // Each way gets a file of its own, because the first accepted password turns the plain text
    // into a digest and the second way would then have nothing to convert.
    for (const bool byLogin : {true, false}) {
        SCOPED_TRACE(byLogin ? "login" : "old password box");
        const QString path = oldBook(byLogin ? u"old1.vmb" : u"old2.vmb", QStringLiteral("pw8"));
        open(path);
        EXPECT_TRUE(action(u"user")->isEnabled());
        if (byLogin) {
            // Spaces around the password do not count here either: " pw8 " at login and "pw8 " in
            // the old password box both match pw8.
            logIn(QStringLiteral(" pw8 "));
            EXPECT_EQ(dialogs.last().text, kLoggedIn);
            EXPECT_TRUE(state->loggedIn);
        } else {
            PasswordDialog* d = changeWithOldPassword(QStringLiteral("pw8 "));
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(enabled(d, u"Text4"));
            // The dialog is cancelled, yet the digest is expected below: the conversion belongs to
            // accepting the old password, not to saving a new one.
            click(d, u"Command1");
        }
        // Converting must replace only the password; both flags have to come through as they were.
        const ProtectionRecord r = record(path);
        EXPECT_TRUE(isPasswordDigest(r.mtext)) << r.mtext.toStdString();
        EXPECT_TRUE(passwordMatches(QStringLiteral("pw8"), r.mtext));
        EXPECT_EQ(r.etext, QStringLiteral("y"));
        EXPECT_EQ(r.otext, QStringLiteral("n"));
    }
}

TEST_F(ProtectionTest, AWrongLoginMayBeRetriedAndCancelOnlyHidesTheDialog) {
    const QString path = bookWithPassword(u"三一班.vmb", QStringLiteral("abc"));
    open(path);
    trigger(u"user");
    LoginDialog* d = login();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("登录"));
    EXPECT_FALSE(d->isModal());
    EXPECT_EQ(in<QLabel>(d, u"Label1")->text(), QStringLiteral("请输入三一班的密码"));
    EXPECT_TRUE(in<QPushButton>(d, u"cmdOK")->isDefault());
    for (int attempt = 0; attempt < 3; ++attempt) {
        type(d, u"txtPassword", QStringLiteral("x"));
        click(d, u"cmdOK");
        EXPECT_EQ(dialogs.last().text, kWrongLogin);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("登录"));
        // Comparing the selection with the full text shows that all of it is selected, so typing
        // starts the next attempt afresh.
        EXPECT_EQ(in<QLineEdit>(d, u"txtPassword")->selectedText(), text(d, u"txtPassword"));
        EXPECT_TRUE(d->isVisible());
    }
    EXPECT_FALSE(state->loggedIn);

    // Esc or 取消 log out and hide; the dialog comes back as it was.
    state->loggedIn = true;
    // No login has succeeded so far, so the flag was set by hand; otherwise it would be false
    // already and the check would prove nothing.
    click(d, u"cmdCancel");
    EXPECT_FALSE(state->loggedIn);
    EXPECT_FALSE(d->isVisible());
    // The lookup delivers pending deletions first, so finding d again shows that it was hidden,
    // not closed.
    EXPECT_EQ(login(), d);
    trigger(u"user");
    EXPECT_EQ(login(), d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(text(d, u"txtPassword"),
              QStringLiteral("x"));  // each retry replaced the selected text
    state->loggedIn = true;
    // The key goes to the line edit, which leaves Escape to the dialog, as it does when a user
    // presses it while typing.
    QTest::keyClick(in<QLineEdit>(d, u"txtPassword"), Qt::Key_Escape);
    EXPECT_FALSE(state->loggedIn);
    EXPECT_FALSE(d->isVisible());

    // Another book's dialog names that book.
    open(bookWithPassword(u"三二班.vmb", QStringLiteral("abc")));
    // From here the dialog is looked up again instead of using d. The empty box shows that the x
    // typed for the first book is not carried over.
    trigger(u"user");
    EXPECT_EQ(in<QLabel>(login(), u"Label1")->text(), QStringLiteral("请输入三二班的密码"));
    EXPECT_EQ(text(login(), u"txtPassword"), QString());

    logIn(QStringLiteral("abc"));
    EXPECT_EQ(dialogs.last().text, kLoggedIn);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("登录"));
    EXPECT_TRUE(state->loggedIn);
    EXPECT_EQ(login(), nullptr);  // unloaded
}

TEST_F(ProtectionTest, AProtectionRecordThatCannotBeWrittenIsReported) {
    const QString path = book(u"ro.vmb");
    open(path);
    // The write permission is taken away only after the book is open, so opening works as usual
    // and just the saving fails.
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto writable = readOnly | QFile::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(path, readOnly));
    trigger(u"mima");
    type(form7(), u"Text1", QStringLiteral("abc"));
    type(form7(), u"Text2", QStringLiteral("abc"));
    click(form7(), u"Command2");
    EXPECT_EQ(dialogs.last().text, QStringLiteral("密码没有保存：成绩册文件是只读的"));
    // The dialog closes although nothing was saved. The state and the menu must then still show a
    // book without a password, as the file does.
    EXPECT_EQ(form7(), nullptr);
    EXPECT_FALSE(state->hasPassword);
    EXPECT_FALSE(action(u"user")->isEnabled());
    EXPECT_EQ(record(path).mtext, kNoPassword);

    // The file has to be writable again for the test's own change, and the book is reopened so
    // that the window knows of the password.
    ASSERT_TRUE(QFile::setPermissions(path, writable));
    ASSERT_TRUE(
        writeProtection(path, QStringLiteral("abc"), QStringLiteral("y"), QStringLiteral("n")));
    open(path);
    const QString stored = record(path).mtext;
    PasswordDialog* d = changeWithOldPassword(QStringLiteral("abc"));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QFile::setPermissions(path, readOnly));
    dialogs.answer(Answer::Ok);
    // The confirmed clearing fails in the same way, now with a password to keep: the state and the
    // login action must stay as they were.
    click(d, u"Command3");
    EXPECT_EQ(dialogs.last().text, QStringLiteral("密码没有取消：成绩册文件是只读的"));
    EXPECT_TRUE(state->hasPassword);
    EXPECT_TRUE(action(u"user")->isEnabled());

    // The file is still read-only. The old password is accepted all the same, because the record
    // already holds a digest and needs no conversion.
    d = changeWithOldPassword(QStringLiteral("abc"));
    ASSERT_NE(d, nullptr);
    // The first press only remembers the password; the second one agrees with it and tries to
    // write.
    for (int press = 0; press < 2; ++press) {
        type(d, u"Text4", QStringLiteral("new"));
        click(d, u"Command2");
    }
    EXPECT_EQ(dialogs.last().text, QStringLiteral("密码没有保存：成绩册文件是只读的"));
    // Equal text, not just a matching password: a rewritten digest would have another salt.
    EXPECT_EQ(record(path).mtext, stored);
    EXPECT_EQ(state->editProtect, QStringLiteral("y"));
}

TEST_F(ProtectionTest, AnUnreadableProtectionRecordIsReportedAndTheDialogsClose) {
    const QString noTable = book(u"无表.vmb");
    // Without the table there is nothing to read, so the dialog must report this and close instead
    // of taking the book for one without a password.
    execSql(noTable, QStringLiteral("DROP TABLE mtable"));
    open(noTable);
    dialogs.clear();
    trigger(u"mima");
    EXPECT_EQ(form7(), nullptr);
    ASSERT_EQ(dialogs.prompts.size(), 1);
    // Only the start of the message is compared, since the reason that follows it is not fixed
    // here.
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("无法读取此成绩册的密码记录：")));

    // The record disappears while the dialogs are open.
    const QString path = bookWithPassword(u"e.vmb", QStringLiteral("abc"));
    open(path);
    trigger(u"mima");
    trigger(u"user");
    // Only the row goes, the table stays. Both dialogs were opened while the record was readable,
    // so each meets the loss at its own check.
    execSql(path, QStringLiteral("DELETE FROM mtable"));
    dialogs.clear();
    PasswordDialog* d = form7();
    ASSERT_NE(d, nullptr);
    type(d, u"Text3", QStringLiteral("abc"));
    d->checkOldPasswordNow();
    EXPECT_EQ(form7(), nullptr);
    type(login(), u"txtPassword", QStringLiteral("abc"));
    click(login(), u"cmdOK");
    EXPECT_EQ(login(), nullptr);
    EXPECT_FALSE(state->loggedIn);
    // One message from each dialog; neither may fail silently or report twice.
    ASSERT_EQ(dialogs.prompts.size(), 2);
    for (const Prompt& p : dialogs.prompts)
        EXPECT_TRUE(p.text.startsWith(QStringLiteral("无法读取此成绩册的密码记录：")))
            << p.text.toStdString();
}

TEST_F(ProtectionTest, EveryTextOfBothDialogsShowsWhole) {
    const QString path = bookWithPassword(u"三一班.vmb", QStringLiteral("abc"));
    open(path);
    // The old password is accepted first, so the texts that belong to changing it are measured in
    // their enabled state.
    PasswordDialog* d = changeWithOldPassword(QStringLiteral("abc"));
    ASSERT_NE(d, nullptr);
    trigger(u"user");
    LoginDialog* l = login();
    ASSERT_NE(l, nullptr);
    for (QWidget* top : {static_cast<QWidget*>(d), static_cast<QWidget*>(l)}) {
        for (QWidget* w : top->findChildren<QWidget*>()) {
            // Only widgets with a fixed text can cut it off; line edits scroll and are left out.
            if (!w->isVisible() ||
                !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                  qobject_cast<QGroupBox*>(w)))
                continue;
            EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
        }
        // Pictures of both dialogs are written only when the variable names a folder; the checks
        // above do not depend on it.
        const QByteArray shots = qgetenv("VELMORA_SHOT_DIR");
        if (!shots.isEmpty())
            top->grab().save(QString::fromLocal8Bit(shots) + u'/' + top->objectName() +
                             QStringLiteral(".png"));
    }
}

}  // namespace
