/*
 * Turns a command line into grade-book reports without opening a window. The options are declared
 * on a parser, read into one HeadlessOptions while ranges and combinations are checked, and then
 * run. A run takes one of four ways: slips alone return at once, analyses work on the year group
 * or on one subject's questions, the overview goes book by book, and the remaining case builds the
 * single-subject or class report. That last way carries one AppState through the books, so they
 * share a report table, and subtotals and totals come after the loop. Text is handed back only on
 * success; a message in error leaves ok false.
 */
#include "reports/HeadlessReport.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "assign/AssignGroup.h"
#include "core/Files.h"
#include "exam/ExamBook.h"
#include "gradebook/EditingLock.h"
#include "gradebook/Sqlite.h"
#include "items/ItemReport.h"
#include "reports/EarlierSheet.h"
#include "reports/OverviewReport.h"
#include "reports/ReportTexts.h"
#include "reports/Totals.h"
#include "shell/AppState.h"
#include "shell/OpenBook.h"
#include "stats/ClassAnalysis.h"
#include "stats/Ranking.h"
#include "stats/SingleSubjectAnalysis.h"
#include "stats/SubjectSettings.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

// Both bounds are accepted values. *out is written only on success, so a refused text such as
// "60x" leaves the caller's default in place.
bool takeInt(const QString& text, int low, int high, int* out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high) return false;
    *out = v;
    return true;
}

// Empty pieces go in two steps: the split drops those between adjacent commas, and removeAll drops
// those that held only spaces and became empty by trimming. "A, ,B,," gives A and B. Order and
// duplicates are kept.
QStringList splitNames(const QString& text) {
    QStringList names = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& n : names) n = n.trimmed();
    names.removeAll(QString());
    return names;
}

QString withPath(const QString& path, const QString& message) { return path + QStringLiteral(": ") + message; }

