// tabwell: writes the grade book named in the hand-over text to an Excel file.
// Started by the grade book program without arguments, it reads the hand-over
// text from the clipboard and answers in message boxes: that is the work of
// tabwell-dialogs, which carries the widget libraries. Given the text as its
// only argument (scripts, tests), it needs no screen, loads no widgets and
// answers on standard error and in its exit status.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "core/CommandLine.h"
#include "core/Companion.h"
#include "exchange/Export.h"

int main(int argc, char** argv) {
    if (argc == 1) {
        const int lastErrno = velmora::execCompanion("tabwell-dialogs", argv);
        std::fprintf(stderr, "tabwell：找不到程序 tabwell-dialogs（%s），无法从剪贴板导出。\n", std::strerror(lastErrno));
        return 1;
    }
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
