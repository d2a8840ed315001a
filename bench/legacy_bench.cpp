// Converting each Jet fixture into a Velmora book, and opening a converted book
// beside a native one of the same size.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "BenchBooks.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "legacy/JetBook.h"

using namespace velmora;
using namespace velmora::bench;

namespace {

const char* const kFixtures[] = {"jet3-generic", "jet3-gbk-dizhibo", "jet4-unicode"};

QString fixture(const char* name) {
    return QStringLiteral(VELMORA_JET_FIXTURES "/%1.mdb").arg(QString::fromUtf8(name));
}

void convertJet(benchmark::State& state, const char* name) {
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("book.vmb"));
    JetConversion done;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(book);
        if (!done.keptOriginal.isEmpty()) QFile::remove(done.keptOriginal);
        QFile::copy(fixture(name), book);
        QFile::setPermissions(book, QFile::ReadOwner | QFile::WriteOwner);
        state.ResumeTiming();
        QString why;
        if (!convertJetFile(book, &done, &why)) state.SkipWithError(why.toUtf8().constData());
    }
    state.counters["rows"] = double(done.rows);
}

// The GBK fixture converted, and a native book of two students in a grade table
// of about the same width, beside the same other tables.
QString convertedBook(QTemporaryDir& dir) {
    const QString book = dir.filePath(QStringLiteral("converted.vmb"));
    QFile::copy(fixture("jet3-gbk-dizhibo"), book);
    QFile::setPermissions(book, QFile::ReadOwner | QFile::WriteOwner);
    JetConversion done;
    convertJetFile(book, &done, nullptr);
    return book;
}

void openConvertedJetBook(benchmark::State& state) {
    QTemporaryDir dir;
    timeOpening(state, convertedBook(dir));
}
BENCHMARK(openConvertedJetBook)->Unit(benchmark::kMillisecond);

void openNativeJetSizedBook(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("native.vmb"));
    createBook(path, subjectsFields({QStringLiteral("C"), QStringLiteral("D")}), nullptr);
    auto native = Db::open(path, Db::Mode::ReadWrite, nullptr);
    native->exec(QStringLiteral(
        "INSERT INTO 地址薄 (学号, 姓名) VALUES ('b', '张三'), ('hijklmnop', '李四')"));
    // The fixture's other tables come along, so that both books have as much schema to read.
    auto converted = Db::open(convertedBook(dir), Db::Mode::ReadOnly, nullptr);
    Stmt others(*converted, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND "
                                           "name NOT IN ('地址薄', 'sqlite_sequence')"));
    while (others.next()) native->exec(others.text(0));
    native.reset();
    timeOpening(state, path);
}
BENCHMARK(openNativeJetSizedBook)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    for (const char* name : kFixtures)
        benchmark::RegisterBenchmark((std::string("convertJet_") + name).c_str(), convertJet, name)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
