#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class MainWindow;

// 登录 (`frmLogin`): logs in with the open book's password. Cancelling hides it
// with the prompt and the typed text kept; a successful login closes it for good.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(MainWindow* window);

    // The book the prompt names.
    const QString& bookPath() const { return bookPath_; }
    void centreOnScreen();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void tryLogin();

    MainWindow* window_;
    QString bookPath_;
    QLabel* prompt_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace velmora
