/*
 * Turns finished report tables and year-group tables into ChartPlan values, ready to draw. The
 * figures are read back from the formatted cells with cellNumber. reportCharts picks the layout
 * from the report's text and leaves the work to bandCharts, which chooses columns and rows first
 * and then builds the series from them. analysisCharts goes by the table's title instead. The
 * chartFullMarks functions collect full marks from the books, and an empty result means they are
 * unknown, so no band is dropped.
 */
#include "outputs/Charts.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

#include "analysis/Analyses.h"
#include "exam/ExamBook.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "stats/ReportTable.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

// Rows of the report tables the charts read.
constexpr int kSingleAverageRow = ReportTable::SingleRow::Average;
constexpr int kSinglePassRateRow = ReportTable::SingleRow::PassRate;
constexpr int kSingleFirstBand = ReportTable::SingleRow::FirstBand, kSingleBands = ReportTable::SingleRow::kBands;
constexpr int kClassFirstBand = ReportTable::ClassRow::FirstBand, kClassBands = ReportTable::ClassRow::kBands;

// The phrase may stand anywhere in the text; a text without it is read with the single-subject row
// layout.
bool isClassReport(const QString& text) { return text.contains(QStringLiteral("班级成绩统计分析表")); }

// The columns in use: those with a heading in row 0, left to right.
QList<int> usedColumns(const ReportTable& table) {
    // These are column numbers of the table, not positions in a list without gaps: with headings
    // in columns 0 and 2 the result is 0, 2, and cells must be read with those numbers.
    QList<int> columns;
    for (int c = 0; c < kShownReportColumns; ++c)
        if (!table.cell(0, c).trimmed().isEmpty()) columns << c;
    return columns;
}

// The class goes before the subject, so that the same subject taken by several classes gets
// distinct labels; with an empty class cell the subject stands alone.
QString singleColumnLabel(const ReportTable& table, int c) {
    const QString subject = table.cell(ReportTable::SingleRow::Subject, c).trimmed();
    const QString cls = table.cell(ReportTable::SingleRow::ClassName, c).trimmed();
    return cls.isEmpty() ? subject : cls + QLatin1Char(' ') + subject;
}

// A cell without a number counts as 0 instead of being skipped, because the values must stay one
// per category, in the order of the columns.
ChartSeries rowSeries(const ReportTable& table, const QString& name, int row, const QList<int>& columns) {
    ChartSeries s{name, {}};
    for (int c : columns) {
        double v = 0;
        cellNumber(table.cell(row, c), &v);
        s.values << v;
    }
    return s;
}

// The band rows a single-subject chart shows: all of them, or, when the full
// marks of every column are known, all but the empty ones starting above the
// highest (a mark above full marks, typed before 考试设置, still shows).
QList<int> shownBands(const ReportTable& table, const QList<int>& columns, bool classReport, const FullMarks& fullMarks) {
    const int first = classReport ? kClassFirstBand : kSingleFirstBand;
    const int bands = classReport ? kClassBands : kSingleBands;
    QList<int> rows;
    for (int r = first; r < first + bands; ++r) rows << r;
    // Class reports band the total score, which the full marks of single subjects say nothing
    // about.
    if (classReport || fullMarks.isEmpty()) return rows;
    double top = 0;
    for (int c : columns) {
        const auto full = fullMarks.constFind(table.cell(ReportTable::SingleRow::Subject, c).trimmed());
        // One column with unknown full marks is enough to keep all rows, since no highest mark can
        // then be trusted for the whole chart.
        if (full == fullMarks.constEnd()) return rows;  // 总分 or a column the book does not mark
        top = std::max(top, *full);
    }
    // The leading number of a row's label is the lowest mark of its band. With a top of 100,
    // "110--129" gives 110 and may go; with a top of 110 it stays, because 110 itself can still be
    // reached. A label without a leading number stays too.
    rows.removeIf([&](int r) {
        double lowest = 0;
        if (!cellNumber(singleRowLabels().value(r), &lowest) || lowest <= top) return false;
        // A single count other than zero, in any column shown, keeps the row for all of them.
        for (int c : columns) {
            double count = 0;
            if (cellNumber(table.cell(r, c), &count) && count != 0) return false;
        }
        return true;
    });
    return rows;
}

