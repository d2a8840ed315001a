#pragma once

#include <QDate>

#include "stats/Analysis.h"

namespace velmora {

class RecordSet;
struct ReportTable;
struct StatsSettings;
struct ExamBook;

// The report row a mark is counted in (14 for 130 to 150 down to 24 for 0 up to
// 30), or -1 for a mark in no band (above 150, below 0, or between two bands).
int singleBandRow(double mark);

inline const QString kMixedReportMessage =
    QStringLiteral("单科成绩和各科成绩不能统计在一起！这一页上是各科统计分析的结果，没有改动。"
                   "要做单科统计分析，请再统计一次，并回答“否”开始新的一页。");
inline const QString kNotAMarkColumnMessage = QStringLiteral("请选定是成绩的列进行统计");

// Analyses the column at selectedColumnIndex of the open book into column target
// of the report table (chosen before with chooseTargetColumn). Every record of
// the current order is read; on success the record set is left on its first
// record and reportColumns counts the new column.
// In a book with 考试设置 (exam given) the subject's lines and the status rule
// count instead of the 统计设置 marks, and the report names them.
AnalysisResult singleSubjectAnalysis(RecordSet& rs, const StatsSettings& settings,
                                     int selectedColumnIndex, QDate today, ReportTable& table,
                                     int target, const ExamBook* exam = nullptr);

}  // namespace velmora
