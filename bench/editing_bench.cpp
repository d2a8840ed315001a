// The weekly editing operations over a large class list: importing a column from
// another book of the same size, and both per-student averages.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "app/Averages.h"
#include "app/ColumnImport.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;

namespace {

// A single-subject book of n students numbered from 1, in the given order, with
// every mark filled.
QString makeBook(const QString& path, int n, bool reversed) {
    createBook(path, singleSubjectFields(), nullptr);
    auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
    db->exec(QStringLiteral("BEGIN"));
    Stmt insert(
        *db,
        QStringLiteral(
            "INSERT INTO \"地址薄\" (学号, 姓名, 平时1, 平时2, 平时3, 平时4, 平均, 中期, 期末) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < n; ++i) {
        const int number = reversed ? n - i : i + 1;
        insert.reset();
        insert.bindText(1, QString::number(number));
        insert.bindText(2, QStringLiteral("学生%1").arg(number));
        for (int c = 3; c <= 9; ++c) insert.bindInt(c, 50 + (number * c) % 50);
        insert.run();
    }
    db->exec(QStringLiteral("COMMIT"));
    return path;
}

void BM_ImportColumn(benchmark::State& state) {
    QTemporaryDir dir;
    const int n = int(state.range(0));
    RecordSet source, target;
    source.bind(makeBook(dir.filePath(QStringLiteral("s.vmb")), n, true), nullptr, true);
    target.bind(makeBook(dir.filePath(QStringLiteral("t.vmb")), n, false));
    for (auto _ : state) {
        const ImportResult r = importColumn(target, QStringLiteral("中期"),
                                            ImportSource(source, QStringLiteral("期末")));
        if (r.stored != n) state.SkipWithError("not every student was imported");
    }
}
BENCHMARK(BM_ImportColumn)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_Averages(benchmark::State& state) {
    QTemporaryDir dir;
    const int n = int(state.range(0));
    RecordSet records;
    records.bind(makeBook(dir.filePath(QStringLiteral("a.vmb")), n, false));
    for (auto _ : state) {
        if (!computeRegularAverages(records).completed) state.SkipWithError("averages failed");
        if (!computeOverallMarks(records, {30, 30, 40}).completed)
            state.SkipWithError("overall marks failed");
    }
}
BENCHMARK(BM_Averages)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
