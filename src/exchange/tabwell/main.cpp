// tabwell: writes the grade book named in the hand-over text to an Excel file.
// Started by the grade book program without arguments, it reads the hand-over
// text from the clipboard and answers in message boxes. Given the text as its
// only argument (scripts, tests), it needs no screen and answers on standard
// error and in its exit status.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMessageBox>
#include <cstdio>

#include "core/CommandLine.h"
#include "exchange/Export.h"

namespace {

const QString kTitle = QStringLiteral("导出Excel");

int fromArgument(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    velmora::CommandLine commandLine(
        QStringLiteral("tabwell"),
        QStringLiteral("Writes the grade book named in the hand-over text to an Excel file (.xls).\n"
                       "Velmora starts it without arguments after 导出Excel: it then reads the text from\n"
                       "the clipboard and answers in message boxes. Given the text, it needs no screen\n"
                       "and answers on standard error."));
    commandLine.parser().addPositionalArgument(
        QStringLiteral("导出信息"), QStringLiteral("The hand-over text: TARGET.xls|BOOK#地址薄 (or a sorting query)."),
        QStringLiteral("[导出信息]"));
    if (const auto done = commandLine.parse(app.arguments())) return *done;
    const QStringList arguments = commandLine.parser().positionalArguments();
    if (arguments.size() != 1) {
        std::fputs(qPrintable(QStringLiteral("用法：tabwell [导出信息]\n")), stderr);
        return 1;
    }
    QString error;
    if (!velmora::exportHandOver(arguments.first(), &error)) {
        std::fputs(qPrintable(QStringLiteral("tabwell: %1\n").arg(error)), stderr);
        return 1;
    }
    return 0;
}

// A message box in the program's language, with one "确定" button.
void tell(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, kTitle, text);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}

int fromClipboard(int argc, char** argv) {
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

}  // namespace

int main(int argc, char** argv) {
    return argc > 1 ? fromArgument(argc, argv) : fromClipboard(argc, argv);
}
