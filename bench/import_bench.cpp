// Spreadsheet import at year-group size: a benchStudents()-row, 12-column .xlsx
// (30,000 rows unless told) read and previewed, then imported into a book of as
// many students (matched by number, every mark overwritten).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include "BenchBooks.h"
#include "import/ImportPlan.h"

using namespace velmora;

namespace {

// The position here is the sheet column: 0 to 2 are written as text, 3 to 11 as numbers. The loops
// below use the literal 12, so a change in length must be made there too.
const char* const kHeader[] = {"学号", "姓名", "班级", "语文", "数学", "外语", "物理", "化学",
                               "政治", "历史", "总分", "班级排名"};

// Numbers as the bench books have them (30000 + i), so each row matches a student.
const QString& benchXlsx()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("marks.xlsx"));
        lxw_workbook* workbook = workbook_new(QFile::encodeName(p).constData());
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "成绩");
        // A title fills row 0 and the header follows in row 1, so the reader meets a line above
        // the header, and student i lands in row i + 2.
        worksheet_write_string(sheet, 0, 0, "2026学年期中考试", nullptr);
        for (int c = 0; c < 12; ++c) worksheet_write_string(sheet, 1, lxw_col_t(c), kHeader[c], nullptr);
        for (int i = 0; i < bench::benchStudents(); ++i) {
            const lxw_row_t r = lxw_row_t(i + 2);
            worksheet_write_string(sheet, r, 0, QByteArray::number(30000 + i).constData(), nullptr);
            worksheet_write_string(sheet, r, 1, QStringLiteral("学生%1").arg(i).toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, r, 2, QStringLiteral("%1班").arg(i % 20).toUtf8().constData(), nullptr);
            // A different pattern from the bench book's, so the import has marks to change: for
            // student 10, 语文 is (70 + 39) % 101 = 8 here and 370 % 101 = 67 in the book.
            for (int c = 3; c < 12; ++c) worksheet_write_number(sheet, r, lxw_col_t(c), (i * 7 + c * 13) % 101, nullptr);
        }
        // libxlsxwriter writes the file at this point and frees the workbook, so neither workbook
        // nor sheet may be used afterwards.
        workbook_close(workbook);
        return p;
    }();
    return path;
}

void BM_ImportReadAndPreviewXlsx(benchmark::State& state)
{
    // Fetched before the loop, so that writing the spreadsheet on first use is not timed.
    const QString file = benchXlsx();
    import::BookColumns book;
    // The preview is made as for a new book, so no existing book is opened here.
    book.newBook = true;
    for (auto _ : state) {
        import::Workbook workbook;
        QString error;
        if (!import::readWorkbook(file, &workbook, &error)) state.SkipWithError(error.toUtf8().constData());
        benchmark::DoNotOptimize(import::analyseSheet(workbook.sheets.first(), book));
    }
}
BENCHMARK(BM_ImportReadAndPreviewXlsx)->Unit(benchmark::kMillisecond);

void BM_ImportXlsxIntoBook(benchmark::State& state)
{
    const QString file = benchXlsx();
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString book = dir.filePath(QStringLiteral("b%1.vmb").arg(n++));
        // Importing changes the book, so each iteration starts from a fresh copy. The first
        // benchBook call may have to write the bench books, which also falls in the paused
        // stretch.
        QFile::copy(bench::benchBook(true), book);
        state.ResumeTiming();
        import::Workbook workbook;
        import::Plan plan;
        QString error;
        // Reading, planning and applying are timed together; a failure skips the later steps, and
        // error holds the message of the one that failed.
        if (!import::readWorkbook(file, &workbook, &error) || !import::makePlan(workbook, book, {}, &plan, &error) ||
            !import::applyPlan(plan, &error))
            state.SkipWithError(error.toUtf8().constData());
    }
}
BENCHMARK(BM_ImportXlsxIntoBook)->Unit(benchmark::kMillisecond);

}  // namespace
