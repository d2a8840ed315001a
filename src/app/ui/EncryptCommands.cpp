// 设置 → 加密成绩册…: a password to open the book (encrypt, change it, remove it),
// the password asked for when an encrypted book is opened, and the lock shown
// beside the book's name.
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "app/ui/DailyCommands.h"
#include "app/ui/DataGrid.h"
#include "app/ui/EncryptCommands.h"
#include "app/ui/MainWindow.h"
#include "gradebook/EncryptedBook.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Sqlite.h"
#include "shell/AppState.h"
#include "shell/OpenBook.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

const QString kTitle = QStringLiteral("加密成绩册");

QString bookFileName(const QString& path) { return QFileInfo(path).fileName(); }

// The window's password source: asks the teacher, and after five wrong passwords
// in a row waits a little longer before each further try.
class WindowPasswords : public QObject, public BookPasswords {
public:
    // A source set before (a command line's --password-file) stays.
    explicit WindowPasswords(MainWindow& window) : QObject(&window), window_(window) {
        // Registers itself only when no password source is set yet. Otherwise the object exists
        // but is not the source, and password() is not reached through bookPasswords().
        if (!bookPasswords()) setBookPasswords(this);
    }
    // Unregisters only itself, so a source set by other code survives. The object is a child of
    // the window and is deleted late in the window's own destruction, so window_ must not be used
    // here.
    ~WindowPasswords() override {
        if (bookPasswords() == this) setBookPasswords(nullptr);
    }
    // An attempt above 1 means the password given just before was wrong, so it is counted here and
    // not in finished(). The count outlives one opening: after a wrong password and a cancel, the
    // next opening starts at attempt 1 with wrongInRow_ still 1, and shows the second prompt. Only
    // a successful opening sets it back to 0.
    std::optional<QString> password(const QString& path, int attempt) override {
        if (attempt > 1) ++wrongInRow_;
        if (const int seconds = secondsBeforeNextTry(wrongInRow_); seconds > 0) waitBeforeTry(seconds);
        const QString prompt =
            attempt == 1 && wrongInRow_ == 0
                ? QStringLiteral("成绩册“%1”已加密。请输入打开它的密码：").arg(bookFileName(path))
                : QStringLiteral("密码不对（已连续输错 %1 次）。请再输入成绩册“%2”的密码：").arg(wrongInRow_).arg(bookFileName(path));
        const QString typed = window_.dialogs().passwordBox(&window_, prompt, QStringLiteral("打开加密的成绩册"));
        // A blank or all-space entry counts as giving up, which matches confirm(), where such a
        // password cannot be chosen. Other text is returned untrimmed, because spaces at its ends
        // belong to the password.
        if (typed.trimmed().isEmpty()) return std::nullopt;
        return typed;
    }
    QString missingText() const override { return QStringLiteral("没有输入密码，成绩册没有打开。"); }
    void finished(const QString&, bool opened) override {
        if (opened) wrongInRow_ = 0;
    }

    // Held in a member so that setPasswordWait can replace it. The default blocks password() in a
    // nested event loop until the timer ends it, while the window keeps repainting and can show
    // the status message.
    std::function<void(int)> waitBeforeTry = [this](int seconds) {
        window_.statusBar()->showMessage(QStringLiteral("密码连续输错，请等 %1 秒……").arg(seconds));
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        // Clicks and keys are held back during the wait, so the teacher cannot start another
        // command while this call is still on the stack.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        window_.statusBar()->clearMessage();
    };
    int wrongInRow_ = 0;

private:
    MainWindow& window_;
};

QLineEdit* passwordLine(const QString& name, QWidget* parent) {
    auto* line = new QLineEdit(parent);
    line->setObjectName(name);
    line->setEchoMode(QLineEdit::Password);
    line->setMinimumWidth(220);
    return line;
}

