/*
 * Writes the slips, the chart picture and the PDF of a finished report, in that order and each
 * only when its path was given. The first failure ends the run with the error set, and files
 * written before it stay. Charts built for the picture are handed on to the PDF.
 */
#include "report/HeadlessOutputs.h"

#include <QFileInfo>

#include <cstdio>

#include "assign/AssignGroup.h"
#include "outputs/Charts.h"
#include "outputs/Slips.h"
#include "outputs/ui/ChartPictures.h"
#include "outputs/ui/PrintDocument.h"
#include "outputs/ui/SlipPrint.h"
#include "reports/HeadlessReport.h"

namespace velmora {

namespace {

// Gathers the slips of all books into one set and writes it once at the end, so a refusal at any
// book leaves no slip file written by this run.
bool writeSlips(const HeadlessOptions& o, QString* error) {
    SlipOptions options;
    options.classAverage = o.slipWith.contains(QStringLiteral("average"));
    options.letters = o.slipWith.contains(QStringLiteral("letters"));
    options.lostQuestions = o.slipWith.contains(QStringLiteral("lost"));
    options.rank = o.slipWith.contains(QStringLiteral("rank"));
    options.onePerPage = o.slipOnePerPage;
    SlipSet all;
    // A 新高考 exam is assigned over all the books given, as one year group.
    NewExam exam;
    QString refused;
    // Read once before the loop, because the assigned marks depend on the whole year group. Inside
    // the loop b picks out the current book's share.
    const NewExamRead newExam = readNewExam(o.books, &exam, &refused);
    for (int b = 0; b < o.books.size(); ++b) {
        const QString& book = o.books[b];
        SlipSet one;
        if (!slipsForBook(book, options, &one, error)) return false;
        if (newExam == NewExamRead::Assigned) addNewExamColumns(&one, exam, b);
        if (newExam == NewExamRead::Refused)
            one.note = (one.note + QStringLiteral(" 本次考试是新高考选科考试，但没有赋分：%1").arg(refused)).trimmed();
        // What was asked for and left off (不公布排名) must not vanish without a word.
        if (!one.note.isEmpty()) std::fprintf(stderr, "%s\n", qUtf8Printable(book + QStringLiteral("：") + one.note));
        // The first book that brings slips supplies the header and options for the file. A book
        // without slips does not fix them, as the next one simply replaces it.
        if (all.slips.isEmpty()) {
            all = one;
            continue;
        }
        // Books of one exam go into one file; a book whose subjects differ cannot share its header.
        if (one.subjects != all.subjects) {
            *error = QStringLiteral("%1：科目与 %2 不同，不能印在同一个成绩条文件里。").arg(book, o.books.first());
            return false;
        }
        all.slips << one.slips;
    }
    // The suffix alone decides, in any letter case: “a.XLSX” becomes a workbook, every other name
    // a PDF.
    const bool xlsx = QFileInfo(o.slips).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0;
    return xlsx ? writeSlipsXlsx(o.slips, all, error) : writeSlipsPdf(o.slips, all, error);
}

// Analysis tables take precedence; the charts of the text report are made only when there are no
// tables.
QList<ChartPlan> chartsOf(const HeadlessOptions& o, const HeadlessResult& r) {
    QList<ChartPlan> charts;
    for (const AnalysisTable& t : r.analysis.tables) charts << analysisCharts(t);
    if (r.analysis.tables.isEmpty()) charts << reportCharts(r.report, r.text, chartFullMarks(o.books));
    return charts;
}

}  // namespace

bool writeHeadlessOutputs(const HeadlessOptions& o, const HeadlessResult& r, QString* error) {
    if (!o.slips.isEmpty() && !writeSlips(o, error)) return false;
    // Stays empty unless a chart picture was asked for, so a PDF requested alone is given no
    // charts.
    QList<ChartPlan> charts;
    if (!o.chart.isEmpty()) {
        charts = chartsOf(o, r);
        // An empty plan is an error here, since a picture was asked for and would otherwise be
        // missing without explanation.
        if (charts.isEmpty()) {
            *error = QStringLiteral("%1：这份报表没有可以画成图表的统计结果。").arg(o.chart);
            return false;
        }
        if (!saveChartsPicture(o.chart, charts, error)) return false;
    }
    if (!o.pdf.isEmpty()) {
        PrintSource source;
        source.date = o.today.value_or(QDate::currentDate());
        source.charts = charts;
        // The PDF carries either the report text or the analysis tables, not both. With several
        // tables the first one's title heads the document.
        if (r.analysis.tables.isEmpty()) {
            source.title = reportTitle(r.text);
            source.text = r.text;
        } else {
            source.title = r.analysis.tables.first().title;
            source.tables = r.analysis.tables;
            source.draft = r.analysis.draft;
        }
        if (!writeReportPdf(o.pdf, source, error)) return false;
    }
    return true;
}

}  // namespace velmora
