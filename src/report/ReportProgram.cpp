#include "report/ReportProgram.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

#include "core/CommandLine.h"
#include "core/Files.h"

namespace velmora {

int runReportProgram(const DrawOutputs& drawOutputs, TablesXlsxWriter writeXlsx) {
    QLocale::setDefault(QLocale::c());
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
    const HeadlessResult result = runHeadlessReport(options, writeXlsx);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.toUtf8().constData());
        return 1;
    }
    if (drawOutputs && !drawOutputs(options, result, &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    if (!options.reportAsked()) return 0;
    if (options.output.isEmpty()) {
        const QByteArray utf8 = result.text.toUtf8();
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
        return 0;
    }
    if (!writeWholeFile(options.output, savedReportBytes(result.text), &error)) {
        std::fprintf(stderr, "存盘失败：%s\n", error.toUtf8().constData());
        return 1;
    }
    return 0;
}

}  // namespace velmora