// In the band chart the rows are the categories and each column is a series. The second chart, for
// single-subject reports, turns this round: the columns are the categories, and average and pass
// rate are the two series.
QList<ChartPlan> bandCharts(const ReportTable& table, const QString& title, bool classReport, const FullMarks& fullMarks) {
    const QList<int> columns = usedColumns(table);
    if (columns.isEmpty()) return {};
    const QList<int> bands = shownBands(table, columns, classReport, fullMarks);
    const QStringList& labels = classReport ? classRowLabels() : singleRowLabels();
    ChartPlan plan;
    plan.title = title + (classReport ? QStringLiteral("：各班总分分数段人数") : QStringLiteral("：各分数段人数"));
    plan.xTitle = classReport ? QStringLiteral("总分分数段") : QStringLiteral("分数段");
    plan.yTitle = QStringLiteral("人数");
    // Categories and the values below both follow the order of bands, which is what ties a value
    // to its label.
    for (int r : bands) plan.categories << labels.value(r).simplified();
    for (int c : columns) {
        ChartSeries s{classReport ? table.cell(0, c).trimmed() : singleColumnLabel(table, c), {}};
        for (int r : bands) {
            double v = 0;
            cellNumber(table.cell(r, c), &v);
            s.values << v;
        }
        plan.series << s;
    }
    QList<ChartPlan> charts{plan};
    if (!classReport) {
        ChartPlan rates;
        rates.title = title + QStringLiteral("：平均分与及格率");
        rates.xTitle = QStringLiteral("统计列");
        rates.yTitle = QStringLiteral("分 / %");
        for (int c : columns) rates.categories << singleColumnLabel(table, c);
        rates.series << rowSeries(table, QStringLiteral("平均分"), kSingleAverageRow, columns)
                     << rowSeries(table, QStringLiteral("及格率(%)"), kSinglePassRateRow, columns);
        charts << rates;
    }
    return charts;
}

// Expects the class in column 0 and the subject in column 1 of each row. A first pass collects
// classes and subjects in the order they first appear; a second fills one series per subject.
ChartPlan perClassChart(const AnalysisTable& t, int valueColumn, const QString& what) {
    ChartPlan plan;
    plan.title = t.title + QStringLiteral("：各班") + what;
    plan.xTitle = QStringLiteral("班级");
    plan.yTitle = what;
    QStringList subjects;
    for (const QStringList& row : t.rows) {
        if (row.size() <= valueColumn) continue;
        if (!plan.categories.contains(row[0])) plan.categories << row[0];
        if (!subjects.contains(row[1])) subjects << row[1];
    }
    for (const QString& subject : subjects) {
        // Filled with zeros beforehand, so a class without a row for this subject, or without a
        // number in it, shows as 0 and the later classes keep their places.
        ChartSeries s{subject, QList<double>(plan.categories.size(), 0.0)};
        for (const QStringList& row : t.rows) {
            double v = 0;
            // The length test is the same as in the first pass, so the class of a row that gets
            // here is among the categories and indexOf finds it. If a class and subject occur
            // twice, the later number wins.
            if (row.size() > valueColumn && row[1] == subject && cellNumber(row[valueColumn], &v))
                s.values[plan.categories.indexOf(row[0])] = v;
        }
        plan.series << s;
    }
    return plan;
}

}  // namespace

