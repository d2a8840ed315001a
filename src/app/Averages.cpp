#include "app/Averages.h"

#include <QVariant>

#include "core/Numbers.h"
#include "gradebook/RecordSet.h"

namespace velmora {

namespace {

// Positions of the single-subject layout.
constexpr int kFirstRegular = 4;
constexpr int kAverage = 8;
constexpr int kMidTerm = 9;
constexpr int kFinal = 10;
constexpr int kOverall = 11;
constexpr int kName = 3;

// An empty mark and -1 both mean the student has no such mark.
bool present(const QVariant& mark) {
    return !mark.isNull() && mark.toLongLong() != -1;
}

bool singleSubjectLayout(const RecordSet& records, PassResult* result) {
    if (records.fieldCount() > kOverall) return true;
    result->error = QStringLiteral("不是单科成绩册");
    return false;
}

bool store(RecordSet& records, int row, int field, double value, PassResult* result) {
    int32_t whole = 0;
    if (!toInt32(value, &whole)) {
        result->error = QStringLiteral("结果超出整数范围");
        return false;
    }
    if (!records.setValueAt(row, field, QVariant(qlonglong(whole)), &result->error)) return false;
    ++result->written;
    return true;
}

double overallMark(const RecordSet& records, int row, const OverallWeights& w) {
    const double mid = double(records.valueAt(row, kMidTerm).toLongLong());
    const double fin = double(records.valueAt(row, kFinal).toLongLong());
    if (w.regular == 0) return (mid * w.midTerm) * 0.01 + (fin * w.final) * 0.01;
    const double avg = double(records.valueAt(row, kAverage).toLongLong());
    return ((avg * w.regular) * 0.01 + (mid * w.midTerm) * 0.01) + (fin * w.final) * 0.01;
}

// Runs one pass over every record in one transaction; the student a failure
// stopped at becomes current, otherwise the first.
template <typename Step>
PassResult pass(RecordSet& records, Step step) {
    PassResult result;
    if (!singleSubjectLayout(records, &result)) return result;
    int stoppedAt = -1;
    {
        RecordSet::Batch batch(records);
        for (int row = 0; row < records.recordCount() && stoppedAt < 0; ++row)
            if (!step(row, &result)) stoppedAt = row;
        if (!batch.commit(&result.error)) {
            stoppedAt = 0;
            result.written = 0;
        }
    }
    result.completed = stoppedAt < 0;
    if (result.completed)
        records.moveFirst();
    else
        records.moveTo(stoppedAt);
    return result;
}

}  // namespace

OverallWeights readWeights(const QString& regular, const QString& midTerm, const QString& final) {
    return {leadingNumber(regular), leadingNumber(midTerm), leadingNumber(final)};
}

bool weightsAddUp(const OverallWeights& w) {
    return (w.regular + w.midTerm) + w.final == 100.0;
}

PassResult computeRegularAverages(RecordSet& records) {
    return pass(records, [&records](int row, PassResult* result) {
        double sum = 0;
        int count = 0;
        for (int f = kFirstRegular; f < kFirstRegular + 4; ++f) {
            const QVariant mark = records.valueAt(row, f);
            if (!present(mark)) continue;
            sum += double(mark.toLongLong());
            ++count;
        }
        return count == 0 || store(records, row, kAverage, sum / count, result);
    });
}

PassResult computeOverallMarks(RecordSet& records, const OverallWeights& weights) {
    return pass(records, [&records, &weights](int row, PassResult* result) {
        const bool mid = present(records.valueAt(row, kMidTerm));
        const bool fin = present(records.valueAt(row, kFinal));
        const bool avg = weights.regular == 0 || present(records.valueAt(row, kAverage));
        if (!(avg && mid && fin)) {
            result->lacking << records.textAt(row, kName);
            return true;
        }
        return store(records, row, kOverall, overallMark(records, row, weights), result);
    });
}

}  // namespace velmora
