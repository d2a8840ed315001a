// Slips to PDF and charts: drawing needs a QApplication, so these have a program of their own.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "outputs/Charts.h"
#include "outputs/Slips.h"
#include "outputs/ui/ChartPictures.h"
#include "outputs/ui/SlipPrint.h"
#include "reports/HeadlessReport.h"

using namespace velmora;

namespace {

// The order must match the subject columns in makeBook's INSERT, because marks are bound by
// position: subject s goes to parameter 4 + s.
const QStringList kSubjects{QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("外语"),
                            QStringLiteral("政治"), QStringLiteral("历史"), QStringLiteral("地理"),
                            QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("生物")};

// VELMORA_BENCH_STUDENTS can only lower the count: 200 turns 3,000 into 200, while 5,000 leaves it
// at 3,000. An unset variable or one that is not a number reads as 0 and gives the full count.
int students(int full) {
    const int small = qEnvironmentVariableIntValue("VELMORA_BENCH_STUDENTS");
    return small > 0 ? std::min(small, full) : full;
}

// A book of classes of 50, nine subjects, marks from a fixed pattern.
QString makeBook(const QString& path, int count, int firstClass = 1) {
    createBook(path, subjectsFields(kSubjects), nullptr);
    auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
    Transaction tx(*db);
    Stmt insert(*db, QStringLiteral("INSERT INTO 地址薄 (学号, 班级, 姓名, 语文, 数学, 外语, 政治, 历史, 地理, 物理, "
                                    "化学, 生物) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < count; ++i) {
        const int cls = firstClass + i / 50;
        insert.reset();
        // A class has 50 numbers out of its hundred, so classes never share one: with firstClass
        // 1, i = 120 falls in class 3 and gets 320.
        insert.bindText(1, QString::number(cls * 100 + i % 50));
        insert.bindText(2, QStringLiteral("高一（%1）班").arg(cls));
        insert.bindText(3, QStringLiteral("学生%1").arg(cls * 100 + i % 50));
        // Marks stay within 0 to 100 and depend only on row and subject: i = 10, s = 2 gives 70 +
        // 26 = 96.
        for (int s = 0; s < kSubjects.size(); ++s) insert.bindInt(4 + s, (i * 7 + s * 13) % 101);
        insert.run();
    }
    // Stops the whole program, since timings over a half-written book would mean nothing.
    if (!tx.commit()) qFatal("the bench book was not written");
    return path;
}

// Reading a book of 3,000 students and writing every slip, several to a page.
void BM_Slips3000ToPdf(benchmark::State& state) {
    QTemporaryDir dir;
    const QString book = makeBook(dir.filePath(QStringLiteral("年级.vmb")), students(3000));
    SlipOptions options;
    options.classAverage = true;
    for (auto _ : state) {
        SlipSet set;
        QString error;
        // The PDF is written only if the slips could be read, so error holds the reason of
        // whichever step failed first.
        if (!slipsForBook(book, options, &set, &error) ||
            !writeSlipsPdf(dir.filePath(QStringLiteral("成绩条.pdf")), set, &error))
            state.SkipWithError(error.toUtf8().constData());
    }
}
BENCHMARK(BM_Slips3000ToPdf)->Unit(benchmark::kMillisecond);

// The charts of a 21-column single-subject report drawn into a picture.
void BM_Chart21Columns(benchmark::State& state) {
    QTemporaryDir dir;
    QStringList arguments{QStringLiteral("--column"), QStringLiteral("语文")};
    // Each book holds exactly one class of 50, and book c holds class c + 1, so the classes run
    // from 1 to 21.
    for (int c = 0; c < 21; ++c) arguments << makeBook(dir.filePath(QStringLiteral("%1.vmb").arg(c)), 50, c + 1);
    HeadlessOptions options;
    QString error;
    parseHeadlessArguments(arguments, &options, &error);
    const HeadlessResult report = runHeadlessReport(options);
    // Skipping before the loop means that its body is not run, so no charts are drawn from a
    // failed report.
    if (!report.ok) state.SkipWithError(report.error.toUtf8().constData());
    for (auto _ : state) {
        const QList<ChartPlan> charts = reportCharts(report.report, report.text);
        QImage image(chartsPictureSize(1), QImage::Format_RGB32);
        // A new QImage holds uninitialized pixels, so the background has to be painted first.
        image.fill(Qt::white);
        QPainter painter(&image);
        // All the charts are planned in each pass, but only the first is painted; mid gives an
        // empty list if there are none.
        paintCharts(painter, QRectF(QPointF(0, 0), image.size()), charts.mid(0, 1));
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_Chart21Columns)->Unit(benchmark::kMillisecond);

}  // namespace
