#include <QCoreApplication>
#include <QLocale>
#ifdef VELMORA_BENCH_GUI
#include <QApplication>
#endif
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
#ifdef VELMORA_BENCH_GUI
    // Drawing benchmarks need widgets, without a screen.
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