// On failure the value is left untouched; callers that ignore the result set it to 0 first and
// rely on that.
bool cellNumber(const QString& cell, double* value) {
    // Blanks, one sign and digits with at most one point are matched at the start, and whatever
    // follows is ignored, so "110--129" gives 110 and ".5" is accepted.
    static const QRegularExpression leading(QStringLiteral("^\\s*([-+]?(?:\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch m = leading.match(cell);
    if (!m.hasMatch()) return false;
    bool ok = false;
    // The C locale reads the point as the decimal sign whatever the system's language is.
    const double v = QLocale::c().toDouble(m.captured(1).remove(QLatin1Char('+')), &ok);
    if (ok) *value = v;
    return ok;
}

QString reportTitle(const QString& text) {
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return that splitting at the newline leaves behind in
        // a text with CRLF line ends.
        const QString trimmed = line.trimmed().toString();
        if (!trimmed.isEmpty()) return trimmed;
    }
    return {};
}

QList<ChartPlan> reportCharts(const ReportTable& table, const QString& text, const FullMarks& fullMarks) {
    return bandCharts(table, reportTitle(text), isClassReport(text), fullMarks);
}

FullMarks chartFullMarks(const Db& db) {
    ExamBook exam;
    QList<FieldDef> fields;
    // The order matters: the settings are looked at after the load has succeeded, and the fields
    // are read last.
    if (!ExamBook::load(db, &exam, nullptr) || !exam.hasSettings || !readFields(db, kGradeTable, &fields, nullptr)) return {};
    FullMarks marks;
    // The keys are column names, and shownBands looks them up by the subject heading of the
    // report, so the two must be spelled alike.
    for (const FieldDef& f : fields)
        if (isMarkColumn(f)) marks.insert(f.name, exam.settings.fullMarksOf(f.name));
    return marks;
}

FullMarks chartFullMarks(const QStringList& books) {
    FullMarks marks;
    for (const QString& path : books) {
        QList<FieldDef> fields;
        const auto db = openBookToRead(path, &fields, nullptr);
        const FullMarks one = db ? chartFullMarks(*db) : FullMarks();
        // One book without known full marks makes the answer unknown for all of them, and every
        // band is then shown.
        if (one.isEmpty()) return {};
        // Books of one exam may differ: the highest full marks keep every mark's band.
        for (auto it = one.begin(); it != one.end(); ++it) marks[it.key()] = std::max(marks.value(it.key()), it.value());
    }
    return marks;
}

QList<ChartPlan> analysisCharts(const AnalysisTable& t) {
    if (t.title == QStringLiteral("班级对比")) {
        // Columns are found by their heading, so their order in the table is free; a missing
        // heading gives -1 and then no charts.
        const int average = int(t.header.indexOf(QStringLiteral("平均分")));
        const int pass = int(t.header.indexOf(QStringLiteral("及格率")));
        if (average < 0 || pass < 0 || t.rows.isEmpty()) return {};
        return {perClassChart(t, average, QStringLiteral("平均分")), perClassChart(t, pass, QStringLiteral("及格率(%)"))};
    }
    if (t.title == QStringLiteral("进步分析")) {
        // indexOf on a list compares whole strings, so this heading is not mistaken for the longer
        // one below that contains it.
        const int now = int(t.header.indexOf(QStringLiteral("标准分总分")));
        const int before = int(t.header.indexOf(QStringLiteral("上次标准分总分")));
        if (now < 0 || before < 0) return {};
        ChartPlan plan;
        plan.kind = ChartPlan::Kind::Scatter;
        plan.title = t.title + QStringLiteral("：本次与上次标准分总分");
        plan.xTitle = QStringLiteral("上次标准分总分");
        plan.yTitle = QStringLiteral("本次标准分总分");
        // Unlike the bars, a row lacking either score is left out: a 0 in its place would draw a
        // point for a result that does not exist.
        for (const QStringList& row : t.rows) {
            double x = 0, y = 0;
            if (row.size() > std::max(now, before) && cellNumber(row[before], &x) && cellNumber(row[now], &y))
                plan.points << QPointF(x, y);
        }
        if (plan.points.isEmpty()) return {};
        return {plan};
    }
    return {};
}

}  // namespace velmora
