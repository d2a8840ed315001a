/*
 * Runs the registered benchmarks under a Qt application object, with the C locale as default.
 */
#include <QCoreApplication>
#ifdef VELMORA_GUI_BENCH
#include <QApplication>
#endif
#include <QLocale>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
#ifdef VELMORA_GUI_BENCH
    // Must precede the QApplication, which chooses its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QLocale::setDefault(QLocale::c());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
