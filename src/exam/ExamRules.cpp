/*
 * Decides what each cell of a book counts for in the figures, and words the notes that state those
 * rules beside them. A cell passes through countCell, which settles between status, mark and
 * blank; countedMark and countedTotal build on its answer, so a rule changed there reaches single
 * marks and totals alike. The notes read the same settings and the same subjectLines as the
 * counting, which keeps the stated lines in step with it. The functions keep no state and only
 * read the book.
 */
#include "exam/ExamRules.h"

#include <cmath>

namespace velmora {

namespace {

// So that 60 % of 150 computed as 89.99999... is met by 90.
constexpr double kEps = 1e-9;

QString source(const ExamBook& book) {
    return book.hasSettings ? QStringLiteral("本册考试设置") : QStringLiteral("默认考试设置（本册未做考试设置）");
}

}  // namespace

// The status is asked for before the mark: a cell with a status has an empty classic value, so it
// would otherwise fall through to the blank and not-sat cases below.
CountedCell countCell(const ExamBook& book, qint64 id, const QString& column, const QVariant& classic) {
    using Kind = CountedCell::Kind;
    if (auto status = book.statusAt(id, column, classic)) {
        switch (*status) {
            case MarkStatus::Exempt:
                return {Kind::Exempt, 0, false};
            case MarkStatus::Voided:
                // The voided flag is set either way, so a caller can tell such a cell from an
                // earned 0 or a plain absence.
                return book.settings.voidedCountsAsSat ? CountedCell{Kind::Mark, 0, true} : CountedCell{Kind::NotSat, 0, true};
            case MarkStatus::Absent:
            case MarkStatus::Deferred:
                return {Kind::NotSat, 0, false};
        }
    }
    const auto mark = book.markAt(id, column, classic);
    // A null value is Blank and leaves a total standing; any other value without a mark is NotSat
    // and withholds it.
    if (!mark) return {classic.isNull() ? Kind::Blank : Kind::NotSat, 0, false};
    if (*mark == -1) return {Kind::NotSat, 0, false};  // the classic way of writing 缺考
    return {Kind::Mark, *mark, false};
}

std::optional<double> countedMark(const ExamBook& book, qint64 id, const QString& column, const QVariant& classic) {
    const CountedCell cell = countCell(book, id, column, classic);
    if (!cell.sat()) return std::nullopt;
    return cell.mark;
}

CountedTotal countedTotal(const ExamBook& book, qint64 id, const QStringList& columns, const QVariantList& classic) {
    CountedTotal out;
    double sum = 0;
    bool complete = true;
    for (int i = 0; i < columns.size(); ++i) {
        // Runs parallel to columns. A shorter list yields an invalid QVariant, which is null and
        // reads as Blank unless the book holds a status.
        const CountedCell cell = countCell(book, id, columns[i], classic.value(i));
        // No early exit, so fails still covers the remaining subjects: 80, 缺考 and 50 against a
        // line of 60 give no total but one fail. If all cells are blank, the total is 0, not none.
        if (cell.kind == CountedCell::Kind::NotSat || cell.kind == CountedCell::Kind::Exempt) complete = false;
        if (!cell.sat()) continue;
        sum += cell.mark;
        if (cell.mark < subjectLines(book, columns[i]).pass - kEps) ++out.fails;
    }
    if (complete) out.total = sum;
    return out;
}

// Rounds the magnitude and puts the sign back, so halves move away from zero: -2.5 becomes -3.
// With two decimals, 2.675 scales to about 267.49999999999997; the allowance lifts it over the
// half and gives 2.68.
double roundHalfUp(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::fabs(value) * scale;
    // Relative, so that large sums keep the same allowance as single marks.
    const double rounded = std::floor(scaled + 0.5 + 1e-9 * std::max(1.0, scaled));
    return std::copysign(rounded / scale, value);
}

QString averageText(double value) {
    const double rounded = roundHalfUp(value, 2);
    // A value such as -0.001 rounds to negative zero, which would print as "-0.00"; it compares
    // equal to 0 and is replaced.
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 2);
}

QString roundingNote() {
    return QStringLiteral("平均分等按未经取整的数值以双精度计算，保留两位小数，四舍五入。");
}

QString linesNote(const ExamBook& book, const QStringList& columns) {
    const ExamSettings& s = book.settings;
    // Subjects with the same full marks and lines are named together.
    QStringList groups;
    QList<std::pair<double, Thresholds>> seen;
    QList<QStringList> names;
    for (const QString& c : columns) {
        // The key holds all four lines, so subjects differing just in 良好 or 低分 form separate
        // groups, though the sentence prints neither.
        const std::pair<double, Thresholds> key{s.fullMarksOf(c), subjectLines(book, c)};
        qsizetype at = seen.indexOf(key);
        if (at < 0) {
            at = seen.size();
            seen << key;
            names << QStringList();
        }
        names[at] << c;
    }
    for (int i = 0; i < seen.size(); ++i)
        groups << QStringLiteral("%1 满分 %2，及格 %3 分，优秀 %4 分")
                      .arg(names[i].join(QStringLiteral("、")), markText(seen[i].first), markText(seen[i].second.pass),
                           markText(seen[i].second.excellent));
    return QStringLiteral("及格、优秀线按%1，达到该线即计入：%2。").arg(source(book), groups.join(QStringLiteral("；")));
}

QString statusRuleNote(const ExamBook& book) {
    const ExamSettings& s = book.settings;
    // This wording must follow countCell and countedTotal. All three inserts switch on
    // voidedCountsAsSat: when it is off, 作弊 joins the statuses that cost a student the total.
    return QStringLiteral("缺考、缓考（及记作 -1 的成绩）不计为实考；免考不计入该科任何数字；%1；空白成绩不计入。"
                          "总分与名次：计入总分的科目中有缺考、缓考、免考%2者无总分、无名次，其余学生的总分为各科成绩之和%3。")
        .arg(s.voidedCountsAsSat ? QStringLiteral("作弊按%1计为实考，记 0 分").arg(source(book))
                                 : QStringLiteral("作弊按%1按缺考统计，不计为实考").arg(source(book)),
             s.voidedCountsAsSat ? QString() : QStringLiteral("、作弊"),
             s.voidedCountsAsSat ? QStringLiteral("（作弊记 0 分）") : QString());
}

}  // namespace velmora
