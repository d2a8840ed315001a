#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "exam/ExamBook.h"

namespace velmora {

// The one place a book with 考试设置 decides what a cell counts for in every
// figure, total and rank, and where each subject's lines are. A book without
// 考试设置 keeps the classic rules (the 统计设置 marks, an empty cell left out),
// so the classic reports call these only when `governs` says so.
inline bool governs(const ExamBook* book) { return book && book->hasSettings; }

// A subject's 优秀/良好/及格/低分 lines in marks.
inline Thresholds subjectLines(const ExamBook& book, const QString& column) { return book.settings.marksFor(column); }

// What one cell is for the figures.
struct CountedCell {
    enum class Kind {
        Mark,    // sat: a mark (a 作弊 counted as sat is 0)
        NotSat,  // 缺考, 缓考, the classic -1, a 作弊 counted as 缺考
        Exempt,  // 免考: outside every figure of the subject
        Blank,   // nothing entered: outside every figure, as in the classic analyses
    };
    Kind kind = Kind::Blank;
    double mark = 0;
    bool voided = false;  // the cell holds 作弊

    bool sat() const { return kind == Kind::Mark; }
};
CountedCell countCell(const ExamBook& book, qint64 id, const QString& column, const QVariant& classic);

// The mark of a student in a column as the figures count it: a 作弊 counted as
// sat is 0; none when the student did not sit (or the cell is empty).
std::optional<double> countedMark(const ExamBook& book, qint64 id, const QString& column, const QVariant& classic);

// A student's total over the given subjects: none when one of them was not sat
// (缺考, 缓考, 免考, or 作弊 counted as 缺考), so such a student has no total and no
// rank anywhere; an empty cell adds nothing, as the classic total has it.
struct CountedTotal {
    std::optional<double> total;
    int fails = 0;  // subjects sat below their 及格 line
};
CountedTotal countedTotal(const ExamBook& book, qint64 id, const QStringList& columns, const QVariantList& classic);

// 四舍五入 to the given decimals, from the exact value: how a book with 考试设置
// rounds every computed mark and average (the classic forms round a stored mark
// half to even and cut an average to its width). A value a hair below a half
// because of binary fractions (72.49999999 for 72.5) counts as the half.
double roundHalfUp(double value, int decimals = 0);
// An average as every window and the slips of such a book show it: two decimals,
// rounded as above (85.33, 101.98, 90.00).
QString averageText(double value);
// The sentence the reports of such a book state about it.
QString roundingNote();

// The sentences every report states: where its lines come from and what they are
// for the subjects it shows, and how the statuses count.
QString linesNote(const ExamBook& book, const QStringList& columns);
QString statusRuleNote(const ExamBook& book);

}  // namespace velmora
