#include "exam/Overview.h"

#include <algorithm>

#include "gradebook/RecordSet.h"

namespace velmora {

namespace {

const QString kWhole = QStringLiteral("全体");

void count(SubjectFigures& f, const ExamBook& book, const ExamSettings& s, qint64 id, const QVariant& classic) {
    const auto status = book.statusAt(id, f.subject, classic);
    if (status == MarkStatus::Exempt) {
        ++f.exempt;
        return;
    }
    if (!status && classic.isNull()) {
        ++f.blank;
        return;
    }
    ++f.onRoll;
    if (status == MarkStatus::Voided) ++f.voided;
    const auto mark = countedMark(book, id, f.subject, classic);
    if (!mark) {
        ++f.absent;
        return;
    }
    const Thresholds t = s.marksFor(f.subject);
    const double m = *mark;
    f.highest = f.sat ? std::max(f.highest, m) : m;
    f.lowest = f.sat ? std::min(f.lowest, m) : m;
    ++f.sat;
    f.sum += m;
    // A tiny allowance so that 85 % of 120 (102, computed as 101.99999...) is met by 102.
    constexpr double eps = 1e-9;
    if (m >= t.excellent - eps) ++f.excellent;
    if (m >= t.good - eps) ++f.good;
    if (m >= t.pass - eps) ++f.pass;
    if (m < t.low - eps) ++f.low;
}

}  // namespace

std::optional<double> countedMark(const ExamBook& book, qint64 id, const QString& column, const QVariant& classic) {
    if (auto status = book.statusAt(id, column, classic)) {
        if (*status == MarkStatus::Voided && book.settings.voidedCountsAsSat) return 0.0;
        return std::nullopt;
    }
    auto mark = book.markAt(id, column, classic);
    if (mark && *mark == -1) return std::nullopt;  // the classic way of writing 缺考
    return mark;
}

QList<SubjectFigures> overviewFigures(const RecordSet& records, const ExamBook& book) {
    const int classField = records.fieldIndex(QStringLiteral("班级"));
    QStringList groups;
    for (int r = 0; r < records.recordCount(); ++r) {
        const QString g = classField < 0 ? QString() : records.textAt(r, classField);
        if (!groups.contains(g)) groups << g;
    }
    const bool whole = groups.size() > 1;
    QList<SubjectFigures> out;
    for (int field = 0; field < records.fieldCount(); ++field) {
        if (!isMarkColumn(records.field(field))) continue;
        const QString subject = records.fieldName(field);
        const int first = int(out.size());
        for (const QString& g : groups) {
            SubjectFigures f;
            f.subject = subject;
            f.group = g;
            f.fullMarks = book.settings.fullMarksOf(subject);
            out << f;
        }
        if (whole) {
            SubjectFigures f = out[first];
            f.group = kWhole;
            out << f;
        }
        for (int r = 0; r < records.recordCount(); ++r) {
            const qint64 id = records.valueAt(r, 0).toLongLong();
            const QVariant v = records.valueAt(r, field);
            const int g = int(groups.indexOf(classField < 0 ? QString() : records.textAt(r, classField)));
            count(out[first + g], book, book.settings, id, v);
            if (whole) count(out[first + int(groups.size())], book, book.settings, id, v);
        }
    }
    return out;
}

QHash<qint64, QChar> gradeLetters(const RecordSet& records, const ExamBook& book, int field) {
    const ExamSettings& s = book.settings;
    const QString column = records.fieldName(field);
    QList<std::pair<qint64, double>> marks;
    for (int r = 0; r < records.recordCount(); ++r) {
        const qint64 id = records.valueAt(r, 0).toLongLong();
        const QVariant v = records.valueAt(r, field);
        // A voided paper has no mark to grade, whichever way it counts for the rates.
        if (book.statusAt(id, column, v)) continue;
        if (auto m = countedMark(book, id, column, v)) marks.push_back({id, *m});
    }
    QHash<qint64, QChar> letters;
    if (s.gradeMode == GradeMode::None) return letters;
    const double full = s.fullMarksOf(column);
    QList<double> sorted;
    for (const auto& [id, m] : marks) sorted << m;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    const double n = double(marks.size());
    for (const auto& [id, m] : marks) {
        int letter = kLetterCount - 1;
        if (s.gradeMode == GradeMode::ByShare) {
            for (int i = 0; i < kLetterCount - 1; ++i) {
                if (m * 100 >= s.letterShares[i] * full - 1e-9) {
                    letter = i;
                    break;
                }
            }
        } else {
            const double above = double(std::upper_bound(sorted.begin(), sorted.end(), m, std::greater<>()) -
                                        sorted.begin()) -
                                 double(std::count(sorted.begin(), sorted.end(), m));
            double cumulative = 0;
            for (int i = 0; i < kLetterCount - 1; ++i) {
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
