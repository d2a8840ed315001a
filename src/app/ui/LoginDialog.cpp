/*
 * Asks for the open book's password in a non-modal dialog and records the outcome in
 * AppState::loggedIn. MainWindow::showLogin finds an existing dialog by object name and reuses it
 * if it belongs to the current book. The way it is dismissed matters: close() destroys the dialog,
 * while reject() logs out, locks the book and only hides it.
 */
#include "app/ui/LoginDialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "app/PasswordEntry.h"
#include "app/ui/MainWindow.h"
#include "shell/AppState.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/UserDialogs.h"
#include "gradebook/EditingLock.h"

namespace velmora {

namespace {

const QString kLoginTitle = QStringLiteral("登录");

}  // namespace

LoginDialog::LoginDialog(MainWindow* window)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      window_(window),
      bookPath_(window->state().bookPath) {
    // showLogin searches for this exact name; with another one it would build a second dialog each
    // time.
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(kLoginTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(songFont(9));
    // 42 is the character code of the asterisk, shown in place of each typed character.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    prompt_ = new QLabel(
        QStringLiteral("请输入") + window->state().bookName + QStringLiteral("的密码"), this);
    prompt_->setObjectName(QStringLiteral("Label1"));
    auto* passwordLabel = new QLabel(QStringLiteral("密码(&P):"), this);
    passwordLabel->setObjectName(QStringLiteral("lblLabels"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("txtPassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setMinimumWidth(twips(2325));
    passwordLabel->setBuddy(password_);
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setObjectName(QStringLiteral("cmdOK"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("cmdCancel"));
    // With auto-default left on, Enter would press 取消 whenever that button has the focus.
    cancel_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* grid = new QGridLayout(this);
    grid->addWidget(prompt_, 0, 0, 1, 2);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(password_, 1, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok_, &QPushButton::clicked, this, &LoginDialog::tryLogin);
    connect(cancel_, &QPushButton::clicked, this, &LoginDialog::reject);
}

void LoginDialog::centreOnScreen() {
    // The dialog has not been shown yet, so its size must be settled before the centre is worked
    // out. With the screen centre at (960, 520) and a 300 by 120 dialog, the corner goes to (811,
    // 461).
    adjustSize();
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->availableGeometry().center() - rect().center());
}

void LoginDialog::tryLogin() {
    AppState& state = window_->state();
    QString error;
    switch (checkBookPassword(state, password_->text(), &error)) {
        case PasswordCheck::Matches:
            state.loggedIn = true;
            window_->dialogs().message(this, QStringLiteral("登录成功！"), kLoginTitle);
            close();
            return;
        // A wrong password leaves loggedIn as it was and keeps the dialog open, with the text
        // selected so that typing replaces it.
        case PasswordCheck::Wrong:
            window_->dialogs().message(this, QStringLiteral("无效的密码，请重试!"), kLoginTitle);
            password_->setFocus();
            password_->selectAll();
            return;
        case PasswordCheck::Unreadable:
            window_->dialogs().message(
                this, QStringLiteral("无法读取此成绩册的密码记录：%1").arg(error), kLoginTitle);
            close();
            return;
    }
}

// Does not call QDialog::reject(), which would end the dialog and, under WA_DeleteOnClose, delete
// it.
void LoginDialog::reject() {
    window_->state().loggedIn = false;
    lockBook(window_->state().bookPath);
    hide();
}

// QDialog's own closeEvent calls reject(). As tryLogin finishes with close(), that would undo a
// successful login at once.
void LoginDialog::closeEvent(QCloseEvent* event) {
    // The title bar's close box unloads the dialog without logging out; only 取消
    // (or Esc) hides it and logs out.
    event->accept();
}

void MainWindow::showLogin() {
    auto* login = findChild<LoginDialog*>(QStringLiteral("frmLogin"), Qt::FindDirectChildrenOnly);
    // A dialog kept from another book would name that book in its prompt.
    if (login && login->bookPath() != state().bookPath) {
        // Deleted at once and set to null, so the next test builds a dialog for the current book.
        delete login;
        login = nullptr;
    }
    if (!login) {
        login = new LoginDialog(this);
        login->centreOnScreen();
    }
    login->show();
    login->raise();
    login->activateWindow();
}

}  // namespace velmora
