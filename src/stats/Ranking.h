#pragma once

#include <QString>
#include <cstdint>

#include "stats/Analysis.h"

namespace velmora {

class RecordSet;
struct StatsSettings;

// The question asked (OK and Cancel, no icon) before totalling while the pass
// mark is not 60; Cancel ends the operation.
bool needsPassMarkQuestion(const StatsSettings& settings);
QString passMarkQuestionText(int16_t passScore);
inline const QString kPassMarkQuestionTitle = QStringLiteral("请注意");

struct RankResult {
    enum class Status {
        Done,     // totals, fails and ranks written; the book shows sorted by 总分 desc
        Refused,  // show message; nothing was written
        Failed,   // show message; the records done before the failure keep their values
    };
    Status status = Status::Refused;
    StatsMessage message;

    bool done() const { return status == Status::Done; }
};

// Writes 总分 and 不及科目 over totalSubjects for every student, then sorts the
// record set by 总分 descending and writes the dense rank into 名次. The record
// set is left on its first record.
RankResult totalAndRank(RecordSet& rs, const StatsSettings& settings);

}  // namespace velmora
