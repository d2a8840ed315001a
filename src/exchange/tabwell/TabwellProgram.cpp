/*
 * Runs an export without a screen: it parses the command line, passes on the password file and
 * hands the single hand-over text to exportHandOver(). Errors go to standard error, and a failed
 * export or a wrong number of arguments gives exit status 1.
 */
#include "TabwellProgram.h"

#include <QCoreApplication>
#include <cstdio>

#include "core/CommandLine.h"
#include "gradebook/EncryptedBook.h"

namespace velmora {

int runTabwellArguments(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CommandLine commandLine(
        QStringLiteral("tabwell"),
        QStringLiteral("Writes the grade book named in the hand-over text to an Excel file (.xls, .xlsx).\n"
                       "Velmora starts it without arguments after 导出Excel: it then reads the text from\n"
                       "the clipboard and answers in message boxes. Given the text, it needs no screen\n"
                       "and answers on standard error."));
    commandLine.parser().addPositionalArgument(
        QStringLiteral("导出信息"), QStringLiteral("The hand-over text: TARGET.xls|BOOK#地址薄 (or a sorting query)."),
        QStringLiteral("[导出信息]"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("For an encrypted book: the password, as the first line of FILE."),
                                          QStringLiteral("FILE"));
    commandLine.parser().addOption(passwordFile);
    // A value from parse() is an exit status that ends the run here; an empty optional means go
    // on.
    if (const auto done = commandLine.parse(app.arguments())) return *done;
    // Must come before the export, which may have to open an encrypted book. Without the option
    // the value is an empty string.
    usePasswordFile(commandLine.parser().value(passwordFile));
    const QStringList arguments = commandLine.parser().positionalArguments();
    // The text has to arrive as one argument: unquoted, a space in it makes two and ends here.
    if (arguments.size() != 1) {
        std::fputs(qPrintable(QStringLiteral("用法：tabwell [导出信息]\n")), stderr);
        return 1;
    }
    QString error;
    if (!exportHandOver(arguments.first(), &error)) {
        std::fputs(qPrintable(QStringLiteral("tabwell: %1\n").arg(error)), stderr);
        return 1;
    }
    return 0;
}

}  // namespace velmora
