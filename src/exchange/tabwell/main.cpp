// tabwell: writes the grade book named in the hand-over text to an Excel file.
// Started without arguments (by the grade book program), it reads the text from
// the clipboard and answers in message boxes; given the text as its only
// argument (scripts, tests), it needs no screen and answers on standard error
// and in its exit status.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "TabwellProgram.h"
#include "gradebook/EncryptedBook.h"

namespace {

const QString kTitle = QStringLiteral("导出Excel");

// A message box in the program's language, with one "确定" button.
void tell(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, kTitle, text);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}

// An encrypted book is exported after its password is typed here: the grade
// book program keeps its key to itself.
class AskedPasswords : public velmora::BookPasswords {
public:
    std::optional<QString> password(const QString& path, int attempt) override {
        if (attempt > 5) return std::nullopt;
        QInputDialog dialog;
        dialog.setWindowTitle(kTitle);
        dialog.setLabelText(attempt == 1 ? QStringLiteral("成绩册“%1”已加密。请输入打开它的密码：").arg(QFileInfo(path).fileName())
                                         : QStringLiteral("密码不对。请再输入成绩册“%1”的密码：").arg(QFileInfo(path).fileName()));
        dialog.setTextEchoMode(QLineEdit::Password);
        dialog.setOkButtonText(QStringLiteral("确定"));
        dialog.setCancelButtonText(QStringLiteral("取消"));
        if (dialog.exec() != QDialog::Accepted || dialog.textValue().trimmed().isEmpty()) return std::nullopt;
        return dialog.textValue();
    }
    QString missingText() const override { return QStringLiteral("没有输入密码，成绩册没有打开。"); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return velmora::runTabwellArguments(argc, argv);
    QApplication app(argc, argv);
    AskedPasswords passwords;
    velmora::setBookPasswords(&passwords);
    QString error, target;
    if (!velmora::exportHandOver(QGuiApplication::clipboard()->text(), &error, &target)) {
        tell(QMessageBox::Warning, QStringLiteral("导出失败。\n\n%1").arg(error));
        return 1;
    }
    tell(QMessageBox::Information,
         QStringLiteral("成绩册已导出到：\n%1").arg(QDir::toNativeSeparators(target)));
    return 0;
}
