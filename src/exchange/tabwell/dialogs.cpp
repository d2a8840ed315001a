// tabwell-dialogs: tabwell as the grade book program starts it, without
// arguments: the hand-over text comes from the clipboard and the answer goes
// into a message box. tabwell hands itself over to this program.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMessageBox>

#include "exchange/Export.h"

namespace {

const QString kTitle = QStringLiteral("导出Excel");

// A message box in the program's language, with one "确定" button.
void tell(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, kTitle, text);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString error, target;
    if (!velmora::exportHandOver(QGuiApplication::clipboard()->text(), &error, &target)) {
        tell(QMessageBox::Warning, QStringLiteral("导出失败。\n\n%1").arg(error));
        return 1;
    }
    tell(QMessageBox::Information,
         QStringLiteral("成绩册已导出到：\n%1").arg(QDir::toNativeSeparators(target)));
    return 0;
}
