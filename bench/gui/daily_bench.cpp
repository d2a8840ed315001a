// Everyday grid work on a large class list: a block pasted from a spreadsheet,
// the undo of that paste, and fitting the columns to their contents.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include "BenchBooks.h"
#include "app/BlockPaste.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/RecordSet.h"

using namespace velmora;

namespace {

// A copy of the all-subjects bench book for this run to change.
QString ownCopy(QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("daily.vmb"));
    QFile::copy(bench::benchBook(true), path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// 100 students x 10 columns starting at the first subject, from the middle of the
// book; each round pastes other marks, so every cell changes.
QList<QStringList> marksBlock(int round) {
    QList<QStringList> block;
    for (int r = 0; r < 100; ++r) {
        QStringList line;
        for (int c = 0; c < 9; ++c) line << QString::number(40 + (r + c + round) % 60);
        line << QString::number(500 + round % 7);  // 总分
        block << line;
    }
    return block;
}

int pasteRow(const RecordSet& records) { return std::max(0, records.recordCount() / 2 - 50); }

// Pastes round's block into the middle of the book as one logged operation.
int pasteRound(RecordSet& records, int round, QString* why) {
    ChangeLog::Operation op(records.db(), QStringLiteral("粘贴"));
    return pasteBlock(records, pasteRow(records), records.fieldIndex(QStringLiteral("语文")), marksBlock(round), why);
}

void BM_Paste1000Cells(benchmark::State& state) {
    QTemporaryDir dir;
    RecordSet records;
    records.bind(ownCopy(dir));
    int round = 0;
    for (auto _ : state) {
        QString why;
        // A cell that already held the pasted mark is left alone, so a few of the
        // 1,000 may not change.
        if (pasteRound(records, ++round, &why) < 900) state.SkipWithError(qPrintable(why));
    }
}
BENCHMARK(BM_Paste1000Cells)->Unit(benchmark::kMillisecond);

// Taking the paste back as the window does: the inverse in one transaction, then
// the grid's rows read again.
void BM_UndoPasteOf1000Cells(benchmark::State& state) {
    QTemporaryDir dir;
    RecordSet records;
    records.bind(ownCopy(dir));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pasteRound(records, ++round, nullptr);
        state.ResumeTiming();
        QString why;
        if (!ChangeLog(*records.db()).undo(&why) || !records.requery(&why)) state.SkipWithError(qPrintable(why));
    }
}
BENCHMARK(BM_UndoPasteOf1000Cells)->Unit(benchmark::kMillisecond);

void BM_FitColumns(benchmark::State& state) {
    RecordSet records;
    records.bind(bench::benchBook(true), nullptr, true);
    QTableView view;
    view.setModel(&records);
    view.resize(1280, 760);
    view.show();
    for (auto _ : state) {
        view.horizontalHeader()->resizeSections(QHeaderView::Interactive);
        view.resizeColumnsToContents();
        benchmark::DoNotOptimize(view.columnWidth(3));
    }
}
BENCHMARK(BM_FitColumns)->Unit(benchmark::kMillisecond);

}  // namespace

