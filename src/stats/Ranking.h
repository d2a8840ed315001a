#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "stats/Analysis.h"

namespace velmora {

class RecordSet;
struct StatsSettings;
struct ExamBook;

// The question asked (OK and Cancel, no icon) before totalling while the pass
// mark is not 60; Cancel ends the operation.
// Never in a book with 考试设置 (exam given), whose lines decide the failed subjects.
bool needsPassMarkQuestion(const StatsSettings& settings, const ExamBook* exam = nullptr);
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
    // In a book with 考试设置: the lines and the status rule the totals were made by.
    QStringList notes;

    bool done() const { return status == Status::Done; }
};

// Writes 总分 and 不及科目 over totalSubjects for every student, then sorts the
// record set by 总分 descending and writes the dense rank into 名次. The record
// set is left on its first record.
// In a book with 考试设置 (exam given) its rule decides: a student with a total
// subject not sat has no total and no rank, a 作弊 counts as the rule says, and
// 不及科目 counts the subjects below their own 及格 line.
RankResult totalAndRank(RecordSet& rs, const StatsSettings& settings, const ExamBook* exam = nullptr);
// What a ranking in a book with 考试设置 states: its lines and status rule.
QStringList rankingNotes(const RecordSet& rs, const StatsSettings& settings, const ExamBook& exam);
// The refusals a ranking gives before it reads a mark (settings made for another
// book, no subjects ticked, a read-only book); empty when it may run.
StatsMessage rankingPrecheck(const RecordSet& rs, const StatsSettings& settings);

// Keeps 总分, 不及科目 and 名次 current after marks changed, with the settings the
// last ranking ran with: the same sums and ranks, but in place, without sorting or
// re-sorting, writing only the cells whose value changes (in one transaction).
// False with *error when the book no longer has those subjects or cannot be written.
bool refreshTotalsAndRanks(RecordSet& rs, const StatsSettings& settings, QString* error,
                           const ExamBook* exam = nullptr);
// Those settings as stored in the book, and read back (false for an unreadable text).
QString rankSettingsText(const StatsSettings& settings);
bool readRankSettings(const QString& text, StatsSettings* settings);

}  // namespace velmora
