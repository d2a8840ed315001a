#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

class RecordSet;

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
};

// 平均 := the mean of the present regular marks of every student, in the
// current order, in one transaction. A student without any keeps the old value.
PassResult computeRegularAverages(RecordSet& records);

// 总平 := the weighted overall mark of every student who has the marks it needs;
// the others are listed in lacking and keep the old value.
PassResult computeOverallMarks(RecordSet& records, const OverallWeights& weights);

}  // namespace velmora
