// Subject packets at year-group size: a 1,500-student book's 数学 handed out and
// merged back with every mark changed by the teacher (.vmb), and the .xlsx packet
// written and read back.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "collect/CollectBook.h"
#include "collect/Merge.h"
#include "collect/Packet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::collect;

namespace {

// Writes the book that each iteration copies. Classes rotate through 1班 to 30班, and marks stay
// within 0 to 100: student 10 gets (70 + 13) % 101 = 83 in 数学.
QString yearGroup(const QTemporaryDir& dir, int students) {
    const QString path = dir.filePath(QStringLiteral("year.vmb"));
    QString error;
    createBook(path, subjectsFields({QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("外语")}), &error);
    auto db = Db::open(path, Db::Mode::ReadWrite, &error);
    Transaction write(*db);
    Stmt insert(*db, QStringLiteral("INSERT INTO 地址薄 (学号, 班级, 姓名, 语文, 数学, 外语) VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < students; ++i) {
        insert.reset();
        insert.bindText(1, QString::number(30000 + i));
        insert.bindText(2, QStringLiteral("%1班").arg(i % 30 + 1));
        insert.bindText(3, QStringLiteral("学生%1").arg(i));
        for (int c = 0; c < 3; ++c) insert.bindInt(4 + c, (i * 7 + c * 13) % 101);
        insert.run();
    }
    if (!write.commit(&error)) qFatal("the bench book was not written");
    return path;
}

// The steps depend on each other in this order: the plan is worked out from the packet and the
// opened book, then applied to that same book. The first step to fail skips the rest and leaves
// its message in error.
bool mergeInto(const QString& packetPath, const QString& book, QString* error) {
    Packet packet;
    CollectBook opened;
    MergePlan plan;
    return readPacket(packetPath, &packet, error) && opened.open(book, QStringLiteral("收回"), error) &&
           planMerge(packet, *opened.db, book, &plan, error) && applyMerge(packet, *opened.db, book, plan, error);
}

void BM_CollectPacketRoundTrip(benchmark::State& state, const char* suffix) {
    QTemporaryDir dir;
    const QString original = yearGroup(dir, int(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        // The merge writes to the book, so each iteration gets its own copy, made while the clock
        // is stopped.
        state.PauseTiming();
        const QString book = dir.filePath(QStringLiteral("b%1.vmb").arg(n));
        // The increment sits here, after the book's name was formed, so both files of an iteration
        // carry the same number: b0.vmb with p0.xlsx, then b1.vmb with p1.xlsx.
        const QString packet = dir.filePath(QStringLiteral("p%1.%2").arg(n++).arg(QLatin1String(suffix)));
        QFile::copy(original, book);
        state.ResumeTiming();
        QString error;
        if (!makePacket({book}, packet, {{QStringLiteral("数学")}, {}}, &error)) state.SkipWithError(error.toUtf8().constData());
        // A .vmb packet is itself a database, so the teacher's marking can be played by one
        // UPDATE, untimed. An .xlsx packet is merged back as it was written, so the two variants
        // differ in the changes to merge as well as in the format.
        if (packet.endsWith(QLatin1String(".vmb"))) {
            state.PauseTiming();
            auto db = Db::open(packet, Db::Mode::ReadWrite, &error);
            db->exec(QStringLiteral("UPDATE 地址薄 SET 数学 = 数学 + 1"));
            // Closes the connection while the clock is still stopped, before mergeInto reads the
            // packet.
            db.reset();
            state.ResumeTiming();
        }
        if (!mergeInto(packet, book, &error)) state.SkipWithError(error.toUtf8().constData());
    }
}
// The second argument only labels the result; the third is passed on as suffix and selects the
// packet's file type.
BENCHMARK_CAPTURE(BM_CollectPacketRoundTrip, vmb, "vmb")->Arg(1500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CollectPacketRoundTrip, xlsx, "xlsx")->Arg(1500)->Unit(benchmark::kMillisecond);

}  // namespace
