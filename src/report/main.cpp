// velmora-report: the statistics reports without windows, for a year-group
// leader with forty class books.
#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

#include "core/Files.h"
#include "reports/HeadlessReport.h"

using namespace velmora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    HeadlessOptions options;
    QString error;
    if (!parseHeadlessArguments(QCoreApplication::arguments().mid(1), &options, &error)) {
        std::fprintf(stderr, "velmora-report: %s\n%s", error.toUtf8().constData(), headlessUsage().toUtf8().constData());
        return 2;
    }
    const HeadlessResult result = runHeadlessReport(options);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.error.toUtf8().constData());
        return 1;
    }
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
