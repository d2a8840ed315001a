// velmora-report: the statistics reports without windows, for a year-group
// leader with forty class books.
#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <cstdio>
#include <memory>

#include "core/CommandLine.h"
#include "core/Files.h"
#include "outputs/ui/HeadlessOutputs.h"
#include "reports/HeadlessReport.h"

using namespace velmora;

int main(int argc, char** argv) {
    // Slips, charts and PDFs are drawn, which needs a QApplication; it gets the
    // screenless platform so that the command runs without a display.
    std::unique_ptr<QCoreApplication> app;
    if (wantsDrawnOutputs(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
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
    const HeadlessResult result = runHeadlessReport(options);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.toUtf8().constData());
        return 1;
    }
    if (!writeHeadlessOutputs(options, result, &error)) {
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
