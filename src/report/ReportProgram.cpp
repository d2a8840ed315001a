/*
 * Runs the command-line report program from arguments to exit code. Both modes, the ordinary
 * report and --assign, parse their options, set the password file, compute, and then print or
 * save. Report text goes to stdout and messages go to stderr, so redirected output holds the
 * report alone. A failed run or write returns 1.
 */
#include "report/ReportProgram.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

#include "assign/AssignCommand.h"
#include "core/CommandLine.h"
#include "core/Files.h"
#include "gradebook/EncryptedBook.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

// velmora-report --assign: 等级赋分 of a year group, with options of its own.
int runAssignProgram(TablesXlsxWriter writeXlsx) {
    CommandLine commandLine(QStringLiteral("velmora-report --assign"),
                            QStringLiteral("等级赋分 (新高考): assigns the 再选 (3+3: 选考) marks of the year group formed by\n"
                                           "the books, adds 赋分总分 and ranks it within 物理类 and 历史类."));
    declareAssignOptions(commandLine.parser());
    // A value here means that parsing already settled the run, and it becomes the exit code.
    if (const auto done = commandLine.parse(QCoreApplication::arguments())) return *done;
    AssignOptions options;
    QString error;
    if (!readAssignOptions(commandLine.parser(), &options, &error)) return commandLine.usageError(error);
    // Must precede runAssign(), which opens the books and may need the passwords.
    usePasswordFile(options.passwordFile);
    const AssignRunResult result = runAssign(options, writeXlsx);
    // Printed before the success test, so the messages also appear when the run failed.
    for (const QString& m : result.messages) std::fprintf(stderr, "%s\n", m.toUtf8().constData());
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.toUtf8().constData());
        return 1;
    }
    // The text goes to stdout only when no output file was named. It is written as UTF-8 bytes
    // with an explicit length, whatever the locale of the terminal.
    if (options.csv.isEmpty() && options.xlsx.isEmpty() && options.output.isEmpty()) {
        const QByteArray utf8 = result.text.toUtf8();
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    }
    return 0;
}

}  // namespace

int runReportProgram(const DrawOutputs& drawOutputs, TablesXlsxWriter writeXlsx) {
    // Comes first so that code using the default QLocale reads and writes numbers alike on every
    // machine, with a decimal point even where the system uses a comma.
    QLocale::setDefault(QLocale::c());
    // Looked for in the raw arguments before any parser exists, because the two modes declare
    // different options and the ordinary parser is not set up for those of --assign.
    if (QCoreApplication::arguments().contains(QStringLiteral("--assign"))) return runAssignProgram(writeXlsx);
    CommandLine commandLine(
        QStringLiteral("velmora-report"),
        QStringLiteral("Makes the statistics reports of Velmora without windows: opens each book as the\n"
                       "main window does, sorts, ranks and analyses it as the menus would, and prints\n"
                       "the report text or saves it. Give either --column NAME or --class."));
    declareHeadlessOptions(commandLine.parser());
    if (const auto done = commandLine.parse(QCoreApplication::arguments())) return *done;
    HeadlessOptions options;
    QString error;
    if (!readHeadlessOptions(commandLine.parser(), &options, &error)) return commandLine.usageError(error);
    usePasswordFile(options.passwordFile);
    const HeadlessResult result = runHeadlessReport(options, writeXlsx);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.toUtf8().constData());
        return 1;
    }
    // An empty std::function tests false, so a program built without drawing skips this step. A
    // drawing failure ends the run before the report text is printed or saved.
    if (drawOutputs && !drawOutputs(options, result, &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    // A run that wanted only the drawn outputs ends here, without printing the text.
    if (!options.reportAsked()) return 0;
    if (options.output.isEmpty()) {
        const QByteArray utf8 = result.text.toUtf8();
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
        return 0;
    }
    // The file's bytes are left to savedReportBytes(); only the stdout branch above converts to
    // UTF-8 itself.
    if (!writeWholeFile(options.output, savedReportBytes(result.text), &error)) {
        std::fprintf(stderr, "存盘失败：%s\n", error.toUtf8().constData());
        return 1;
    }
    return 0;
}

}  // namespace velmora
