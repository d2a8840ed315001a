/*
 * Times the single-subject analysis, the totals with ranks, and the class analysis on one book of
 * six subjects and 40 classes. The first benchmark to run builds the book, binds a record set to
 * it and fills the settings; the others reuse all three. The record set and settings are therefore
 * shared state, and anything an analysis changes in them is still there for the next.
 */
#include <benchmark/benchmark.h>
#include <QTemporaryDir>

#include "BenchBooks.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "stats/ClassAnalysis.h"
#include "stats/Ranking.h"
#include "stats/ReportTable.h"
#include "stats/Settings.h"
#include "stats/SingleSubjectAnalysis.h"
#include "stats/SubjectSettings.h"

using namespace velmora;

namespace {

// Read during static initialisation, so the environment variable has to be set before the process
// starts.
const int kStudents = velmora::bench::benchStudents();
const QStringList kSubjects{QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("外语"),
                            QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("生物")};

// A book of kStudents with marks in every subject, bound and with settings made for it.
struct BigBook {
    // Declared first and so destroyed last, after the record set that is bound to the file inside
    // it.
    QTemporaryDir dir;
    RecordSet rs;
    StatsSettings settings;

    BigBook() {
        const QString path = dir.filePath(QStringLiteral("big.vmb"));
        createBook(path, subjectsFields(kSubjects), nullptr);
        auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
        {
            // The inner scope ends the statement and the transaction before db.reset() closes the
            // connection they refer to.
            Transaction tx(*db);
            Stmt insert(*db,
                        QStringLiteral("INSERT INTO 地址薄 (学号, 班级, 姓名, 语文, 数学, 外语, "
                                       "物理, 化学, 生物, 正式否) VALUES (?,?,?,?,?,?,?,?,?,?)"));
            for (int i = 0; i < kStudents; ++i) {
                insert.reset();
                insert.bindText(1, QString::number(i));
                insert.bindText(2, QStringLiteral("班%1").arg(i % 40));
                insert.bindText(3, QStringLiteral("学生%1").arg(i));
                // Subjects take parameters 4 to 9, which leaves 10 for 正式否. Marks run from 0 to
                // 150: student 30 gets (210 + 26) % 151 = 85 in 外语 (s = 2).
                for (int s = 0; s < kSubjects.size(); ++s)
                    insert.bindInt(4 + s, (i * 7 + s * 13) % 151);
                insert.bindText(10, QStringLiteral("正式"));
                insert.run();
            }
            if (!tx.commit()) qFatal("the bench book was not written");
        }
        db.reset();
        rs.bind(path);
        const SettingsFill fill = fillStatsSettings(rs, 6, settings);
        // One true per subject found, so every subject counts towards the total, and the same list
        // serves for passing.
        settings.totalSubjects = tickedPositions(QList<bool>(fill.subjects.size(), true));
        settings.passSubjects = settings.totalSubjects;
    }
};

BigBook& bigBook() {
    static BigBook book;
    return book;
}

void singleSubject(benchmark::State& state) {
    BigBook& book = bigBook();
    for (auto _ : state) {
        ReportTable table;
        benchmark::DoNotOptimize(
            singleSubjectAnalysis(book.rs, book.settings, 4, QDate(2007, 5, 7), table, 0));
    }
}
BENCHMARK(singleSubject)->Unit(benchmark::kMillisecond);

void totalsAndRanks(benchmark::State& state) {
    BigBook& book = bigBook();
    for (auto _ : state) benchmark::DoNotOptimize(totalAndRank(book.rs, book.settings));
}
BENCHMARK(totalsAndRanks)->Unit(benchmark::kMillisecond);

void classColumn(benchmark::State& state) {
    BigBook& book = bigBook();
    // Done here, untimed, so that this benchmark does not rely on totalsAndRanks having run, for
    // example when a filter leaves that one out.
    totalAndRank(book.rs, book.settings);
    for (auto _ : state) {
        ReportTable table;
        benchmark::DoNotOptimize(
            classAnalysis(book.rs, book.settings, QDate(2007, 5, 7), table, 0));
    }
}
BENCHMARK(classColumn)->Unit(benchmark::kMillisecond);

}  // namespace

