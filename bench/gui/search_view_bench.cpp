// One keystroke in the main window's 查找 box on a large book, as the teacher
// sees it: the students found, the other rows of the grid hidden, the first
// found made current.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "BenchBooks.h"
#include "shell/AppState.h"
#include "app/ui/FindBar.h"
#include "shell/ui/Launcher.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtDialogs.h"

using namespace velmora;

namespace {

void BM_SearchKeystrokeInWindow(benchmark::State& state) {
    AppState app;
    ConsoleDialogs dialogs;
    DesktopLauncher launcher;
    MainWindow window(app, dialogs, launcher);
    window.show();
    if (!window.openBookPath(bench::searchBook(), false)) {
        state.SkipWithError("the book did not open");
        return;
    }
    auto* bar = window.findChild<FindBar*>(QStringLiteral("findBar"));
    bar->start();
    bar->search(QStringLiteral("x"));  // the index is built on the first keystroke
    // Typing and changing the text by turns: each keystroke hides and shows
    // thousands of rows.
    const QString texts[] = {QStringLiteral("z"), QStringLiteral("zs"), QStringLiteral("3012"),
                             QStringLiteral("张"), QString()};
    size_t k = 0;
    for (auto _ : state) {
        bar->search(texts[k++ % std::size(texts)]);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SearchKeystrokeInWindow)->Unit(benchmark::kMillisecond);

}  // namespace
