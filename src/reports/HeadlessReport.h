#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "analysis/AnalysisReport.h"
#include "stats/ReportTable.h"

class QCommandLineParser;

namespace velmora {

// What a velmora-report command line asks for: the steps a teacher would take in
// the windows, written down once.
struct HeadlessOptions {
    int passScore = 60;
    int excellentScore = 80;
    bool formalOnly = false;
    std::optional<QDate> today;
    QString sortColumn;
    bool sortDescending = false;
    std::optional<QStringList> totalSubjects;
    std::optional<QStringList> passSubjects;
    QString column;      // --column NAME
    bool classReport = false;
    bool rank = false;
    QString passwordFile;  // --password-file FILE: unlocks a guarded book for --rank
    QStringList groups;  // --group DIGITS, as 小计 group texts
    bool totals = false;
    bool overview = false;  // --overview: 成绩概况 of each book instead
    AnalysisRequest analysis;  // --compare, --standard, --progress EARLIER, --watch, --summary
    QString items;             // --items SUBJECT: 试卷分析 of the subject's questions over the books
    QString csv;               // --csv FILE: the analysis's table as UTF-8 CSV
    QString xlsx;              // --xlsx FILE: every table of the analyses as a workbook
    QStringList givenSettings; // the analysis settings given as options (AnalysisSettings::names)
    QString output;      // -o FILE
    QString slips;       // --slips FILE.pdf|.xlsx: a 成绩条 per student of the books
    QStringList slipWith;  // --slip-with average,letters,rank
    bool slipOnePerPage = false;
    QString chart;       // --chart FILE.png|.svg: the report's charts
    QString pdf;         // --pdf FILE: the report printed to PDF (with the charts when --chart is given)
    // Whether a report is asked for at all (--slips alone asks for none).
    bool reportAsked() const { return !analysis.kinds.isEmpty() || !items.isEmpty() || overview || classReport || !column.isEmpty(); }
    QStringList books;
};

// Whether a velmora-report command line asks for slips, charts, a PDF or an
// .xlsx workbook: those are written by a program of its own that loads the
// widget and spreadsheet libraries the text reports start without.
bool needsFullReportProgram(int argc, char** argv);
// velmora-report's options and arguments, declared on a parser.
void declareHeadlessOptions(QCommandLineParser& parser);
// Reads a parsed command line. False with *error for one that does not fit the usage.
bool readHeadlessOptions(const QCommandLineParser& parser, HeadlessOptions* options, QString* error);
// Parses the arguments after the program name (both steps above).
bool parseHeadlessArguments(const QStringList& arguments, HeadlessOptions* options, QString* error);

struct HeadlessResult {
    bool ok = false;
    QString text;   // the text the window would show
    QString error;  // the message the window would show, with the book's path
    ReportTable report;       // the report table the text was made from
    AnalysisOutput analysis;  // the tables of the year-group analyses
};

// Opens each book as the main window does, sorts, ranks and analyses it as the
// menus would, appends it to the report, then builds the subtotals and presses
// 合计 as asked. Nothing is written to a book except by ranking.
HeadlessResult runHeadlessReport(const HeadlessOptions& options);
// The same with the writer of the analyses' .xlsx workbook given (or none, in
// a program that is never asked for one).
using TablesXlsxWriter = bool (*)(const QString& path, const QList<AnalysisTable>& tables, const QString& draft,
                                  QString* error);
HeadlessResult runHeadlessReport(const HeadlessOptions& options, TablesXlsxWriter writeXlsx);

}  // namespace velmora
