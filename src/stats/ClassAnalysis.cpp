/*
 * Analyses an all-subjects book in one pass over its records and writes the result as one column
 * of the report table. classAnalysis first refuses unsuitable settings, columns and books, then
 * lets tallyClass gather everything in a ClassTally, with judgeSubjects judging one student at a
 * time. Only then are the cells filled, since the shares need the final number of participants.
 * The names of the nine best are read after the scan, from the keys it kept.
 */
#include "stats/ClassAnalysis.h"

#include <array>

#include "core/AppTexts.h"
#include "gradebook/RecordSet.h"
#include "stats/ReportTable.h"
#include "stats/Settings.h"
#include "stats/SubjectSettings.h"
#include "stats/TextForms.h"
#include "exam/ExamRules.h"

namespace velmora {

namespace {

using Row = ReportTable::ClassRow;
constexpr int kFirstBandRow = Row::FirstBand;
constexpr int kBandCount = Row::kBands;
constexpr int kFirstBestRow = Row::FirstBest;
const QString kHintTitle = QStringLiteral("提示");

// Everything one pass over the students gathers.
struct ClassTally {
    // Counted students who have a total; the shares in the report are divided by this number.
    int participants = 0;
    int allPass = 0;
    int allExcellent = 0;
    int allFail = 0;
    // Index 0 counts students who failed exactly one subject, index 5 those who failed six.
    std::array<int, 6> failedExactly{};
    int highest = 0;
    int lowest = 700;
    std::array<int, kBandCount> bands{};
    BestNine best;
    QString className;  // of the first record
};

// Judges one counted student in the subjects for passing; false when a mark is
// text that is no number.
bool judgeSubjects(const BookTable::Row& row, const QList<int>& subjects, const QStringList& names,
                   const StatsSettings& s, const ExamBook* exam, ClassTally* t) {
    // Counted locally and added to the tally after the loop, so a student given up halfway because
    // of a text mark leaves nothing behind in it.
    int fails = 0, passes = 0, excellents = 0;
    for (int i = 0; i < subjects.size(); ++i) {
        const int field = subjects[i];
        const MarkValue v = row.mark(field);
        if (!v.empty() && !v.number()) return false;
        // names runs parallel to subjects: the exam settings are looked up by subject name, the
        // cell by field number.
        if (governs(exam)) {
            // The subject's own lines, and the book's rule for what counts as sat.
            const CountedCell cell = countCell(*exam, row.integer(0), names[i], row.value(field));
            if (!cell.sat()) continue;
            const Thresholds lines = subjectLines(*exam, names[i]);
            // Forgives rounding in marks and lines: with a line of 60, 59.9999999999 still passes.
            // Both tests use the same shifted line, so a mark is either a fail or a pass, never
            // both or neither.
            constexpr double eps = 1e-9;
            if (cell.mark < lines.pass - eps) ++fails;
            if (cell.mark >= lines.pass - eps) ++passes;
            if (cell.mark >= lines.excellent - eps) ++excellents;
            continue;
        }
        if (v.empty()) continue;
        if (v.value < s.passScore) ++fails;
        if (v.value >= s.passScore) ++passes;
        if (v.value >= s.excellentScore) ++excellents;
    }
    // A student who fails all of five subjects counts here, under five, and again in allFail.
    if (fails >= 1 && fails <= 6) ++t->failedExactly[size_t(fails - 1)];
    const int n = int(subjects.size());
    // A subject without a counted mark adds to none of the three numbers, so a student who lacks
    // one subject is in none of the "all" groups.
    if (fails == n) ++t->allFail;
    if (passes == n) ++t->allPass;
    if (excellents == n) ++t->allExcellent;
    return true;
}

// One pass over the records in order: 总分 and the subjects counted for passing
// are checked for their range in every record, the counted students tallied.
// False when the book could not be read; *numbers is false when a counted cell
// holds text that is no number.
bool tallyClass(const RecordSet& rs, const StatsSettings& s, const ExamBook* exam, const QList<int>& subjects,
                ClassTally* t, RangeWatch* range, bool* numbers, QString* error) {
    const BookLayout& l = rs.layout();
    QList<int> fields = QList<int>{l.total} + subjects;
    // judgeSubjects hands the value of field 0 to countCell, so the scan has to read that field as
    // well.
    if (governs(exam)) fields << 0;
    QStringList names;
    for (int field : subjects) names << rs.fieldName(field);
    if (s.countScope == 8) fields << l.formal;
    if (l.className >= 0) fields << l.className;
    *numbers = true;
    return rs.table().scan(
        fields,
        [&](const BookTable::Row& row) {
            // Taken before the checks and filters below, so the first record names the class even
            // when its student is not counted.
            if (row.ordinal() == 0 && l.className >= 0) t->className = row.text(l.className);
            const MarkValue total = row.mark(l.total);
            // Range is checked before the formal filter: a misfit refuses the analysis even in the
            // record of a student who would not count. It also makes the cast to int below well
            // defined.
            if (range->outOfRange(row, l.total, total)) return false;
            for (int field : subjects)
                if (range->outOfRange(row, field, row.mark(field))) return false;
            // After a text mark the tally is no longer used, but the scan goes on, because a
            // misfit in a later record must still be found and gets its own message.
            if (!*numbers || (s.countScope == 8 && !row.formal(l.formal))) return true;
            if (!judgeSubjects(row, subjects, names, s, exam, t) || (!total.empty() && !total.number())) {
                *numbers = false;
                return true;
            }
            if (total.empty()) return true;
            // Dropping the fraction puts 799.5 into the 750 to 799 band; as it stands it would
            // fall between two bands.
            const int value = int(total.value);
            if (value > t->highest) t->highest = value;
            if (value < t->lowest) t->lowest = value;
            ++t->participants;
            const int band = classBandRow(value);
            if (band >= 0) ++t->bands[size_t(band - kFirstBandRow)];
            // Offers the record's key instead of a name, which bestCandidates reads later for the
            // few that remain.
            t->best.offer(float(value), row.ordinal(), row.key());
            return true;
        },
        error);
}

// Needs at least one participant, because countCellText divides by their number.
void writeSummary(const ClassTally& t, QDate today, ReportTable& table, int target) {
    auto cell = [&](int row) -> QString& { return table.cell(row, target); };
    const int of = t.participants;
    cell(Row::ClassName) = t.className;
    cell(Row::Date) = dateText(today);
    cell(Row::Participants) = spacedNumberText(of, Precision::Double);
    cell(Row::AllPass) = countCellText(t.allPass, of);
    cell(Row::AllExcellent) = countCellText(t.allExcellent, of);
    for (int i = 0; i < Row::kFailedExactly; ++i)
        cell(Row::FirstFailedExactly + i) = countCellText(t.failedExactly[size_t(i)], of);
    cell(Row::AllFail) = countCellText(t.allFail, of);
    cell(Row::Highest) = spacedNumberText(t.highest, Precision::Double);
    cell(Row::Lowest) = spacedNumberText(t.lowest, Precision::Double);
}

AnalysisResult refused(const StatsMessage& message) {
    AnalysisResult result;
    result.status = AnalysisResult::Status::Refused;
    result.message = message;
    return result;
}

}  // namespace

int classBandRow(double total) {
    if (total > 800) return kFirstBandRow;
    // 750-799 in row 15 down to 100-149 in row 28, in steps of 50.
    for (int i = 1; i < kBandCount; ++i) {
        // For i = 1 low is 750, so 763 lands in row 15; for i = 14 it is 100, so 120 lands in row
        // 28. The upper end is inclusive, which suits whole totals.
        const int low = 800 - 50 * i;
        if (total >= low && total <= low + 49) return kFirstBandRow + i;
    }
    return -1;
}

StatsMessage classAnalysisPrecheck(const RecordSet& rs, const StatsSettings& settings) {
    // The joined names must match as text, so renaming a subject already calls for new settings.
    if (joinedSubjectNames(rs) != settings.subjectNames)
        return {QStringLiteral("请先设置再统计"), kHintTitle};
    if (settings.passSubjects.isEmpty())
        return {QStringLiteral("没有选择合格包含的科目，请先在 设置\\统计设置 中选择后再统计"),
                kHintTitle};
    return {};
}

AnalysisResult classAnalysis(RecordSet& rs, const StatsSettings& settings, QDate today,
                             ReportTable& table, int target, const ExamBook* exam) {
    // Checked again here, so that the analysis does not depend on its caller having asked first.
    if (const StatsMessage check = classAnalysisPrecheck(rs, settings); check.shown())
        return refused(check);
    if (target < 0 || target >= ReportTable::kColumns) return refused(tableFullMessage());
    // The default result has status Failed and no message, so this ends silently.
    if (!rs.isBound()) return {};
    if (!rs.layout().isSubjectsBook()) return refused({kNotSubjectsBookMessage, kAppTitle});

    const QList<int> subjects = subjectFields(rs, settings.passSubjects);
    ClassTally tally;
    RangeWatch range;
    bool numbers = true;
    QString why;
    if (!tallyClass(rs, settings, exam, subjects, &tally, &range, &numbers, &why))
        return refused({why, kHintTitle});
    // Comes before the numbers check, because a misfit cuts the scan short and the tally is then
    // incomplete.
    if (range.found()) return refused(range.message(rs));
    for (int row = 5; row <= 28; ++row) table.cell(row, target) = QStringLiteral(" 0");
    rs.moveFirst();
    if (!numbers) return {};
    // Also keeps the shares below from dividing by zero.
    if (tally.participants == 0)
        return refused(
            {QStringLiteral("请检查是否合计了总分（在 统计\\各科成绩册\\总分排名）"), kHintTitle});

    for (int i = 0; i < kBandCount; ++i)
        table.cell(kFirstBandRow + i, target) =
            countCellText(tally.bands[size_t(i)], tally.participants);
    writeSummary(tally, today, table, target);
    fillBestStudents(table, target, kFirstBestRow, bestCandidates(rs, tally.best));

    if (target >= 1 && table.cell(Row::Date, target) != table.cell(Row::Date, target - 1))
        return refused({QStringLiteral("单科成绩和各科成绩不能统计在一起！"), kAppTitle});

    // Raised only after the last refusal: a column refused above stays uncounted, and the next
    // analysis is given the same column again.
    table.reportColumns = target + 1;
    table.kind = ReportTable::Kind::Class;
    // Has to be set before classReportText, which lays out the report from the table.
    if (governs(exam)) {
        QStringList names;
        for (int field : subjects) names << rs.fieldName(field);
        table.linesTitle = QStringLiteral("(按考试设置的及格、优秀线统计)");
        table.notes = QStringList{linesNote(*exam, names), statusRuleNote(*exam)};
    }
    AnalysisResult result;
    result.status = AnalysisResult::Status::Done;
    result.reportText = classReportText(table, settings);
    return result;
}

}  // namespace velmora
