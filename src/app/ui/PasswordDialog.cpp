/*
 * Lets the user set, change or clear the password of the open gradebook. The dialog starts in one
 * of two modes, chosen from AppState::hasPassword, and the enabled state of its frames is what
 * records the mode. In change mode the controls for a new password stay off until the old one has
 * been checked, which happens after a pause in typing. Setting, changing and clearing all go
 * through writeOrSay, which writes the protection record or reports the error.
 * MainWindow::showPasswordDialog is the way in and first makes sure that the record can be read.
 */
#include "app/ui/PasswordDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/MainWindow.h"
#include "gradebook/Protection.h"
#include "shell/AppState.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/UserDialogs.h"
#include "gradebook/EditingLock.h"

namespace velmora {

namespace {

// The two values of the edit and open flags: writeOrSay passes them on to the record, and
// checkOldPasswordNow compares the flags in the state with kYes.
const QString kYes = QStringLiteral("y");
const QString kNo = QStringLiteral("n");

// Shared by the four password boxes, so the limit of 8 characters holds alike for old and new
// entries, as the title of Frame1 tells the user.
QLineEdit* passwordBox(const QString& name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(8);
    box->setFixedWidth(twips(1500));
    return box;
}

QLabel* label(const QString& name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QGroupBox* frame(const QString& name, const QString& title, QWidget* parent) {
    auto* f = new QGroupBox(title, parent);
    f->setObjectName(name);
    return f;
}

QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Enter does not press a button of this dialog: none is its default.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// build() has to come before the connections, which need its widgets. The mode is chosen last,
// because setNewMode and setChangeMode switch those widgets on and off and place the focus.
PasswordDialog::PasswordDialog(MainWindow* window)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      window_(window) {
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("设置密码"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setFont(songFont(9));
    // Character 42 is the asterisk, shown for each character typed.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    build();

    oldPasswordTimer_ = new QTimer(this);
    oldPasswordTimer_->setSingleShot(true);
    oldPasswordTimer_->setInterval(kTypingPauseMs);
    connect(oldPasswordTimer_, &QTimer::timeout, this, &PasswordDialog::checkOldPasswordNow);
    // Every change of the text restarts the single-shot timer, so only a pause of 400 ms starts
    // the check: keys at 0, 200 and 300 ms lead to one check at 700 ms.
    connect(text3_, &QLineEdit::textChanged, oldPasswordTimer_, qOverload<>(&QTimer::start));
    connect(command2_, &QPushButton::clicked, this, &PasswordDialog::confirm);
    connect(command1_, &QPushButton::clicked, this, &QDialog::close);
    connect(command3_, &QPushButton::clicked, this, &PasswordDialog::clearPassword);

    // The user sees only Option1. The hidden Option2 can still be checked from code, and its state
    // is written with the password.
    option2_->hide();
    option1_->setChecked(true);
    if (window_->state().hasPassword)
        setChangeMode();
    else
        setNewMode();
}

// Labels and boxes are children of their frame, so disabling a frame disables its contents too;
// the mode methods rely on this.
void PasswordDialog::build() {
    frame1_ = frame(QStringLiteral("Frame1"), QStringLiteral("新建密码(8位以内)"), this);
    label1_ = label(QStringLiteral("Label1"), QStringLiteral("输入密码"), frame1_);
    text1_ = passwordBox(QStringLiteral("Text1"), frame1_);
    label2_ = label(QStringLiteral("Label2"), QStringLiteral("确认密码"), frame1_);
    text2_ = passwordBox(QStringLiteral("Text2"), frame1_);
    auto* grid1 = new QGridLayout(frame1_);
    grid1->addWidget(label1_, 0, 0);
    grid1->addWidget(text1_, 0, 1);
    grid1->addWidget(label2_, 1, 0);
    grid1->addWidget(text2_, 1, 1);
    grid1->setRowStretch(2, 1);

    frame2_ = frame(QStringLiteral("Frame2"), QStringLiteral("修改密码"), this);
    label3_ = label(QStringLiteral("Label3"), QStringLiteral("输入旧密码"), frame2_);
    text3_ = passwordBox(QStringLiteral("Text3"), frame2_);
    label4_ = label(QStringLiteral("Label4"), QStringLiteral("确认新密码"), frame2_);
    text4_ = passwordBox(QStringLiteral("Text4"), frame2_);
    command3_ = button(QStringLiteral("Command3"), QStringLiteral("取消密码"), frame2_);
    auto* grid2 = new QGridLayout(frame2_);
    grid2->addWidget(label3_, 0, 0);
    grid2->addWidget(text3_, 0, 1);
    grid2->addWidget(label4_, 1, 0);
    grid2->addWidget(text4_, 1, 1);
    grid2->addWidget(command3_, 2, 1, Qt::AlignRight);

    frame3_ = frame(QStringLiteral("Frame3"), QStringLiteral("密码保护"), this);
    option1_ = new QRadioButton(QStringLiteral("编辑"), frame3_);
    option1_->setObjectName(QStringLiteral("Option1"));
    option2_ = new QRadioButton(QStringLiteral("打开"), frame3_);
    option2_->setObjectName(QStringLiteral("Option2"));
    auto* row3 = new QHBoxLayout(frame3_);
    row3->addWidget(option1_);
    row3->addWidget(option2_);
    row3->addStretch(1);

    command2_ = button(QStringLiteral("Command2"), QStringLiteral("确定(&O)"), this);
    command1_ = button(QStringLiteral("Command1"), QStringLiteral("取消(&C)"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(command2_);
    buttons->addWidget(command1_);

    auto* grid = new QGridLayout(this);
    grid->addWidget(frame1_, 0, 0);
    grid->addWidget(frame2_, 0, 1);
    grid->addWidget(frame3_, 1, 0);
    grid->addLayout(buttons, 1, 1, Qt::AlignBottom);
    // The dialog takes its size from the layout's size hint and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

// Command3 is missing from the list because it sits in Frame2 and goes off with it.
void PasswordDialog::setNewMode() {
    frame1_->setEnabled(true);
    frame3_->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{frame2_, label3_, label4_, text3_, text4_})
        w->setEnabled(false);
    text1_->setFocus();
}

// In Qt a child disabled by its own call stays disabled when its parent is enabled. Frame2 can
// therefore be on with Text3 usable, while Label4, Text4 and Command3 wait for checkOldPasswordNow
// to enable them one by one.
void PasswordDialog::setChangeMode() {
    for (QWidget* w : std::initializer_list<QWidget*>{frame1_, frame3_, label1_, label2_, text1_,
                                                      text2_, label4_, text4_, command3_})
        w->setEnabled(false);
    frame2_->setEnabled(true);
    text3_->setFocus();
}

void PasswordDialog::checkOldPasswordNow() {
    // A direct call may come while the timer is running; stopping it keeps the same text from
    // being checked a second time.
    oldPasswordTimer_->stop();
    AppState& state = window_->state();
    QString error;
    switch (checkBookPassword(state, text3_->text(), &error)) {
        case PasswordCheck::Wrong:
            // No message here, because a password that is only half typed at a pause ends up in
            // this case as well.
            return;
        case PasswordCheck::Unreadable:
            sayUnreadable(error);
            return;
        case PasswordCheck::Matches:
            break;
    }
    label4_->setEnabled(true);
    text4_->setEnabled(true);
    text4_->setFocus();
    command3_->setEnabled(true);
    frame3_->setEnabled(true);
    // The two radio buttons share a parent and exclude each other, so the later line wins: with
    // both flags "y", Option1 ends up checked. With neither, the choice made in the constructor
    // stands.
    if (state.openProtect == kYes) option2_->setChecked(true);
    if (state.editProtect == kYes) option1_->setChecked(true);
}

void PasswordDialog::confirm() {
    // The constructor leaves just one of Frame1 and Frame2 enabled, so this test tells a first
    // password from a change.
    if (frame1_->isEnabled())
        confirmNew();
    else if (frame2_->isEnabled())
        confirmChange();
    else
        close();
}

void PasswordDialog::confirmNew() {
    // A refused entry empties both boxes and leaves the dialog open for another try.
    if (!newPasswordAccepted(text1_->text(), text2_->text())) {
        window_->dialogs().message(this, QStringLiteral("无密码或两次输入不同，请输入密码！"),
                                   kAppTitle);
        text1_->clear();
        text2_->clear();
        return;
    }
    if (writeOrSay(text2_->text(), option1_->isChecked() ? kYes : kNo,
                   option2_->isChecked() ? kYes : kNo, QStringLiteral("密码没有保存：%1"))) {
        // The state follows only a successful write, since hasPassword decides the mode of the
        // next dialog. After a failure the dialog closes too, writeOrSay having already shown the
        // reason.
        window_->state().hasPassword = true;
        window_->updateActions();
    }
    close();
}

// The new password is typed twice into the same box, with one press of 确定 for each entry. change_
// carries the progress from press to press, so it must live as long as the dialog.
void PasswordDialog::confirmChange() {
    const QString entered = text4_->text();
    QString message;
    switch (change_.enter(entered)) {
        case PasswordChange::Step::Empty:
            window_->dialogs().message(this, QStringLiteral("请输入新密码！"), kAppTitle);
            text4_->clear();
            return;
        case PasswordChange::Step::Repeat:
            message = QStringLiteral("请将新密码再输入一次！");
            break;
        case PasswordChange::Step::Mismatch:
            message = QStringLiteral("两次输入的密码不同，再输入一次！");
            break;
        case PasswordChange::Step::Confirmed:
            // hasPassword needs no update here: change mode is entered only when it is already
            // true.
            writeOrSay(entered, option1_->isChecked() ? kYes : kNo,
                       option2_->isChecked() ? kYes : kNo, QStringLiteral("密码没有保存：%1"));
            close();
            return;
    }
    window_->dialogs().message(this, message, kAppTitle);
    // Repeat and Mismatch both arrive here and need an empty, focused box for the next entry.
    text4_->clear();
    text4_->setFocus();
}

void PasswordDialog::clearPassword() {
    const Answer answer = window_->dialogs().message(
        this, QStringLiteral("你想将本成绩册设置为无密码的吗？"), kAppTitle, Buttons::OkCancel);
    if (answer != Answer::Ok) return;
    // std::nullopt stands for no password, as distinct from an empty text. hasPassword is reset
    // only when the write succeeded, so the next dialog opens in new mode.
    if (writeOrSay(std::nullopt, kNo, kYes, QStringLiteral("密码没有取消：%1"))) {
        window_->state().hasPassword = false;
        window_->updateActions();
    }
    close();
}

// failure is a message with %1 in the place of the error. Closing the dialog is left to the
// callers, which do so whether the write succeeded or not.
bool PasswordDialog::writeOrSay(const std::optional<QString>& password, const QString& editFlag,
                                const QString& openFlag, const QString& failure) {
    QString error;
    if (writeProtection(window_->state().bookPath, password, editFlag, openFlag, &error)) {
        // Who set the password knows it: editing stays open until the book is opened again.
        if (password) unlockBook(window_->state().bookPath);
        return true;
    }
    window_->dialogs().message(this, failure.arg(error), kAppTitle);
    return false;
}

void PasswordDialog::sayUnreadable(const QString& error) {
    window_->dialogs().message(this, QStringLiteral("无法读取此成绩册的密码记录：%1").arg(error),
                               kAppTitle);
    // Without a readable record the old password cannot be checked, so the dialog has nothing more
    // to offer.
    close();
}

void MainWindow::showPasswordDialog() {
    ProtectionRecord record;
    QString error;
    // Nothing could be set or changed in a book whose protection record is unreadable.
    if (!readProtectionRecord(state().bookPath, &record, &error)) {
        dialogs().message(this, QStringLiteral("无法读取此成绩册的密码记录：%1").arg(error),
                          kAppTitle);
        return;
    }
    // show() returns at once and no pointer is kept: WA_DeleteOnClose makes the dialog delete
    // itself when it closes.
    auto* dialog = new PasswordDialog(this);
    dialog->show();
}

}  // namespace velmora
