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
// The refusals a ranking gives before it reads a mark (settings made for another
// book, no subjects ticked, a read-only book); empty when it may run.
StatsMessage rankingPrecheck(const RecordSet& rs, const StatsSettings& settings);

// Keeps 总分, 不及科目 and 名次 current after marks changed, with the settings the
// last ranking ran with: the same sums and ranks, but in place, without sorting or
// re-sorting, writing only the cells whose value changes (in one transaction).
// False with *error when the book no longer has those subjects or cannot be written.
bool refreshTotalsAndRanks(RecordSet& rs, const StatsSettings& settings, QString* error);
// Those settings as stored in the book, and read back (false for an unreadable text).
QString rankSettingsText(const StatsSettings& settings);
bool readRankSettings(const QString& text, StatsSettings* settings);

}  // namespace velmora
