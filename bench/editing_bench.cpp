// The weekly editing operations over a large class list: importing a column from
// another book of the same size, and both per-student averages.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "BenchBooks.h"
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
    // One transaction around all the inserts; otherwise SQLite would commit every row separately,
    // which makes a large book very slow to write.
    db->exec(QStringLiteral("BEGIN"));
    Stmt insert(
        *db,
        QStringLiteral(
            "INSERT INTO \"地址薄\" (学号, 姓名, 平时1, 平时2, 平时3, 平时4, 平均, 中期, 期末) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < n; ++i) {
        // For n = 5 this gives 5, 4, 3, 2, 1 when reversed and 1 to 5 otherwise.
        const int number = reversed ? n - i : i + 1;
        insert.reset();
        insert.bindText(1, QString::number(number));
        insert.bindText(2, QStringLiteral("学生%1").arg(number));
        // Marks depend on the student's number, not the row, so a student has the same marks in
        // both orders. They lie within 50 to 99: number 7 has 56 in 中期 (c = 8) and 63 in 期末 (c =
        // 9), so importing the one into the other changes a value.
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
    // The source runs backwards and the target forwards, so a student's row position in one book
    // is no guide to the position in the other.
    source.bind(makeBook(dir.filePath(QStringLiteral("s.vmb")), n, true), nullptr, true);
    target.bind(makeBook(dir.filePath(QStringLiteral("t.vmb")), n, false));
    for (auto _ : state) {
        const ImportResult r = importColumn(target, QStringLiteral("中期"),
                                            ImportSource(source, QStringLiteral("期末")));
        // After the first iteration 中期 already holds the imported marks, yet stored must still
        // come to n each time.
        if (r.stored != n) state.SkipWithError("not every student was imported");
    }
}
BENCHMARK(BM_ImportColumn)->Arg(velmora::bench::benchStudents())->Unit(benchmark::kMillisecond);

// The same import as one SQL statement: the source attached, each number's first
// record taken, and the target updated through a join.
void BM_ImportColumnSql(benchmark::State& state) {
    QTemporaryDir dir;
    const int n = int(state.range(0));
    const QString sourcePath = makeBook(dir.filePath(QStringLiteral("s.vmb")), n, true);
    auto db = Db::open(makeBook(dir.filePath(QStringLiteral("t.vmb")), n, false), Db::Mode::ReadWrite, nullptr);
    Stmt attach(*db, QStringLiteral("ATTACH DATABASE ? AS src"));
    attach.bindText(1, sourcePath);
    attach.run();
    for (auto _ : state) {
        // Casting to REAL on both sides compares the numbers by value, so text such as 7 and 7.0
        // would match, and min(rowid) keeps one record where a number repeats. The index serves
        // the join in the UPDATE. The temporary table has to be dropped at the end, or the next
        // iteration's CREATE would fail.
        db->exec(QStringLiteral(
            "BEGIN;"
            "CREATE TEMP TABLE firsts AS SELECT CAST(学号 AS REAL) AS k, 期末 AS v FROM src.地址薄 "
            "  WHERE rowid IN (SELECT min(rowid) FROM src.地址薄 WHERE 学号 IS NOT NULL GROUP BY CAST(学号 AS REAL));"
            "CREATE INDEX temp.firsts_k ON firsts(k);"
            "UPDATE main.地址薄 SET 中期 = firsts.v FROM firsts WHERE firsts.k = CAST(main.地址薄.学号 AS REAL);"
            "DROP TABLE temp.firsts;"
            "COMMIT;"));
    }
}
BENCHMARK(BM_ImportColumnSql)->Arg(velmora::bench::benchStudents())->Unit(benchmark::kMillisecond);

void BM_Averages(benchmark::State& state) {
    QTemporaryDir dir;
    const int n = int(state.range(0));
    RecordSet records;
    records.bind(makeBook(dir.filePath(QStringLiteral("a.vmb")), n, false));
    for (auto _ : state) {
        // Both calculations run in each iteration, so the reported time is their sum.
        if (!computeRegularAverages(records).completed) state.SkipWithError("averages failed");
        if (!computeOverallMarks(records, {30, 30, 40}).completed)
            state.SkipWithError("overall marks failed");
    }
}
BENCHMARK(BM_Averages)->Arg(velmora::bench::benchStudents())->Unit(benchmark::kMillisecond);

}  // namespace
