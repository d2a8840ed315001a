#include "stats/ClassAnalysis.h"

#include <array>

#include "app/AppState.h"
#include "gradebook/RecordSet.h"
#include "reports/ReportTable.h"
#include "stats/Settings.h"
#include "stats/SubjectSettings.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

constexpr int kFirstBandRow = 14;
constexpr int kBandCount = 15;
constexpr int kFirstBestRow = 29;
const QString kHintTitle = QStringLiteral("提示");

// Everything one pass over the students gathers.
struct ClassTally {
    int participants = 0;
    int allPass = 0;
    int allExcellent = 0;
    int allFail = 0;
    std::array<int, 6> failedExactly{};
    int highest = 0;
    int lowest = 700;
    std::array<int, kBandCount> bands{};
    std::vector<Candidate> candidates;
};

// Judges one counted student in the subjects for passing; false when a mark is
// text that is no number.
bool judgeSubjects(const RecordSet& rs, int row, const StatsSettings& s, ClassTally* t) {
    int fails = 0, passes = 0, excellents = 0;
    for (int p : s.passSubjects) {
        const MarkValue v = readMark(rs.valueAt(row, s.firstSubjectField + p));
        if (v.empty()) continue;
        if (!v.number()) return false;
        if (v.value < s.passScore) ++fails;
        if (v.value >= s.passScore) ++passes;
        if (v.value >= s.excellentScore) ++excellents;
    }
    if (fails >= 1 && fails <= 6) ++t->failedExactly[size_t(fails - 1)];
    const int n = int(s.passSubjects.size());
    if (fails == n) ++t->allFail;
    if (passes == n) ++t->allPass;
    if (excellents == n) ++t->allExcellent;
    return true;
}

bool tallyClass(const RecordSet& rs, const StatsSettings& s, ClassTally* t) {
    const int totalField = rs.fieldCount() - 4;
    const int nameField = rs.fieldIndex(QStringLiteral("姓名"));
    for (int row = 0; row < rs.recordCount(); ++row) {
        if (!inCountScope(rs, row, s)) continue;
        if (!judgeSubjects(rs, row, s, t)) return false;
        const MarkValue total = readMark(rs.valueAt(row, totalField));
        if (total.empty()) continue;
        if (!total.number()) return false;
        const int value = int(total.value);
        if (value > t->highest) t->highest = value;
        if (value < t->lowest) t->lowest = value;
        ++t->participants;
        const int band = classBandRow(value);
        if (band >= 0) ++t->bands[size_t(band - kFirstBandRow)];
        t->candidates.push_back({float(value), rs.textAt(row, nameField)});
    }
    return true;
}

void writeSummary(const RecordSet& rs, const ClassTally& t, QDate today, ReportTable& table,
                  int target) {
    auto cell = [&](int row) -> QString& { return table.cell(row, target); };
    const int of = t.participants;
    cell(0) = rs.textAt(0, rs.fieldIndex(QStringLiteral("班级")));
    cell(1) = dateText(today);
    cell(2) = spacedNumberText(of, Precision::Double);
    cell(3) = countCellText(t.allPass, of);
    cell(4) = countCellText(t.allExcellent, of);
    for (int i = 0; i < 6; ++i) cell(5 + i) = countCellText(t.failedExactly[size_t(i)], of);
    cell(11) = countCellText(t.allFail, of);
    cell(12) = spacedNumberText(t.highest, Precision::Double);
    cell(13) = spacedNumberText(t.lowest, Precision::Double);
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
        const int low = 800 - 50 * i;
        if (total >= low && total <= low + 49) return kFirstBandRow + i;
    }
    return -1;
}

StatsMessage classAnalysisPrecheck(const RecordSet& rs, const StatsSettings& settings) {
    if (joinedSubjectNames(rs) != settings.subjectNames)
        return {QStringLiteral("请先设置再统计"), kHintTitle};
    if (settings.passSubjects.isEmpty())
        return {QStringLiteral("没有选择合格包含的科目，请先在 设置\\统计设置 中选择后再统计"),
                kHintTitle};
    return {};
}

AnalysisResult classAnalysis(RecordSet& rs, const StatsSettings& settings, QDate today,
                             ReportTable& table, int target) {
    if (const StatsMessage check = classAnalysisPrecheck(rs, settings); check.shown())
        return refused(check);
    if (target < 0 || target >= ReportTable::kColumns) return refused(tableFullMessage());
    if (!rs.isBound()) return {};
    if (rs.fieldCount() < 8 || rs.fieldName(rs.fieldCount() - 4) != QStringLiteral("总分"))
        return refused({kNotSubjectsBookMessage, kAppTitle});

    QList<int> markFields{rs.fieldCount() - 4};
    for (int p : settings.passSubjects) markFields << settings.firstSubjectField + p;
    if (const StatsMessage range = markRangeCheck(rs, markFields); range.shown()) return refused(range);
    for (int row = 5; row <= 28; ++row) table.cell(row, target) = QStringLiteral(" 0");
    rs.moveFirst();
    ClassTally tally;
    if (!tallyClass(rs, settings, &tally)) return {};
    if (tally.participants == 0)
        return refused(
            {QStringLiteral("请检查是否合计了总分（在 统计\\各科成绩册\\总分排名）"), kHintTitle});

    for (int i = 0; i < kBandCount; ++i)
        table.cell(kFirstBandRow + i, target) =
            countCellText(tally.bands[size_t(i)], tally.participants);
    writeSummary(rs, tally, today, table, target);
    fillBestStudents(table, target, kFirstBestRow, tally.candidates);

    if (target >= 1 && table.cell(1, target) != table.cell(1, target - 1))
        return refused({QStringLiteral("单科成绩和各科成绩不能统计在一起！"), kAppTitle});

    table.reportColumns = target + 1;
    table.kind = ReportTable::Kind::Class;
    AnalysisResult result;
    result.status = AnalysisResult::Status::Done;
    result.reportText = classReportText(table, settings);
    return result;
}

}  // namespace velmora
