// Opening a book (record set loaded and counted) beside SQLite stepping over
// every row and column of the same table.
#include <benchmark/benchmark.h>

#include "BenchBooks.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::bench;

namespace {

void openBookInProcess(benchmark::State& state) { timeOpening(state, benchBook(true)); }
BENCHMARK(openBookInProcess)->Unit(benchmark::kMillisecond);

void openBookSqliteStep(benchmark::State& state) {
    const QString path = benchBook(true);
    for (auto _ : state) {
        auto db = Db::open(path, Db::Mode::ReadOnly, nullptr);
        Stmt select(*db, QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(kGradeTable)));
        long long cells = 0;
        while (select.next())
            for (int c = 0; c < select.columnCount(); ++c) cells += select.value(c).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(cells);
    }
}
BENCHMARK(openBookSqliteStep)->Unit(benchmark::kMillisecond);

}  // namespace
