// Finding a student in a large book: building the search index (the first
// keystroke after the book changed), one keystroke over the whole index, and
// the pinyin order of the names.
#include <benchmark/benchmark.h>

#include "BenchBooks.h"
#include "app/StudentSearch.h"
#include "gradebook/RecordSet.h"

using namespace velmora;

namespace {

struct SearchFixture {
    RecordSet records;
    SearchFixture() { records.bind(bench::searchBook()); }
};

SearchFixture& fixture() {
    static SearchFixture f;
    return f;
}

void BM_SearchIndexBuild(benchmark::State& state) {
    StudentIndex index;
    for (auto _ : state) {
        index.rebuild(fixture().records);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_SearchIndexBuild)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    StudentIndex index;
    index.rebuild(fixture().records);
    const QString texts[] = {QStringLiteral("z"), QStringLiteral("zs"), QStringLiteral("3012"), QStringLiteral("张")};
    // One keystroke per iteration, taking turns: initials, a number, a name.
    size_t found = 0, k = 0;
    for (auto _ : state) found += index.find(texts[k++ % std::size(texts)]).size();
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_PinyinSort(benchmark::State& state) {
    RecordSet& records = fixture().records;
    for (auto _ : state) sortByNamePinyin(records, false);
    records.setTableSource();
    records.requery();
}
BENCHMARK(BM_PinyinSort)->Unit(benchmark::kMillisecond);

}  // namespace
