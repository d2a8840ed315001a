#pragma once

#include <QDate>

#include "stats/Analysis.h"

namespace velmora {

class RecordSet;
struct ReportTable;
struct StatsSettings;
struct ExamBook;

// The report row a total is counted in (14 for above 800 down to 28 for 100 to
// 149), or -1 for a total in no band (exactly 800, or below 100).
int classBandRow(double total);

// What must hold before the append question is asked: settings made for this
// book's subjects, with at least one subject chosen for passing. Returns the
// refusal to show, or nothing.
StatsMessage classAnalysisPrecheck(const RecordSet& rs, const StatsSettings& settings);

// Analyses the open all-subjects book into column target of the report table
// (chosen before with chooseTargetColumn), from the totals that total score and
// ranking wrote. On success the record set is left on its first record and
// reportColumns counts the new column. Nothing is written to the book.
// In a book with 考试设置 (exam given) each subject is judged by its own lines and
// the book's status rule, and the report names them.
AnalysisResult classAnalysis(RecordSet& rs, const StatsSettings& settings, QDate today,
                             ReportTable& table, int target, const ExamBook* exam = nullptr);

}  // namespace velmora
