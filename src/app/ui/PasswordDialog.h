#pragma once

#include <QDialog>
#include <optional>

#include "app/PasswordEntry.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace velmora {

class MainWindow;

// 设置密码 (`Form7`): sets a first password, or, once the old one has been typed,
// changes or clears it.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(MainWindow* window);

    // Runs the pending check of the old password box at once (it normally waits
    // for a pause in typing, since a digest takes a noticeable time).
    void checkOldPasswordNow();
    const QString& pendingNewPassword() const { return change_.pending(); }

    static constexpr int kTypingPauseMs = 400;

private:
    void build();
    void setNewMode();
    void setChangeMode();
    void confirm();
    void confirmNew();
    void confirmChange();
    void clearPassword();
    // Closes after saying so when the protection record cannot be written.
    bool writeOrSay(const std::optional<QString>& password, const QString& editFlag,
                    const QString& openFlag, const QString& failure);
    void sayUnreadable(const QString& error);

    MainWindow* window_;
    QGroupBox* frame1_ = nullptr;
    QGroupBox* frame2_ = nullptr;
    QGroupBox* frame3_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label3_ = nullptr;
    QLabel* label4_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QLineEdit* text3_ = nullptr;
    QLineEdit* text4_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command3_ = nullptr;
    QTimer* oldPasswordTimer_ = nullptr;
    PasswordChange change_;
};

}  // namespace velmora
