// An encrypted book beside the same book plain: opening it as the window does
// (the key already known to the process, as after the password was typed),
// committing one mark, and deriving the key from a password once.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "BenchBooks.h"
#include "gradebook/EncryptedBook.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::bench;

namespace {

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

int studentsFor(const benchmark::State& state) { return std::min(int(state.range(0)), benchStudents()); }

// The nine-subject book of n students, plain or encrypted (with the key known).
QString book(int n, bool encrypted) {
    static std::map<std::pair<int, bool>, QString> made;
    const auto key = std::make_pair(n, encrypted);
    if (made.count(key)) return made[key];
    const QString path = folder().filePath(QStringLiteral("%1-%2.vmb").arg(n).arg(encrypted ? 1 : 0));
    QFile::remove(path);
    QFile::copy(benchBook(true), path);
    {
        auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
        db->exec(QStringLiteral("DELETE FROM %1 WHERE rowid > %2").arg(quoteIdentifier(kGradeTable)).arg(n));
        db->exec(QStringLiteral("VACUUM"));
    }
    QString error;
    if (encrypted && !encryptBook(path, QStringLiteral("芝麻开门"), &error)) qFatal("%s", qPrintable(error));
    return made[key] = path;
}

void openBook(benchmark::State& state, bool encrypted) {
    const QString path = book(studentsFor(state), encrypted);
    timeOpening(state, path);
    state.counters["students"] = studentsFor(state);
}

void commitMark(benchmark::State& state, bool encrypted) {
    const QString path = book(studentsFor(state), encrypted);
    auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
    Stmt update(*db, QStringLiteral("UPDATE %1 SET 语文 = ? WHERE rowid = 1").arg(quoteIdentifier(kGradeTable)));
    int mark = 0;
    for (auto _ : state) {
        Transaction write(*db);
        update.reset();
        update.bindInt(1, 60 + (++mark % 40));
        update.run();
        if (!write.commit()) state.SkipWithError("commit failed");
    }
    state.counters["students"] = studentsFor(state);
}

void openPlainBook(benchmark::State& state) { openBook(state, false); }
void openEncryptedBook(benchmark::State& state) { openBook(state, true); }
void commitMarkPlainBook(benchmark::State& state) { commitMark(state, false); }
void commitMarkEncryptedBook(benchmark::State& state) { commitMark(state, true); }
BENCHMARK(openPlainBook)->Arg(50)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(openEncryptedBook)->Arg(50)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(commitMarkPlainBook)->Arg(50)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(commitMarkEncryptedBook)->Arg(50)->Arg(30000)->Unit(benchmark::kMillisecond);

// What typing the password costs once per opening (scrypt, 64 MB).
void deriveBookKey(benchmark::State& state) {
    const QString path = book(50, true);
    for (auto _ : state) benchmark::DoNotOptimize(bookPasswordMatches(path, QStringLiteral("芝麻开门")));
}
BENCHMARK(deriveBookKey)->Unit(benchmark::kMillisecond);

}  // namespace
