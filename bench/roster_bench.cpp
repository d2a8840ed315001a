// Roster filling on a class of benchStudents() students (30,000 unless told):
// numbering, pasting the names, pasting a three-column roster and importing from
// another book, each in one transaction on the open book's record set.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "BenchBooks.h"
#include "app/Roster.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;

namespace {

// The number n keeps file names apart within dir, so a caller has to pass a new one for each book
// it wants empty.
QString newBook(const QTemporaryDir& dir, int n) {
    const QString path = dir.filePath(QStringLiteral("book%1.vmb").arg(n));
    createBook(path, singleSubjectFields(), nullptr);
    return path;
}

// Takes the path rather than a number because BM_ImportRoster needs its source's path again after
// filling it.
std::unique_ptr<RecordSet> emptyBookAt(const QString& path) {
    auto records = std::make_unique<RecordSet>();
    records->bind(path);
    return records;
}

// A new, empty book bound to a record set, made outside the timed part.
std::unique_ptr<RecordSet> emptyBook(const QTemporaryDir& dir, int n) { return emptyBookAt(newBook(dir, n)); }

QString namesText() {
    QString text;
    for (int i = 0; i < bench::benchStudents(); ++i) text += QStringLiteral("学生%1\r\n").arg(i);
    return text;
}

// One student a line as number, class and name, split by tabs and ended by CR LF; the first line
// holds 3010, 三一 and 学生0.
QString rosterText() {
    QString text;
    for (int i = 0; i < bench::benchStudents(); ++i)
        text += QStringLiteral("%1\t三一\t学生%2\r\n").arg(3010 + i).arg(i);
    return text;
}

// Each iteration needs a fresh book, since the previous one is already filled. The record set is
// destroyed at the end of the loop body with the clock running, so that cost is counted too.
void BM_FillNumbers(benchmark::State& state) {
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto records = emptyBook(dir, n++);
        state.ResumeTiming();
        fillNumbersAndClass(*records,
                            RosterNumbers{3010, bench::benchStudents(), QStringLiteral("三一"), 1});
    }
}

void BM_PasteNames(benchmark::State& state) {
    QTemporaryDir dir;
    // Built once ahead of the loop, so that putting the text together is not timed.
    const QString text = namesText();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto records = emptyBook(dir, n++);
        // The rows are numbered while the clock is paused, which leaves only the pasting of names
        // in the measurement.
        fillNumbersAndClass(*records,
                            RosterNumbers{3010, bench::benchStudents(), QStringLiteral("三一"), 1});
        state.ResumeTiming();
        pasteNames(*records, text);
    }
}

void BM_PasteRoster(benchmark::State& state) {
    QTemporaryDir dir;
    const QString text = rosterText();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto records = emptyBook(dir, n++);
        state.ResumeTiming();
        pasteRoster(*records, text);
    }
}

void BM_ImportRoster(benchmark::State& state) {
    QTemporaryDir dir;
    const QString source = newBook(dir, 0);
    // The temporary record set lives only until the end of this statement, so it is gone before
    // the timed imports read the source by its path.
    pasteRoster(*emptyBookAt(source), rosterText());
    // Number 0 is the source book, so the target books start at 1.
    int n = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const auto records = emptyBook(dir, n++);
        state.ResumeTiming();
        importRoster(*records, source);
    }
}

// The same roster written by SQLite alone: one INSERT per line in one transaction.
void BM_PasteRosterSqlInserts(benchmark::State& state) {
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = Db::open(newBook(dir, n++), Db::Mode::ReadWrite, nullptr);
        state.ResumeTiming();
        // Creating and opening the book is left out of the time, but beginning the transaction,
        // preparing the statement, the inserts and the commit all count.
        Transaction tx(*db);
        Stmt insert(*db, QStringLiteral("INSERT INTO 地址薄 (学号, 班级, 姓名) VALUES (?, ?, ?)"));
        // These are the values rosterText puts on its lines, bound directly instead of parsed from
        // text, so the gap to BM_PasteRoster shows what the roster code costs on top of SQLite.
        for (int i = 0; i < bench::benchStudents(); ++i) {
            insert.reset();
            insert.bindText(1, QString::number(3010 + i));
            insert.bindText(2, QStringLiteral("三一"));
            insert.bindText(3, QStringLiteral("学生%1").arg(i));
            insert.run();
        }
        if (!tx.commit()) qFatal("the bench book was not written");
    }
}

}  // namespace

// Benchmarks run in the order they are registered, which puts the plain SQLite figure ahead of the
// roster ones.
BENCHMARK(BM_PasteRosterSqlInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteRoster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportRoster)->Unit(benchmark::kMillisecond);