// The dialog: for a plain book the warning and the new password twice; for an
// encrypted one, the present password and either a new one or its removal.
class EncryptDialog : public QDialog {
public:
    // The encrypted flag decides once which widgets exist. For a plain book change_, remove_ and
    // current_ stay null, so code using them must test them or encrypted_ first.
    EncryptDialog(MainWindow& window, bool encrypted) : QDialog(&window), window_(window), encrypted_(encrypted) {
        setObjectName(QStringLiteral("EncryptDialog"));
        setWindowTitle(kTitle);
        auto* layout = new QVBoxLayout(this);
        auto* warning = new QLabel(this);
        warning->setObjectName(QStringLiteral("warning"));
        warning->setWordWrap(true);
        warning->setText(encryptionWarningText());
        layout->addWidget(warning);
        auto* form = new QFormLayout;
        if (encrypted_) {
            change_ = new QRadioButton(QStringLiteral("换一个密码"), this);
            change_->setObjectName(QStringLiteral("change"));
            remove_ = new QRadioButton(QStringLiteral("去掉加密（以后打开不再要密码）"), this);
            remove_->setObjectName(QStringLiteral("remove"));
            change_->setChecked(true);
            layout->addWidget(change_);
            layout->addWidget(remove_);
            current_ = passwordLine(QStringLiteral("current"), this);
            form->addRow(QStringLiteral("现在的密码："), current_);
        }
        first_ = passwordLine(QStringLiteral("first"), this);
        second_ = passwordLine(QStringLiteral("second"), this);
        form->addRow(encrypted_ ? QStringLiteral("新密码：") : QStringLiteral("密码："), first_);
        form->addRow(QStringLiteral("再输一次："), second_);
        layout->addLayout(form);
        auto* buttons = new QDialogButtonBox(this);
        ok_ = buttons->addButton(encrypted_ ? QStringLiteral("确定") : QStringLiteral("加密"), QDialogButtonBox::AcceptRole);
        ok_->setObjectName(QStringLiteral("ok"));
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &EncryptDialog::confirm);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // Removing the encryption needs no new password, so both new-password lines are greyed
        // out; confirm() skips their checks in the same case.
        if (remove_) {
            connect(remove_, &QRadioButton::toggled, this, [this](bool removing) {
                first_->setEnabled(!removing);
                second_->setEnabled(!removing);
            });
        }
    }

    // Checks the entries, rewrites the book through one of three calls, then closes. Each failed
    // check returns before accept(), so the dialog stays open with what was typed and the file has
    // not been touched.
    void confirm() {
        const QString path = window_.state().bookPath;
        UserDialogs& dialogs = window_.dialogs();
        const bool removing = remove_ && remove_->isChecked();
        // The present password is asked for even though the book is already open, so that someone
        // at an unattended window cannot change or remove it. It is tested before the new entries.
        if (encrypted_ && !bookPasswordMatches(path, current_->text())) {
            // The shared text also says that the book was not opened. That clause is cut out, as
            // the book is open here.
            dialogs.message(this, wrongBookPasswordText().replace(QStringLiteral("，成绩册没有打开"), QString()), kTitle,
                            Buttons::Ok, Icon::Exclamation);
            return;
        }
        if (!removing) {
            if (first_->text().trimmed().isEmpty()) {
                dialogs.message(this, QStringLiteral("请输入密码。"), kTitle, Buttons::Ok, Icon::Exclamation);
                return;
            }
            if (first_->text() != second_->text()) {
                dialogs.message(this, QStringLiteral("两次输入的密码不一样，请重新输入。"), kTitle, Buttons::Ok, Icon::Exclamation);
                return;
            }
        }
        QString error;
        bool done = false;
        if (!encrypted_) {
            done = encryptBook(path, first_->text(), &error);
        } else if (removing) {
            done = decryptBook(path, &error);
        } else {
            done = changeBookPassword(path, first_->text(), &error);
        }
        if (!done) {
            dialogs.message(this, error, kTitle, Buttons::Ok, Icon::Exclamation);
            return;
        }
        // Closing only schedules the deletion asked for by WA_DeleteOnClose, so window_ and
        // encrypted_ can still be read below. encrypted_ keeps the state from before the change,
        // and the choice of the final message relies on that.
        accept();
        // The open connection read the file that was there before; the book is
        // opened again from the new one (its key is known: nothing is asked).
        if (!encrypted_ || removing) window_.openBookPath(path, false);
        dialogs.message(&window_,
                        !encrypted_ ? QStringLiteral("成绩册已加密。以后打开它要输入密码。")
                        : removing  ? QStringLiteral("成绩册已去掉加密。")
                                    : QStringLiteral("成绩册的密码已换好。"),
                        kTitle);
        // A successful reopening has already updated the lock through bookOpened. This call also
        // covers a changed password, where the book is not reopened, and a reopening that failed.
        updateLockMark(window_);
    }

