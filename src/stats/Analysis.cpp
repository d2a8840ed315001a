/*
 * Holds the steps that analyses share around a scan of a book. Before it, the append answer
 * settles the target column; during it, RangeWatch keeps the first mark that does not fit 32 bits;
 * after it, the best students get their names and are laid out in the report table. Cell texts and
 * the reading of single marks are here too, so that reports agree on them.
 */
#include "stats/Analysis.h"

#include <QLocale>

#include "core/Numbers.h"

#include "gradebook/RecordSet.h"
#include "stats/ReportTable.h"
#include "stats/Settings.h"
#include "stats/TextForms.h"

namespace velmora {

bool needsAppendQuestion(const ReportTable& table) {
    return table.reportColumns != 0;
}

int chooseTargetColumn(ReportTable& table, bool appendAnswerYes) {
    if (table.reportColumns == 0) return 0;
    if (appendAnswerYes) return table.reportColumns;
    table.clearReportTable();
    return 0;
}

StatsMessage tableFullMessage() {
    return {QStringLiteral("统计表的 %1 列都已填满，不能再并入新的统计。"
                           "请再统计一次，并回答“否”开始新的统计表。")
                .arg(ReportTable::kColumns),
            kAppendQuestionTitle};
}

// Picks the largest untaken mark nine times instead of sorting, which leaves the list in its
// order: marks 90, 95, 95 come out as the second, third and first candidate.
void fillBestStudents(ReportTable& table, int column, int firstRow,
                      const std::vector<Candidate>& candidates) {
    std::vector<bool> taken(candidates.size(), false);
    for (int k = 0; k < 9; ++k) {
        // Strictly greater keeps the earliest of equal marks.
        int best = -1;
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (taken[i] || !(candidates[i].mark > 0)) continue;
            if (best < 0 || candidates[i].mark > candidates[size_t(best)].mark) best = int(i);
        }
        QString& cell = table.cell(firstRow + k, column);
        if (best < 0) {
            cell.clear();
            continue;
        }
        taken[size_t(best)] = true;
        const Candidate& c = candidates[size_t(best)];
        cell = QLatin1Char(' ') + (c.name + spacedNumberText(c.mark, Precision::Single)).trimmed();
    }
}

// The caller must make sure that of is not zero, as the share is a plain division: 3 of 4 gives
// 0.75.
QString countCellText(int count, int of) {
    return spacedNumberText(count, Precision::Double) + QStringLiteral(" (") +
           percentText(double(count) / double(of)) + QLatin1Char(')');
}

MarkValue readMark(const QVariant& cell) {
    if (!cell.isValid() || cell.isNull()) return {};
    if (cell.typeId() == QMetaType::QString) {
        // A text cell counts only when it holds a plain number.
        bool ok = false;
        // The C locale keeps the decimal point independent of the system's settings. Text of
        // spaces only trims to nothing and so is NotANumber, not an empty mark.
        const double v = QLocale::c().toDouble(cell.toString().trimmed(), &ok);
        return ok ? MarkValue{MarkValue::Kind::Number, v}
                  : MarkValue{MarkValue::Kind::NotANumber, 0};
    }
    bool ok = false;
    const double v = cell.toDouble(&ok);
    return ok ? MarkValue{MarkValue::Kind::Number, v} : MarkValue{MarkValue::Kind::NotANumber, 0};
}

bool RangeWatch::outOfRange(const BookTable::Row& row, int field, const MarkValue& mark) {
    int32_t fits = 0;
    if (!mark.number() || toInt32(mark.value, &fits)) return false;
    // Later misfits are still reported as true but do not replace the first one, which the message
    // names.
    if (found()) return true;
    ordinal_ = row.ordinal();
    field_ = field;
    // The key is kept because the student's name is not read here; message() looks it up only when
    // it is needed.
    key_ = row.key();
    text_ = row.text(field);
    return true;
}

StatsMessage RangeWatch::message(const RecordSet& rs) const {
    const int nameField = rs.layout().name;
    const QString who =
        nameField >= 0 ? rs.table().textsOf(nameField, {key_}, nullptr).value(0).left(20) : QString();
    return {QStringLiteral("第 %1 条记录%2的“%3”是 %4，超出了成绩的范围（-2147483648 到 2147483647），"
                           "统计没有进行，成绩册没有改动。请先改正这个成绩。")
                .arg(ordinal_ + 1)
                .arg(who.isEmpty() ? QString() : QStringLiteral("（") + who + QStringLiteral("）"),
                     rs.fieldName(field_), text_.left(40)),
            QStringLiteral("统计")};
}

std::vector<Candidate> bestCandidates(const RecordSet& rs, const BestNine& best) {
    std::vector<Candidate> candidates;
    const int nameField = rs.layout().name;
    const QStringList names =
        nameField >= 0 ? rs.table().textsOf(nameField, best.keys(), nullptr) : QStringList();
    // Names were asked for in the order of the keys, so entry i belongs to name i; a book without
    // a name column gives empty names.
    for (size_t i = 0; i < best.entries().size(); ++i)
        candidates.push_back({best.entries()[i].mark, names.value(qsizetype(i))});
    return candidates;
}

}  // namespace velmora
