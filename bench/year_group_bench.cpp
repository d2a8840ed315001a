/*
 * Times runAnalyses on generated books, once comparing twenty classes and once following a year
 * group between two exams. makeYearBook fills each book with marks that depend only on row,
 * subject and seed, so every run measures the same data. The books are static because the library
 * may call a benchmark function several times while settling on an iteration count; they are made
 * on the first call, before the timed loop, and reused afterwards. The request built from their
 * paths then goes to run, which repeats the analysis.
 */
#include <benchmark/benchmark.h>
#include <QTemporaryDir>

#include "analysis/AnalysisReport.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;

namespace {

// Same order as the subject columns in the INSERT below, where subject s is bound to parameter 4 +
// s.
const QStringList kSubjects{QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("外语"),
                            QStringLiteral("政治"), QStringLiteral("历史"), QStringLiteral("地理"),
                            QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("生物")};

// A book of classes of 50 with marks from a fixed pattern (a few empty), shifted by seed.
QString makeYearBook(const QTemporaryDir& dir, const QString& name, int firstClass, int students, int seed) {
    const QString path = dir.filePath(name);
    createBook(path, subjectsFields(kSubjects), nullptr);
    auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
    Transaction tx(*db);
    Stmt insert(*db, QStringLiteral("INSERT INTO 地址薄 (学号, 班级, 姓名, 语文, 数学, 外语, 政治, 历史, 地理, 物理, "
                                    "化学, 生物) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < students; ++i) {
        const int cls = firstClass + i / 50;
        insert.reset();
        insert.bindText(1, QString::number(cls * 100 + i % 50));
        insert.bindText(2, QStringLiteral("班%1").arg(cls));
        insert.bindText(3, QStringLiteral("学生%1").arg(cls * 100 + i % 50));
        for (int s = 0; s < kSubjects.size(); ++s) {
            // The seed moves every mark: the first student's 语文 is 31 with seed 1 and 62 with seed
            // 2.
            const int mark = (i * 7 + s * 13 + seed * 31) % 101;
            // About one mark in 37 is left empty; with seed 0 the first is row 0, subject 0. NULL
            // is bound explicitly because SQLite keeps bindings across a reset, and the previous
            // student's mark would otherwise be written again.
            if ((i + s + seed) % 37 == 0)
                insert.bindNull(4 + s);
            else
                insert.bindInt(4 + s, mark);
        }
        insert.run();
    }
    if (!tx.commit()) qFatal("the bench book was not written");
    return path;
}

void run(benchmark::State& state, const AnalysisRequest& request) {
    for (auto _ : state) {
        // A fresh output for each pass keeps tables from one analysis out of the next.
        AnalysisOutput out;
        QString error;
        if (!runAnalyses(request, &out, &error)) state.SkipWithError(error.toUtf8().constData());
        benchmark::DoNotOptimize(out.tables);
    }
}

// 20 class books of 50: loading them all and comparing every class and subject.
void BM_ClassComparison20x50(benchmark::State& state) {
    static QTemporaryDir dir;
    static const QStringList books = [] {
        QStringList b;
        // Fifty students fill exactly one class, so book c holds class c alone, numbered from c *
        // 100.
        for (int c = 1; c <= 20; ++c) b << makeYearBook(dir, QStringLiteral("班%1.vmb").arg(c), c, 50, 0);
        return b;
    }();
    run(state, {{AnalysisKind::Compare}, books, {}, {}});
}
BENCHMARK(BM_ClassComparison20x50)->Unit(benchmark::kMillisecond);

// Two exams of a 3,000-student year group in one book each: matching, ranks, T scores.
void BM_Progress3000(benchmark::State& state) {
    static QTemporaryDir dir;
    static const QString now = makeYearBook(dir, QStringLiteral("now.vmb"), 1, 3000, 1);
    // Same first class and count as the other book, so both hold the same numbers and names and
    // every student has a counterpart; only the seed, and with it the marks and gaps, differs.
    static const QString before = makeYearBook(dir, QStringLiteral("before.vmb"), 1, 3000, 2);
    run(state, {{AnalysisKind::Progress}, {now}, {before}, {}});
}
BENCHMARK(BM_Progress3000)->Unit(benchmark::kMillisecond);

}  // namespace