private:
    MainWindow& window_;
    bool encrypted_;
    QRadioButton* change_ = nullptr;
    QRadioButton* remove_ = nullptr;
    QLineEdit* current_ = nullptr;
    QLineEdit* first_ = nullptr;
    QLineEdit* second_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace

QString encryptionWarningText() {
    return QStringLiteral(
        "加密后，打开这本成绩册要输入密码；没有密码的人读不到其中任何姓名、学号或成绩"
        "（U盘丢了、文件转发出去也一样）。\n"
        "加密保护的是文件本身，不能防止别人看你的屏幕。\n"
        "忘记密码就再也打不开这本成绩册，没有任何办法找回，请把密码记在安全的地方。");
}

// Draws the lock in proportion to the height. At height 16 the width is 12, the pen is 2 wide and
// the body starts at 6.72.
QPixmap lockPicture(int height) {
    const int width = height * 3 / 4;
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(70, 70, 70);
    painter.setPen(QPen(ink, std::max(1.5, height / 8.0)));
    const qreal shackle = width * 0.62;
    // Angles are in sixteenths of a degree, so this is the upper half of the ellipse. It ends at
    // 0.43 of the height, just below the body's top edge at 0.42, so the body drawn next covers
    // its ends.
    painter.drawArc(QRectF((width - shackle) / 2, height * 0.08, shackle, height * 0.7), 0, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawRoundedRect(QRectF(0, height * 0.42, width, height * 0.58), 2, 2);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(width / 2.0, height * 0.68), height * 0.07, height * 0.07);
    return picture;
}

// Reads the state of the open connection, not the file. With no connection or an empty path the
// lock is taken away.
void updateLockMark(MainWindow& window) {
    const auto* db = window.state().data1.db();
    window.grid()->setLocked(db && db->encrypted() && !window.state().bookPath.isEmpty());
}

// Call once per window, after the menu named shezhi exists. The password source is owned by the
// window through its parent, so the pointer is not kept.
void installEncryptCommands(MainWindow& window) {
    new WindowPasswords(window);
    QAction* item = window.addMenuItem(QStringLiteral("shezhi"), QStringLiteral("jiami"), QStringLiteral("加密成绩册(&J)…"));
    QObject::connect(item, &QAction::triggered, &window, [&window] {
        const QString path = window.state().bookPath;
        if (path.isEmpty() || !window.state().data1.db()) {
            window.dialogs().message(&window, QStringLiteral("请先打开一个成绩册，再设置加密！"), QStringLiteral("设置-提示"));
            return;
        }
        // The encryption state is read at each click, so the dialog fits the book open at that
        // moment. open() returns at once, which is why the dialog must delete itself on closing.
        auto* dialog = new EncryptDialog(window, window.state().data1.db()->encrypted());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    // openBookPath emits this as its last step and only on success, so the lock is read from the
    // newly opened book.
    QObject::connect(&window, &MainWindow::bookOpened, &window, [&window] { updateLockMark(window); });
}

void setPasswordWait(MainWindow& window, std::function<void(int)> wait) {
    // WindowPasswords has no Q_OBJECT macro, so findChild cannot pick it out and the children are
    // tested with dynamic_cast. The function is moved into the match, which counts on one such
    // object per window.
    for (QObject* child : window.children())
        if (auto* passwords = dynamic_cast<WindowPasswords*>(child)) passwords->waitBeforeTry = std::move(wait);
}

}  // namespace velmora
