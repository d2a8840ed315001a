/*
 * Computes the figures of each compared subject per class and for the whole year, and the letter
 * grades of one column. Both scan the table once and judge cells by the shared counting rules, but
 * a cell with a status gets no letter, even where the figures count it as a 0. Figures grow in
 * place as rows pass, while letters are assigned after the scan, because a rank depends on the
 * other marks.
 */
#include "exam/Overview.h"

#include <algorithm>

#include "gradebook/BookTable.h"
#include "gradebook/RecordSet.h"

namespace velmora {

namespace {

const QString kWhole = QStringLiteral("全体");

// Adds one cell to a subject's figures. Exempt and blank cells leave before onRoll is raised, so
// onRoll stays equal to sat plus absent. The voided count overlaps one of those two, depending on
// the settings.
void count(SubjectFigures& f, const ExamBook& book, qint64 id, const QVariant& classic) {
    using Kind = CountedCell::Kind;
    const CountedCell cell = countCell(book, id, f.subject, classic);
    if (cell.kind == Kind::Exempt) {
        ++f.exempt;
        return;
    }
    if (cell.kind == Kind::Blank) {
        ++f.blank;
        return;
    }
    ++f.onRoll;
    if (cell.voided) ++f.voided;
    if (!cell.sat()) {
        ++f.absent;
        return;
    }
    const Thresholds t = subjectLines(book, f.subject);
    const double m = cell.mark;
    // Here sat is still the count before this mark, so 0 means the first one, which sets both
    // extremes outright. Raising sat earlier would compare the first mark with the fields'
    // starting values.
    f.highest = f.sat ? std::max(f.highest, m) : m;
    f.lowest = f.sat ? std::min(f.lowest, m) : m;
    ++f.sat;
    f.sum += m;
    // A tiny allowance so that 85 % of 120 (102, computed as 101.99999...) is met by 102.
    constexpr double eps = 1e-9;
    // The upper three counts are nested, not exclusive: with lines at 85, 75 and 60, a 90 raises
    // all three and a 70 only pass.
    if (m >= t.excellent - eps) ++f.excellent;
    if (m >= t.good - eps) ++f.good;
    if (m >= t.pass - eps) ++f.pass;
    if (m < t.low - eps) ++f.low;
}

}  // namespace

QList<SubjectFigures> overviewFigures(const RecordSet& records, const ExamBook& book) {
    if (!records.isBound()) return {};
    const int classField = records.fieldIndex(QStringLiteral("班级"));
    QList<int> marks;
    for (int field = 0; field < records.fieldCount(); ++field)
        if (isComparedColumn(records.layout().fields, field)) marks << field;
    // One pass over the columns used: the groups in the order they first appear,
    // each with its figures per subject, and the whole year's beside them.
    QStringList groups;
    QList<QList<SubjectFigures>> byGroup;  // [group][subject]
    QList<SubjectFigures> whole;
    // Gives a group one entry per subject in the order of marks, so index i means the same subject
    // in marks, whole and each list of byGroup.
    auto fresh = [&](const QString& group) {
        QList<SubjectFigures> figures;
        for (int field : marks) {
            SubjectFigures f;
            f.subject = records.fieldName(field);
            f.group = group;
            f.fullMarks = book.settings.fullMarksOf(f.subject);
            figures << f;
        }
        return figures;
    };
    whole = fresh(kWhole);
    // Column 0 is the row's id, the key under which the book holds statuses and exact marks.
    QList<int> read{0};
    if (classField >= 0) read << classField;
    read << marks;
    records.table().scan(
        read,
        [&](const BookTable::Row& row) {
            // Without a class column all rows fall into a single group with an empty name.
            const QString g = classField < 0 ? QString() : row.text(classField);
            qsizetype at = groups.indexOf(g);
            if (at < 0) {
                at = groups.size();
                groups << g;
                byGroup << fresh(g);
            }
            const qint64 id = row.integer(0);
            for (int i = 0; i < marks.size(); ++i) {
                const QVariant v = row.value(marks[i]);
                count(byGroup[at][i], book, id, v);
                count(whole[i], book, id, v);
            }
            return true;
        },
        nullptr);
    QList<SubjectFigures> out;
    for (int i = 0; i < marks.size(); ++i) {
        for (const QList<SubjectFigures>& figures : byGroup) out << figures[i];
        // With a single group the year's figures would only repeat it. A table without rows has no
        // groups and returns an empty list.
        if (groups.size() > 1) out << whole[i];
    }
    return out;
}

QHash<qint64, QChar> gradeLetters(const RecordSet& records, const ExamBook& book, int field) {
    return records.isBound() ? gradeLetters(records.table(), book, field) : QHash<qint64, QChar>();
}

// Ranks run over all rows of the table, not per class. The field must be a valid index, since it
// is used unchecked.
QHash<qint64, QChar> gradeLetters(const BookTable& table, const ExamBook& book, int field) {
    const ExamSettings& s = book.settings;
    const QString column = table.layout().fields[field].name;
    QList<std::pair<qint64, double>> marks;
    table.scan(
        {0, field},
        [&](const BookTable::Row& row) {
            const qint64 id = row.integer(0);
            const QVariant v = row.value(field);
            // A voided paper has no mark to grade, whichever way it counts for the rates.
            if (!book.statusAt(id, column, v))
                if (auto m = countedMark(book, id, column, v)) marks.push_back({id, *m});
            return true;
        },
        nullptr);
    QHash<qint64, QChar> letters;
    if (s.gradeMode == GradeMode::None) return letters;
    const double full = s.fullMarksOf(column);
    QList<double> sorted;
    for (const auto& [id, m] : marks) sorted << m;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    const double n = double(marks.size());
    for (const auto& [id, m] : marks) {
        // Starts at the last letter, which stays when no limit below is met. The loops read the
        // first four entries of the share lists, so these must hold at least that many.
        int letter = kLetterCount - 1;
        if (s.gradeMode == GradeMode::ByShare) {
            for (int i = 0; i < kLetterCount - 1; ++i) {
                // Shares are tried from the highest, and the first one met wins. For 84 of 120,
                // 8400 misses 10800 and 9600 but meets 70 * 120 = 8400, which gives C.
                if (m * 100 >= s.letterShares[i] * full - 1e-9) {
                    letter = i;
                    break;
                }
            }
        } else {
            // Counts the marks strictly higher, so equal marks share a place. In 95, 90, 90, 80
            // the bound for 90 is 3; less its two occurrences, one mark is above.
            const double above = double(std::upper_bound(sorted.begin(), sorted.end(), m, std::greater<>()) -
                                        sorted.begin()) -
                                 double(std::count(sorted.begin(), sorted.end(), m));
            double cumulative = 0;
            for (int i = 0; i < kLetterCount - 1; ++i) {
                // The running sum is rounded, not each share, so rounding errors don't pile up.
                // With 10 marks and shares 15 and 35, the limits are 2 and 5: A goes to those with
                // 0 or 1 above, B to 2 through 4. A tie across a limit gets the better letter as a
                // whole.
                cumulative += s.rankShares[i];
                // As schools count places: the share of the group, rounded to whole students.
                if (above < std::floor(cumulative * n / 100 + 0.5 + 1e-9)) {
                    letter = i;
                    break;
                }
            }
        }
        letters.insert(id, letterAt(letter));
    }
    return letters;
}

}  // namespace velmora
