// tabwell-full: tabwell with the widget and .xlsx libraries. Started without
// arguments (by the grade book program, through tabwell), it reads the hand-over
// text from the clipboard and answers in message boxes; given the text, it
// writes .xls or .xlsx and answers on standard error.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMessageBox>

#include "TabwellProgram.h"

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
    if (argc > 1) return velmora::runTabwellArguments(argc, argv, velmora::writeXlsxFile);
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