// The ticks the settings dialog would hold for this book: every subject, or the
// named ones. A named subject the book lacks does not fit.
bool ticksFor(const QStringList& subjects, const std::optional<QStringList>& named, QList<bool>* ticks,
              QString* missing) {
    // One tick is added per subject in the order of subjects, so the two lists can be read by the
    // same index. An absent list ticks everything, while a list that is present but empty ticks
    // nothing.
    ticks->clear();
    for (const QString& s : subjects) ticks->append(!named || named->contains(s));
    if (named) {
        for (const QString& n : *named) {
            if (!subjects.contains(n)) {
                *missing = n;
                // The ticks are already filled at this point, so a caller must go by the return
                // value. *missing holds the first unknown name only.
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Works on the raw arguments, before any parser exists, because the answer decides which program
// has to run.
bool needsFullReportProgram(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* name : {"--slips", "--chart", "--pdf", "--xlsx"}) {
            const size_t n = std::strlen(name);
            // The character after the name must end the argument or be '=', so --pdf and
            // --pdf=a.pdf match but --pdfx does not. Reading argv[i][n] stays inside the string
            // because the n characters before it have just matched.
            if (std::strncmp(argv[i], name, n) == 0 && (argv[i][n] == '\0' || argv[i][n] == '=')) return true;
        }
    }
    return false;
}

// The names here must agree with those asked for in readHeadlessOptions: QCommandLineParser treats
// an undeclared name as not set and prints a warning, so a misspelling would silently disable the
// option.
void declareHeadlessOptions(QCommandLineParser& parser) {
    // With an empty value name QCommandLineOption is a plain flag; with any other it takes a
    // value. Leaving out the third argument is therefore what makes an option a switch.
    const auto option = [&](const QString& name, const QString& help, const QString& value = {}) {
        parser.addOption(QCommandLineOption(name, help, value));
    };
    option(QStringLiteral("pass"), QStringLiteral("Pass mark (统计设置 及格分, default 60)."), QStringLiteral("N"));
    option(QStringLiteral("excellent"), QStringLiteral("Excellent mark (优秀分, default 80)."), QStringLiteral("N"));
    option(QStringLiteral("formal-only"), QStringLiteral("Count only the students whose 正式否 is 正式."));
    option(QStringLiteral("today"), QStringLiteral("The report's date instead of today's."), QStringLiteral("YYYY-MM-DD"));
    option(QStringLiteral("sort"), QStringLiteral("Sort each book by COLUMN first, ascending or with :desc descending."),
           QStringLiteral("COLUMN[:desc]"));
    option(QStringLiteral("total-subjects"), QStringLiteral("The subjects added into 总分 (default: all)."),
           QStringLiteral("A,B,.."));
    option(QStringLiteral("pass-subjects"), QStringLiteral("The subjects counted for failed subjects (default: all)."),
           QStringLiteral("A,B,.."));
    option(QStringLiteral("column"), QStringLiteral("Single-subject analysis of the column NAME (单科统计分析)."),
           QStringLiteral("NAME"));
    option(QStringLiteral("class"), QStringLiteral("Class analysis of an all-subjects book (各科统计分析)."));
    option(QStringLiteral("overview"),
           QStringLiteral("成绩概况: per subject and class 应考, 实考, 缺考, the rates and grade letters, with the book's 考试设置."));
    option(QStringLiteral("compare"), QStringLiteral("班级对比 of the year group formed by all the books."));
    option(QStringLiteral("standard"), QStringLiteral("标准分: T scores per student and subject over the year group."));
    option(QStringLiteral("progress"),
           QStringLiteral("进步分析 against the earlier exam's book EARLIER; may be repeated for a year group. "
                          "EARLIER may instead be one spreadsheet (.xlsx, .xls, .csv) of 学号/姓名 and marks."),
           QStringLiteral("EARLIER"));
    option(QStringLiteral("watch"), QStringLiteral("重点学生: the numbers per class first, then 临界生 per subject, 学困生 and 优秀生."));
    option(QStringLiteral("watch-class"), QStringLiteral("With --watch: the students of class CLASS only."), QStringLiteral("CLASS"));
    option(QStringLiteral("summary"), QStringLiteral("质量分析: the drafted text with the tables it speaks of."));
    option(QStringLiteral("items"),
           QStringLiteral("试卷分析 of SUBJECT from its per-question marks (小题分) over the books: difficulty, discrimination, "
                          "correlations, reliability, options, knowledge points."),
           QStringLiteral("SUBJECT"));
    option(QStringLiteral("csv"), QStringLiteral("Write the analysis table as UTF-8 CSV to FILE (one analysis only)."),
           QStringLiteral("FILE"));
    option(QStringLiteral("xlsx"),
           QStringLiteral("Save every table of the analyses (and the 质量分析 text) as an .xlsx workbook FILE, a sheet each."),
           QStringLiteral("FILE"));
    option(QStringLiteral("weights"), QStringLiteral("综合分 weights of 优秀率, 及格率, 低分率 and 平均分 (default 0.3,0.3,0.2,0.2)."),
           QStringLiteral("E,P,L,A"));
    option(QStringLiteral("margin"), QStringLiteral("临界生: within PERCENT of full marks below a line (default 5)."),
           QStringLiteral("PERCENT"));
    option(QStringLiteral("top"), QStringLiteral("优秀生: the top PERCENT of the year group (default 10)."), QStringLiteral("PERCENT"));
    option(QStringLiteral("bottom"), QStringLiteral("学困生: the bottom PERCENT by total (default 10)."), QStringLiteral("PERCENT"));
    option(QStringLiteral("places"), QStringLiteral("进步/退步: a move of at least N places (default 5 % of the year group)."),
           QStringLiteral("N"));
    option(QStringLiteral("rank"), QStringLiteral("With --class: compute totals and ranks first (总分排名)."));
    option(QStringLiteral("password-file"),
           QStringLiteral("For encrypted books, and with --rank for a book whose editing is guarded by a password: the password, "
                          "as the first line of FILE."),
           QStringLiteral("FILE"));
    option(QStringLiteral("group"),
           QStringLiteral("A 小计 group of report columns, as their digits 1 to 9 (e.g. 123); may be repeated."),
           QStringLiteral("DIGITS"));
    option(QStringLiteral("totals"), QStringLiteral("Add the 合计 of all books."));
    option(QStringLiteral("slips"), QStringLiteral("成绩条 of every student of the books to FILE (.pdf or .xlsx)."),
           QStringLiteral("FILE"));
    option(QStringLiteral("slip-with"),
           QStringLiteral("What the slips show besides the student's marks: average, letters, rank (never when the "
                          "book's 不公布排名 is set), lost (错题: the questions lost most against the class, where the "
                          "book holds question scores)."),
           QStringLiteral("A,B,.."));
    option(QStringLiteral("one-per-page"), QStringLiteral("With --slips FILE.pdf: one page per student instead of several with cut lines."));
    option(QStringLiteral("chart"), QStringLiteral("The report's charts to FILE (.png or .svg)."), QStringLiteral("FILE"));
    option(QStringLiteral("pdf"), QStringLiteral("The report printed to FILE as PDF (A4 landscape), with its charts when --chart is given."),
           QStringLiteral("FILE"));
    // Both spellings belong to one option, so asking the parser for "output" also finds -o.
    parser.addOption(QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                                        QStringLiteral("Save the report to FILE as 保存 does (GBK, CR LF) "
                                                       "instead of printing it."),
                                        QStringLiteral("FILE")));
    // This feeds the help text only. The parser does not insist on a book, which is why
    // readHeadlessOptions checks for an empty list itself.
    parser.addPositionalArgument(QStringLiteral("BOOK"), QStringLiteral("Grade books (.vmb), in report order."),
                                 QStringLiteral("BOOK..."));
}

// Expects *o to hold its defaults, since many fields are written only when their option is given.
// Single options are checked first and combinations last, and the first misfit ends the reading.
// Fields may already be changed by then, so *o is to be used only after true. The error pointer
// may be null.
bool readHeadlessOptions(const QCommandLineParser& parser, HeadlessOptions* o, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const auto has = [&](const char* name) { return parser.isSet(QLatin1String(name)); };
    const auto value = [&](const char* name) { return parser.value(QLatin1String(name)); };
    // The bounds are those of int16_t, because runHeadlessReport narrows both marks to that type.
    // Without them 40000 would arrive there as -25536.
    if (has("pass") && !takeInt(value("pass"), -32768, 32767, &o->passScore))
        return fail(QStringLiteral("--pass needs a whole number"));
    if (has("excellent") && !takeInt(value("excellent"), -32768, 32767, &o->excellentScore))
        return fail(QStringLiteral("--excellent needs a whole number"));
    o->formalOnly = has("formal-only");
    if (has("today")) {
        // A day that does not exist, such as 2023-02-30, also gives an invalid QDate and is
        // refused.
        const QDate d = QDate::fromString(value("today"), Qt::ISODate);
        if (!d.isValid()) return fail(QStringLiteral("--today needs a date YYYY-MM-DD"));
        o->today = d;
    }
    if (has("sort")) {
        // Only an ending is taken as the direction, so a colon elsewhere stays part of the column
        // name. "Maths:desc" loses its last five characters and sorts Maths descending; ":desc"
        // alone leaves nothing and is refused.
        QString v = value("sort");
        if (v.endsWith(QStringLiteral(":desc"))) {
            o->sortDescending = true;
            v.chop(5);
        } else if (v.endsWith(QStringLiteral(":asc"))) {
            v.chop(4);
        }
        if (v.isEmpty()) return fail(QStringLiteral("--sort needs a column"));
        o->sortColumn = v;
    }
    // Giving the option sets the optional even when no name survives the split. ticksFor tells the
    // two apart: no option means every subject, an empty list means none.
    if (has("total-subjects")) o->totalSubjects = splitNames(value("total-subjects"));
    if (has("pass-subjects")) o->passSubjects = splitNames(value("pass-subjects"));
    if (has("column")) {
        o->column = value("column");
        if (o->column.isEmpty()) return fail(QStringLiteral("--column needs a column name"));
    }
    o->classReport = has("class");
    o->rank = has("rank");
    // The parser returns an empty string for an option that was not given, so an empty field
    // stands for "not asked" here and in the later checks.
    o->passwordFile = value("password-file");
    o->overview = has("overview");
    for (const QString& v : parser.values(QStringLiteral("group"))) {
        if (v.isEmpty()) return fail(QStringLiteral("--group needs column digits"));
        QList<int> columns;
        for (QChar c : v) {
            // Comparing with '1' and '9' also keeps out digits of other scripts, which digitValue
            // would accept.
            if (c < u'1' || c > u'9') return fail(QStringLiteral("--group takes the digits 1 to 9"));
            // Columns are counted from 1 on the command line and from 0 in the code, so "123"
            // becomes 0, 1, 2 before it is turned into the group text.
            columns << c.digitValue() - 1;
        }
        o->groups << subtotalGroupText(columns);
    }
    o->totals = has("totals");
    if (has("output")) {
        o->output = value("output");
        if (o->output.isEmpty()) return fail(QStringLiteral("-o needs a file name"));
    }
    // Pairs each option with the field it fills, so the three share one check for an empty name.
    const std::pair<const char*, QString*> files[] = {{"slips", &o->slips}, {"chart", &o->chart}, {"pdf", &o->pdf}};
    for (const auto& [name, target] : files) {
        if (!has(name)) continue;
        *target = value(name);
        if (target->isEmpty()) return fail(QStringLiteral("--%1 needs a file name").arg(QLatin1String(name)));
    }
    // Lower-casing lets A.PDF pass, and suffix() takes only what follows the last dot, so a.2.xlsx
    // counts as xlsx. This has to come after the loop above, which fills o->slips.
    const QString slipsSuffix = QFileInfo(o->slips).suffix().toLower();
    if (!o->slips.isEmpty() && slipsSuffix != QStringLiteral("pdf") && slipsSuffix != QStringLiteral("xlsx"))
        return fail(QStringLiteral("--slips writes a .pdf or an .xlsx file"));
    for (const QString& w : splitNames(value("slip-with"))) {
        if (!QStringList{QStringLiteral("average"), QStringLiteral("letters"), QStringLiteral("rank"),
                         QStringLiteral("lost")}
                 .contains(w))
            return fail(QStringLiteral("--slip-with takes average, letters, rank and lost"));
        o->slipWith << w;
    }
    o->slipOnePerPage = has("one-per-page");
    if ((!o->slipWith.isEmpty() || o->slipOnePerPage) && o->slips.isEmpty())
        return fail(QStringLiteral("--slip-with and --one-per-page go with --slips"));
    const std::pair<const char*, AnalysisKind> kinds[] = {{"compare", AnalysisKind::Compare},
                                                          {"standard", AnalysisKind::Standard},
                                                          {"progress", AnalysisKind::Progress},
                                                          {"watch", AnalysisKind::Watch},
                                                          {"summary", AnalysisKind::Summary}};
    // The kinds are added in the order of this table, not of the command line: --watch --compare
    // gives Compare, then Watch.
    for (const auto& [name, kind] : kinds)
        if (has(name)) o->analysis.kinds << kind;
    // Repeating --progress adds further earlier books, but the loop above has entered the Progress
    // kind only once.
    for (const QString& v : parser.values(QStringLiteral("progress"))) {
        if (v.isEmpty()) return fail(QStringLiteral("--progress needs the earlier book"));
        o->analysis.earlier << v;
    }
    // Several earlier books may form a year group, but a spreadsheet stands for the whole earlier
    // exam and so must be the only entry.
    if (o->analysis.earlier.size() > 1 && std::any_of(o->analysis.earlier.begin(), o->analysis.earlier.end(), isSheetFile))
        return fail(QStringLiteral("--progress takes the earlier exam's books, or one spreadsheet"));
    o->analysis.watchClass = value("watch-class").trimmed();
    if (has("watch-class") && (o->analysis.watchClass.isEmpty() || !has("watch")))
        return fail(QStringLiteral("--watch-class needs a class and goes with --watch"));
    if (has("csv")) {
        o->csv = value("csv");
        if (o->csv.isEmpty()) return fail(QStringLiteral("--csv needs a file name"));
    }
    if (has("xlsx")) {
        o->xlsx = value("xlsx");
        if (o->xlsx.isEmpty()) return fail(QStringLiteral("--xlsx needs a file name"));
    }
    // A reference into *o: the assignments below go straight into the request, and options not
    // given leave its defaults standing.
    AnalysisSettings& st = o->analysis.settings;
    if (has("weights")) {
        QList<double> w;
        for (const QString& part : value("weights").split(QLatin1Char(','))) {
            bool ok = false;
            w << part.toDouble(&ok);
            if (!ok || w.last() < 0) w.clear();
        }
        if (w.size() != 4) return fail(QStringLiteral("--weights needs four numbers E,P,L,A, none below 0"));
        // The order is that of the help text: E, P, L, A. The sum is not checked, so weights need
        // not add up to 1.
        st.weightExcellent = w[0], st.weightPass = w[1], st.weightLow = w[2], st.weightAverage = w[3];
    }
    // The fields hold percentages as typed, so --top 10 stores 10 and not 0.1. Both 0 and 100 are
    // allowed.
    const std::pair<const char*, double*> shares[] = {
        {"margin", &st.marginShare}, {"top", &st.topShare}, {"bottom", &st.bottomShare}};
    for (const auto& [name, target] : shares) {
        if (!has(name)) continue;
        bool ok = false;
        *target = value(name).toDouble(&ok);
        if (!ok || *target < 0 || *target > 100)
            return fail(QStringLiteral("--%1 needs a percentage from 0 to 100").arg(QLatin1String(name)));
    }
    if (has("places") && !takeInt(value("places"), 1, 1000000, &st.progressPlaces))
        return fail(QStringLiteral("--places needs a whole number of at least 1"));
    // Records which settings were typed, because the values alone cannot show it: a default and
    // the same number given on purpose look alike. The run lets only the named ones override the
    // first book's own settings.
    for (const QString& name : AnalysisSettings::names())
        if (parser.isSet(name)) o->givenSettings << name;
    o->books = parser.positionalArguments();
    o->items = value("items").trimmed();
    if (has("items") && o->items.isEmpty()) return fail(QStringLiteral("--items needs a subject"));
    if (!o->items.isEmpty() && (!o->analysis.kinds.isEmpty() || o->overview || o->classReport || !o->column.isEmpty()))
        return fail(QStringLiteral("--items goes without the other reports and analyses"));
    const bool analysis = !o->analysis.kinds.isEmpty() || !o->items.isEmpty();
    // The bool adds 0 or 1 to the number of kinds. --compare --standard makes 2 and is refused,
    // since a CSV file holds one table; --items alone makes 1.
    if (!o->csv.isEmpty() && o->analysis.kinds.size() + !o->items.isEmpty() != 1) return fail(QStringLiteral("--csv goes with exactly one analysis"));
    if (!o->xlsx.isEmpty() && !analysis) return fail(QStringLiteral("--xlsx goes with an analysis"));
    if (analysis && (o->overview || o->classReport || !o->column.isEmpty()))
        return fail(QStringLiteral("an analysis goes without --overview, --column and --class"));
    // reportAsked looks at the kinds, items, overview, class and column fields, so this must stay
    // after all of them have been read.
    const bool slipsOnly = !o->slips.isEmpty() && !o->reportAsked();
    if (slipsOnly && (!o->chart.isEmpty() || !o->pdf.isEmpty() || !o->output.isEmpty()))
        return fail(QStringLiteral("--chart, --pdf and -o need a report: give --column NAME or --class"));
    // The comparison is true when both or neither are given. With neither, it is true == true;
    // with only --column, it is false == true and the line passes.
    if (!slipsOnly && !analysis && !o->overview && o->column.isEmpty() == !o->classReport) return fail(QStringLiteral("give either --column NAME or --class"));
    if (o->rank && !o->classReport) return fail(QStringLiteral("--rank goes with --class"));
    if (o->books.isEmpty()) return fail(QStringLiteral("no grade book given"));
    return true;
}

bool parseHeadlessArguments(const QStringList& arguments, HeadlessOptions* options, QString* error) {
    QCommandLineParser parser;
    declareHeadlessOptions(parser);
    // parse() takes the first entry as the program's name and skips it, so one is put in front;
    // otherwise the first real argument would be lost. Unlike process(), it reports an error
    // instead of ending the program.
    if (!parser.parse(QStringList{QStringLiteral("velmora-report")} + arguments)) {
        if (error) *error = parser.errorText();
        return false;
    }
    return readHeadlessOptions(parser, options, error);
}

// Relies on what readHeadlessOptions has checked: at least one book, marks that fit int16_t, and a
// report choice that is complete. writeXlsx may be null.
HeadlessResult runHeadlessReport(const HeadlessOptions& o, TablesXlsxWriter writeXlsx) {
    HeadlessResult result;
    AppState state;
    if (o.today) state.clock.fix(*o.today);
    // Read once, after the clock may have been fixed, so that every book of the run carries the
    // same date even past midnight.
    const QDate today = state.clock.today();
    state.settings.passScore = int16_t(o.passScore);
    state.settings.excellentScore = int16_t(o.excellentScore);
    state.settings.countScope = o.formalOnly ? 8 : 1;
    QString text;
    // No output may be written over a book the command reads.
    for (const QString& path : o.books + o.analysis.earlier) {
        // All six output paths are compared before any book is opened, although only the CSV and
        // .xlsx files are written in this function. Options not given are empty and skipped.
        for (const QString& out : {o.output, o.csv, o.xlsx, o.slips, o.chart, o.pdf}) {
            if (!out.isEmpty() && sameFile(out, path)) {
                result.error = withPath(out, QStringLiteral("输出文件就是要统计的成绩册，不会用报表覆盖它。请另选输出文件名。"));
                return result;
            }
        }
    }
    if (!o.reportAsked()) {  // slips alone
        result.ok = true;
        return result;
    }
    if (!o.analysis.kinds.isEmpty() || !o.items.isEmpty()) {
        AnalysisRequest request = o.analysis;
        // The books are kept outside o.analysis by the option reader, so they have to be put into
        // the request here. The copy also lets the settings change while o stays const.
        request.books = o.books;
        // The first book's 分析设置, each overridden by its option when given; a book
        // that cannot be read is named by the analyses.
        loadAnalysisSettings(o.books.first(), &request.settings, nullptr);
        request.settings.overrideFrom(o.analysis.settings, o.givenSettings);
        AnalysisOutput output;
        QString itemText;
        if (!o.items.isEmpty()) {
            items::ItemReport report;
            if (!items::makeItemReport(o.items, o.books, &report, &result.error)) return result;
            output.tables = report.tables;
            // The CSV step below writes the first of the main tables, so the item report has to
            // name one; table 0 takes that part.
            output.mainTables = {0};
            itemText = report.text;
        } else {
            // A spreadsheet as the earlier exam is read here, above the analyses.
            if (request.earlier.size() == 1 && isSheetFile(request.earlier.first())) {
                // The present year group is loaded first because a sheet has no exam settings of
                // its own and is read against this exam's. Clearing the list afterwards keeps
                // runAnalyses from being handed the sheet's path as a book.
                YearGroup now, before;
                if (!loadYearGroup(request.books, &now, &result.error) ||
                    !earlierExamFromSheet(request.earlier.first(), now, &before, &result.error))
                    return result;
                request.earlierGroup = before;
                request.earlier.clear();
            }
            // Must be set before runAnalyses, which receives the function as part of the request.
            request.prepareGroup = addAssignedMarks;
            if (!runAnalyses(request, &output, &result.error)) return result;
            // A 新高考 exam's 等级赋分 follows the analyses, as in their windows.
            if (request.kinds != QList<AnalysisKind>{AnalysisKind::Progress}) appendAssignTables(request.books, &output);
        }
        QString why;
        // The option rules allow a CSV for exactly one analysis, so taking the first main table
        // loses no other analysis. It is written before the workbook and stays on disk if that one
        // fails.
        if (!o.csv.isEmpty() && !writeWholeFile(o.csv, tableCsv(output.tables[output.mainTables.first()]), &why)) {
            result.error = QStringLiteral("%1: 存盘失败：%2").arg(o.csv, why);
            return result;
        }
        // Without a writer the comma expression sets the reason and yields false, so this case
        // ends in the same error branch as a failed save.
        if (!o.xlsx.isEmpty() && !(writeXlsx ? writeXlsx(o.xlsx, output.tables, output.draft, &why)
                                             : (why = QStringLiteral("这个程序不写 .xlsx 工作簿"), false))) {
            result.error = QStringLiteral("%1: 存盘失败：%2").arg(o.xlsx, why);
            return result;
        }
        result.ok = true;
        result.text = itemText.isEmpty() ? output.text() : itemText;
        result.analysis = output;
        return result;
    }
    if (o.overview) {
        QStringList newExam;  // a 新高考 exam's part of each book's, over the books given
        for (int b = 0; b < o.books.size(); ++b) {
            const QString& path = o.books[b];
            QString one, why;
            if (!overviewReportForBook(path, &one, &why)) {
                result.error = withPath(path, why);
                return result;
            }
            // Computed once over all the books, and only after the first has been read, so an
            // unreadable first book is reported with its path. value(b) gives an empty string
            // where the list has no entry for a book.
            if (b == 0) newExam = newExamOverviewTexts(o.books);
            text += one + newExam.value(b);
        }
        result.ok = true;
        result.text = text;
        return result;
    }

    // text is replaced on each pass, not extended: the books gather in state.report, and the last
    // pass's text stands unless subtotals or totals replace it. A failure in any book ends the
    // whole run, and the text of the books before it is not returned.
    for (const QString& path : o.books) {
        QString why;
        if (!openBook(state, path, &why, nullptr, /*countStudents=*/false)) {
            result.error = withPath(path, why);
            return result;
        }
        RecordSet& rs = state.data1;
        // A book with 考试设置 is counted by its own lines and status rule.
        ExamBook exam;
        if (!ExamBook::load(*rs.db(), &exam, &why)) {
            result.error = withPath(path, why);
            return result;
        }
        // Ranking rewrites the book: its pages stay out of the map, which would
        // only add them to the process's memory.
        if (!o.rank) rs.db()->mapForWalking();
        if (!o.sortColumn.isEmpty()) {
            // Checked before the query is built, so an unknown column gets a message naming it.
            // Sorting comes before ranking and analysis, which then work on the requeried records.
            if (rs.fieldIndex(o.sortColumn) < 0) {
                result.error = withPath(path, QStringLiteral("没有“%1”列").arg(o.sortColumn));
                return result;
            }
            rs.setSortedSource(o.sortColumn, o.sortDescending);
            if (!rs.requery(&why)) {
                result.error = withPath(path, why);
                return result;
            }
        }
        if (o.classReport) {
            // The settings dialog loaded for this book, its subjects ticked as asked.
            const SettingsFill fill = fillStatsSettings(rs, state.bookKind, state.settings);
            if (fill.kind != SettingsFill::Kind::Filled) {
                result.error = withPath(path, fill.message.shown() ? fill.message.text : kNotSubjectsBookMessage);
                return result;
            }
            QList<bool> totalTicks, passTicks;
            QString missing;
            // The total subjects are checked first and || stops there, so missing always belongs
            // to the list that failed.
            if (!ticksFor(fill.subjects, o.totalSubjects, &totalTicks, &missing) ||
                !ticksFor(fill.subjects, o.passSubjects, &passTicks, &missing)) {
                result.error = withPath(path, QStringLiteral("成绩册中没有科目“%1”").arg(missing));
                return result;
            }
            // The marks go in as text because this check takes them the way the dialog's fields
            // hold them. It stands before the ranking so that refused settings leave the book
            // unranked.
            const StatsMessage refused =
                confirmStatsSettings(totalTicks, passTicks, QString::number(o.passScore),
                                     QString::number(o.excellentScore), state.settings);
            if (refused.shown()) {
                result.error = withPath(path, refused.text);
                return result;
            }
            if (o.rank) {
                // The book must be unlocked before totalAndRank, which writes to it. Only --rank
                // needs this, since the other steps just read.
                if (!unlockForCommand(path, o.passwordFile, &why)) {
                    result.error = withPath(path, why);
                    return result;
                }
                const RankResult ranked = totalAndRank(rs, state.settings, &exam);
                if (!ranked.done()) {
                    result.error = withPath(path, ranked.message.text);
                    return result;
                }
            }
            // Runs after the ranking so that it judges the book with the totals and ranks already
            // in it.
            const StatsMessage precheck = classAnalysisPrecheck(rs, state.settings);
            if (precheck.shown()) {
                result.error = withPath(path, precheck.text);
                return result;
            }
            // Asked again for each book, because the report has changed with every book before it.
            const int target = chooseTargetColumn(state.report, true);
            const AnalysisResult analysed = classAnalysis(rs, state.settings, today, state.report, target, &exam);
            if (!analysed.done()) {
                result.error = withPath(path, analysed.message.shown() ? analysed.message.text
                                                                        : QStringLiteral("统计没有完成"));
                return result;
            }
            text = analysed.reportText;
        } else {
            // A negative index means the book has no such column. Each book is asked separately,
            // as the same name may sit at a different position in each.
            state.selectedColumnIndex = rs.fieldIndex(o.column);
            if (state.selectedColumnIndex < 0) {
                result.error = withPath(path, QStringLiteral("没有“%1”列").arg(o.column));
                return result;
            }
            const int target = chooseTargetColumn(state.report, true);
            const AnalysisResult analysed =
                singleSubjectAnalysis(rs, state.settings, state.selectedColumnIndex, today, state.report, target, &exam);
            if (!analysed.done()) {
                result.error = withPath(path, analysed.message.shown() ? analysed.message.text
                                                                        : QStringLiteral("没有可统计的成绩，统计没有完成"));
                return result;
            }
            text = analysed.reportText;
        }
    }

    // Tells the totals step whether subtotals were made; it affects both how the total is computed
    // and which text is built from it.
    bool subtotalWindow = false;
    if (!o.groups.isEmpty()) {
        const TotalsResult sub = computeSubtotals(state.report, o.groups, today);
        if (!sub.message.isEmpty()) {
            result.error = sub.message;
            return result;
        }
        text = subtotalReportText(state.report, state.settings);
        subtotalWindow = true;
    }
    if (o.totals) {
        const TotalsResult totalled = totalReport(state.report, today, !subtotalWindow);
        if (!totalled.message.isEmpty()) {
            result.error = totalled.message;
            return result;
        }
        // When nothing was written, the text from the subtotals or from the last book stays as the
        // result.
        if (totalled.written) text = totalsReportText(state.report, state.settings, totalled.singleSubject, subtotalWindow);
    }
    result.ok = true;
    result.text = text;
    // Copied last, so the table handed back includes whatever the subtotal and total steps put
    // into it.
    result.report = state.report;
    return result;
}


}  // namespace velmora
