/*
 * Works out the statistics of one mark column and puts them as texts into one column of the report
 * table. singleSubjectAnalysis checks the target and the chosen column, lets tallyMarks fill a
 * MarkTally in a single pass, then turns the tally into band counts, best students and summary
 * rows. The table's column count and kind change only after a good pass, and the report text comes
 * last because it is built from the filled table. A book with 考试设置 takes the same path with its
 * own lines and double-precision sums.
 */
#include "stats/SingleSubjectAnalysis.h"

#include <array>
#include <cmath>

#include "gradebook/RecordSet.h"
#include "stats/Analysis.h"
#include "stats/ReportTable.h"
#include "stats/Settings.h"
#include "stats/TextForms.h"
#include "exam/ExamRules.h"

namespace velmora {

namespace {

using Row = ReportTable::SingleRow;
constexpr int kFirstBandRow = Row::FirstBand;
constexpr int kBandCount = Row::kBands;
constexpr int kFirstBestRow = Row::FirstBest;

// Everything one pass over the students gathers.
struct MarkTally {
    int counted = 0;
    float sum = 0;
    float sumOfSquares = 0;
    // In double precision, for a book with 考试设置.
    double exactSum = 0;
    double exactSquares = 0;
    bool exact = false;
    int pass = 0;
    int excellent = 0;
    // Starting highest at 0 and lowest at 150 gives the right extremes for marks in that span,
    // even when all of them are 0 or all are 150.
    float highest = 0;
    float lowest = 150;
    std::array<int, kBandCount> bands{};
    BestNine best;
    QString className;  // of the first record
    // The 统计设置 marks, or in a book with 考试设置 the subject's own lines.
    double passLine = 60;
    double excellentLine = 80;

    void add(double m, const BookTable::Row& row) {
        if (m > highest) highest = float(m);
        if (m < lowest) lowest = float(m);
        // A mark between two bands, such as 89.5, has no row and is missing from bands, but it
        // still goes into the sums and counted, so the bands can add up to less than counted.
        const int band = singleBandRow(m);
        if (band >= 0) ++bands[size_t(band - kFirstBandRow)];
        sumOfSquares = float(double(sumOfSquares) + m * m);
        sum = float(double(sum) + m);
        // Both pairs of sums are kept for any book; exact only picks which pair is read later.
        exactSquares += m * m;
        exactSum += m;
        ++counted;
        if (m >= passLine) ++pass;
        if (m >= excellentLine) ++excellent;
        best.offer(float(m), row.ordinal(), row.key());
    }

