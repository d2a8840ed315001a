#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

class RecordSet;
struct ExamBook;

// The percentages of the overall mark as the teacher typed them.
struct OverallWeights {
    double regular = 0;  // p1: the regular average
    double midTerm = 0;  // p2
    double final = 0;    // p3
};

// Reads the three answers (the leading number of each; no number reads as 0).
OverallWeights readWeights(const QString& regular, const QString& midTerm, const QString& final);
// Whether (p1 + p2) + p3, added in double precision, is exactly 100.
bool weightsAddUp(const OverallWeights& weights);

struct PassResult {
    bool completed = false;  // false when a refused write ended the pass
    int written = 0;
    QStringList lacking;  // names of the students without a needed mark, in order
    QString error;
    // In a book with 考试设置: each student the statuses concerned, with what was
    // done ("甲（期中缺考）"), by what happened.
    QStringList leftEmpty;  // no value computed
    QStringList scaled;     // 免考: the other weights carried the mark
    QStringList zeroed;     // 缺考 counted as 0
    QStringList leftOut;    // a regular mark not counted (缺考 left out, 免考)
};

// How a book with 考试设置 counts statuses in 平均 and 总平 (a classic book keeps
// the classic rule: an empty mark or -1 is absent and the student has no 总平).
// 免考 always leaves the part out, the other weights scaled up; 作弊 counts as
// the book's 考试设置 says (sat with 0, or as 缺考).
struct StatusRule {
    bool absentAsZero = false;  // 缺考 and 缓考: 0, or the value is left empty
};
// The rule as the dialog and the summary state it.
QString averagesRuleText(const ExamBook& book, const StatusRule& rule, bool overall);
// The one message naming the students the statuses concerned; empty when none.
QString averagesSummary(const PassResult& result, bool overall);

// 平均 := the mean of the present regular marks of every student, in the
// current order, in one transaction. A student without any keeps the old value.
// With a book governed by 考试设置 (exam set, hasSettings): marks as recorded
// (halves included), statuses by the rule, the result rounded half up.
PassResult computeRegularAverages(RecordSet& records, const ExamBook* exam = nullptr, StatusRule rule = {});

// 总平 := the weighted overall mark of every student who has the marks it needs;
// the others are listed in lacking and keep the old value.
// In a book with 考试设置, 总平 comes from the exact regular average (of the
// regular marks, or the stored 平均 where there are none), not the rounded one.
PassResult computeOverallMarks(RecordSet& records, const OverallWeights& weights, const ExamBook* exam = nullptr,
                               StatusRule rule = {});

}  // namespace velmora
