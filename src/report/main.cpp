// velmora-report: the statistics reports without windows, for a year-group
// leader with forty class books.
#include <QCoreApplication>
#include <QLocale>
#include <QSaveFile>
#include <cstdio>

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
    QSaveFile file(options.output);
    if (!file.open(QIODevice::WriteOnly) || file.write(savedReportBytes(result.text)) < 0 || !file.commit()) {
        std::fprintf(stderr, "%s: 存盘失败 (%s)\n", options.output.toUtf8().constData(),
                     file.errorString().toUtf8().constData());
        return 1;
    }
    return 0;
}