    // Divides by the number of marks, not by one less, and needs counted above 0. Marks 90 and 60
    // give s = 150 and s2 = 11700, so the variance is (11700 - 11250) / 2 = 225 and the deviation
    // 15.
    double standardDeviation() const {
        const double s = exact ? exactSum : double(sum);
        const double s2 = exact ? exactSquares : double(sumOfSquares);
        // Rounding in the single-precision sums can take equal marks just below 0.
        const double variance = std::max(0.0, (s2 - s * s / counted) / counted);
        return std::sqrt(variance);
    }
};

// One pass over the records in order: every mark is checked for its range, the
// counted students' marks are tallied. False when the book could not be read or a
// counted cell holds text that is no number (then *numbers is false).
bool tallyMarks(const RecordSet& rs, const StatsSettings& settings, const ExamBook* exam, int column,
                MarkTally* tally, RangeWatch* range, bool* numbers, QString* error) {
    const BookLayout& l = rs.layout();
    const QString name = rs.fieldName(column);
    if (governs(exam)) {
        tally->exact = true;
        const Thresholds lines = subjectLines(*exam, name);
        // The allowance lets 60 % of 150, computed as 89.99999..., be met by 90.
        tally->passLine = lines.pass - 1e-9;
        tally->excellentLine = lines.excellent - 1e-9;
    } else {
        tally->passLine = settings.passScore;
        tally->excellentLine = settings.excellentScore;
    }
    // Asks for the fields the callback reads: field 0 for countCell, the formal field when
    // countScope is 8, and the class name if the layout has one.
    QList<int> fields{column};
    if (governs(exam)) fields << 0;
    if (settings.countScope == 8) fields << l.formal;
    if (l.className >= 0) fields << l.className;
    *numbers = true;
    return rs.table().scan(
        fields,
        [&](const BookTable::Row& row) {
            // Taken before the filters below, so the first record names the class even if its own
            // mark is not counted.
            if (row.ordinal() == 0 && l.className >= 0) tally->className = row.text(l.className);
            const MarkValue m = row.mark(column);
            // A mark out of range refuses the whole analysis, wherever it stands.
            if (range->outOfRange(row, column, m)) return false;
            // The range test above has already seen this mark; after a cell with bad text the pass
            // goes on for that test alone. Text in the cell of a student left out by countScope 8
            // does not stop the analysis, as it is skipped here.
            if (!*numbers || (settings.countScope == 8 && !row.formal(l.formal))) return true;
            if (!m.empty() && !m.number()) {
                *numbers = false;
                return true;
            }
            // An empty cell may hold a status the book's rule counts (作弊 as 0).
            if (governs(exam)) {
                const CountedCell cell = countCell(*exam, row.integer(0), name, row.value(column));
                if (cell.sat()) tally->add(cell.mark, row);
                return true;
            }
            if (m.empty()) return true;
            // -1 is left out like an empty cell, so it lowers neither the average nor the pass
            // rate.
            if (m.value != -1) tally->add(m.value, row);
            return true;
        },
        error);
}

void writeSummary(const RecordSet& rs, const MarkTally& t, int column, QDate today,
                  ReportTable& table, int target) {
    auto cell = [&](int row) -> QString& { return table.cell(row, target); };
    // Divisor of the average and the rates, so the caller must rule out a count of 0. With 40
    // counted and 30 passed, percentText gets 0.75.
    const double n = t.counted;
    cell(Row::Subject) = rs.fieldName(column).trimmed();
    if (!t.className.isEmpty()) cell(Row::ClassName) = t.className;
    cell(Row::Date) = dateText(today);
    cell(Row::Counted) = spacedNumberText(t.counted, Precision::Double);
    if (t.exact) {
        cell(Row::Sum) = spacedNumberText(t.exactSum, Precision::Double);
        cell(Row::Average) = QLatin1Char(' ') + averageText(t.exactSum / n);
    } else {
        cell(Row::Sum) = spacedNumberText(t.sum, Precision::Single);
        cell(Row::Average) = cutNumberText(t.sum / float(t.counted), Precision::Single, 5);
    }
    cell(Row::PassCount) = spacedNumberText(t.pass, Precision::Double);
    cell(Row::PassRate) = QLatin1Char(' ') + percentText(t.pass / n);
    cell(Row::ExcellentCount) = spacedNumberText(t.excellent, Precision::Double);
    cell(Row::ExcellentRate) = QLatin1Char(' ') + percentText(t.excellent / n);
    cell(Row::Highest) = spacedNumberText(t.highest, Precision::Single);
    cell(Row::Lowest) = spacedNumberText(t.lowest, Precision::Single);
    cell(Row::Range) = spacedNumberText(t.highest - t.lowest, Precision::Single);
    cell(Row::Deviation) = cutNumberText(t.standardDeviation(), Precision::Double, 6);
}

// Names the lines and the status rule the columns were counted by, for every
// subject on the page.
void describeExamLines(const ExamBook& exam, ReportTable& table) {
    QStringList subjects;
    // Reads the subject names back from the table, so reportColumns must already include the new
    // column. A subject standing in several columns is named once.
    for (int c = 0; c < table.reportColumns; ++c) {
        const QString subject = table.cell(Row::Subject, c).trimmed();
        if (!subject.isEmpty() && !subjects.contains(subject)) subjects << subject;
    }
    table.linesTitle = QStringLiteral("(按考试设置的及格、优秀线统计)");
    table.notes = QStringList{linesNote(exam, subjects), statusRuleNote(exam), roundingNote()};
}

}  // namespace

int singleBandRow(double mark) {
    static constexpr std::array<std::pair<double, double>, kBandCount> kBands{{
        {130, 150},
        {110, 129},
        {100, 109},
        {90, 99},
        {80, 89},
        {70, 79},
        {60, 69},
        {50, 59},
        {40, 49},
        {30, 39},
        {0, 30},
    }};
    // The first match from the top wins. 30 lies in the last two bands and goes to the 30 to 39
    // one, at index 9 and so row 23; 85 is at index 4, row 18.
    for (int i = 0; i < kBandCount; ++i)
        if (mark >= kBands[size_t(i)].first && mark <= kBands[size_t(i)].second)
            return kFirstBandRow + i;
    return -1;
}

AnalysisResult singleSubjectAnalysis(RecordSet& rs, const StatsSettings& settings,
                                     int selectedColumnIndex, QDate today, ReportTable& table,
                                     int target, const ExamBook* exam) {
    AnalysisResult result;
    if (target < 0 || target >= ReportTable::kColumns) {
        result.status = AnalysisResult::Status::Refused;
        result.message = tableFullMessage();
        return result;
    }
    // Checked before anything is written, so that the class report on the page
    // stays exactly as it was.
    if (target >= 1 && table.kind == ReportTable::Kind::Class) {
        // Target 0 is let through whatever kind of report the table holds.
        result.status = AnalysisResult::Status::Refused;
        result.message = {kMixedReportMessage, {}};
        return result;
    }
    // The zeros are written before the remaining checks, so a run that ends early below leaves
    // them in the target column while reportColumns and kind stay unchanged.
    for (int row = kFirstBandRow; row < kFirstBandRow + kBandCount; ++row)
        table.cell(row, target) = QStringLiteral(" 0");
    if (!rs.isBound()) return result;
    if (selectedColumnIndex < rs.layout().firstMark || selectedColumnIndex > rs.fieldCount() - 1) {
        result.status = AnalysisResult::Status::Refused;
        result.message = {kNotAMarkColumnMessage, QStringLiteral("统计")};
        return result;
    }

    MarkTally tally;
    RangeWatch range;
    bool numbers = true;
    QString why;
    const bool read = tallyMarks(rs, settings, exam, selectedColumnIndex, &tally, &range, &numbers, &why);
    if (!read || range.found()) {
        result.status = AnalysisResult::Status::Refused;
        result.message = read ? range.message(rs) : StatsMessage{why, QStringLiteral("统计")};
        return result;
    }
    rs.moveFirst();
    // Ends without setting a message, and keeps a zero count away from the divisions in
    // writeSummary and standardDeviation.
    if (!numbers || tally.counted == 0) return result;

    for (int i = 0; i < kBandCount; ++i)
        table.cell(kFirstBandRow + i, target) =
            countCellText(tally.bands[size_t(i)], tally.counted);
    fillBestStudents(table, target, kFirstBestRow, bestCandidates(rs, tally.best));
    writeSummary(rs, tally, selectedColumnIndex, today, table, target);
    table.squares[size_t(target)] = tally.exactSquares;

    // Set before the next steps, since describeExamLines loops up to reportColumns and the indent
    // is taken from it: a third column, target 2, gives 2 * 3 + 18 = 24.
    table.reportColumns = target + 1;
    table.kind = ReportTable::Kind::SingleSubject;
    if (governs(exam)) describeExamLines(*exam, table);
    result.status = AnalysisResult::Status::Done;
    result.titleIndent = 2 * table.reportColumns + 18;
    result.titleTail = 10;
    result.reportText =
        singleReportText(table, settings, singleRowLabels(), result.titleIndent, result.titleTail);
    return result;
}

}  // namespace velmora
