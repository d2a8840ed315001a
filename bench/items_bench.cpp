// The paper analysis of a year group: benchStudents() students (30,000 unless
// told) with 25 question scores each (ten single choices, two multiple choices,
// thirteen scored questions), read from the book and analysed, beside SQLite
// computing the per-question averages and the top and bottom groups' means.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "BenchBooks.h"
#include "gradebook/ItemTables.h"
#include "gradebook/Sqlite.h"
#include "items/ItemReport.h"

using namespace velmora;

namespace {

const QString kSubject = QStringLiteral("数学");

// Scores follow a fixed pattern with a per-student ability, so that the groups
// and the correlations are those of a plausible paper.
QString itemBook() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("items.vmb"));
        QFile::copy(bench::benchBook(true), p);
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);
        auto db = Db::open(p, Db::Mode::ReadWrite, nullptr);
        QString error;
        if (!ensureItemTables(*db, &error)) qFatal("%s", qPrintable(error));
        db->exec(QStringLiteral("BEGIN"));
        db->exec(QStringLiteral(
            "WITH RECURSIVE q(seq) AS (SELECT 1 UNION ALL SELECT seq + 1 FROM q WHERE seq < 25) "
            "INSERT INTO velmora_item (col, seq, label, full_marks, kind, answer) "
            "SELECT '数学', seq, CAST(seq AS TEXT), CASE WHEN seq <= 12 THEN 5 ELSE 4 + seq % 9 END, "
            "CASE WHEN seq <= 10 THEN 'single' WHEN seq <= 12 THEN 'multiple' ELSE 'score' END, "
            "CASE WHEN seq <= 10 THEN char(65 + seq % 4) WHEN seq <= 12 THEN 'AC' ELSE '' END FROM q"));
        // ability 0..99 per student; a question's score rises with it.
        db->exec(QStringLiteral(
            "INSERT INTO velmora_item_score (au_id, col, label, score, response) "
            "SELECT s.Au_ID, i.col, i.label, "
            "  CASE WHEN i.kind = 'score' THEN min(i.full_marks, ((s.Au_ID * 37) % 100 * i.full_marks + (s.Au_ID * i.seq * 13) % 60) / 100) "
            "       WHEN (s.Au_ID * 37) % 100 + (s.Au_ID * i.seq) % 50 >= 60 THEN i.full_marks ELSE 0 END, "
            "  CASE WHEN i.kind = 'score' THEN NULL "
            "       WHEN (s.Au_ID * 37) % 100 + (s.Au_ID * i.seq) % 50 >= 60 THEN i.answer "
            "       ELSE char(65 + (s.Au_ID + i.seq) % 4) END "
            "FROM 地址薄 s, velmora_item i WHERE i.col = '数学'"));
        // A wrong guess that happens to be the key is made wrong, so that the score
        // and the letters agree.
        db->exec(QStringLiteral(
            "UPDATE velmora_item_score SET response = char(65 + (unicode(response) - 64) % 4) "
            "WHERE score = 0 AND response IS NOT NULL AND response = "
            "(SELECT answer FROM velmora_item i WHERE i.col = velmora_item_score.col AND i.label = velmora_item_score.label)"));
        db->exec(QStringLiteral("COMMIT"));
        return p;
    }();
    return path;
}

// What velmora-report --items and the window do: read the book, analyse, lay out
// every table.
void BM_ItemAnalysis(benchmark::State& state) {
    const QString book = itemBook();
    for (auto _ : state) {
        items::ItemReport report;
        QString error;
        if (!items::makeItemReport(kSubject, {book}, &report, &error)) state.SkipWithError(error.toUtf8().constData());
        benchmark::DoNotOptimize(report.text);
    }
    state.counters["students"] = bench::benchStudents();
}
BENCHMARK(BM_ItemAnalysis)->Unit(benchmark::kMillisecond);

// The floor: SQLite computes each question's average and sum of squares, every
// student's total, and the means of the top and bottom 27 % (ties at the edge
// included) per question, as the sqlite3 shell would run it.
void BM_ItemAnalysisSql(benchmark::State& state) {
    const QString book = itemBook();
    auto db = Db::open(book, Db::Mode::ReadOnly, nullptr);
    // The totals once, then each student's scores through the table's key.
    const QString sql = QStringLiteral(
        "WITH t AS MATERIALIZED (SELECT au_id, sum(score) AS total FROM velmora_item_score WHERE col = ?1 "
        "GROUP BY au_id), "
        "g AS (SELECT (27 * count(*) + 50) / 100 - 1 AS at FROM t), "
        "cut AS (SELECT (SELECT total FROM t ORDER BY total DESC LIMIT 1 OFFSET (SELECT at FROM g)) AS hi, "
        "               (SELECT total FROM t ORDER BY total LIMIT 1 OFFSET (SELECT at FROM g)) AS lo) "
        "SELECT s.label, avg(s.score), sum(s.score * s.score), avg(CASE WHEN t.total >= cut.hi THEN s.score END), "
        "       avg(CASE WHEN t.total <= cut.lo THEN s.score END) "
        "FROM t CROSS JOIN velmora_item_score s ON s.au_id = t.au_id AND s.col = ?1, cut GROUP BY s.label");
    for (auto _ : state) {
        Stmt read(*db, sql);
        read.bindText(1, kSubject);
        double sum = 0;
        while (read.next()) sum += read.value(1).toDouble();
        if (read.failed()) state.SkipWithError(read.error().toUtf8().constData());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ItemAnalysisSql)->Unit(benchmark::kMillisecond);

}  // namespace
