#include <QCoreApplication>
#include <QLocale>
#ifdef VELMORA_BENCH_GUI
#include <QApplication>
#endif
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
#ifdef VELMORA_BENCH_GUI
    // Drawing and the grid need widgets, without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
