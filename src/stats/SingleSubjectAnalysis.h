#pragma once

#include <QDate>

#include "stats/Analysis.h"

namespace velmora {

class RecordSet;
struct ReportTable;
struct StatsSettings;

// The report row a mark is counted in (14 for 130 to 150 down to 24 for 0 up to
// 30), or -1 for a mark in no band (above 150, below 0, or between two bands).
int singleBandRow(double mark);

inline const QString kNotAMarkColumnMessage = QStringLiteral("请选定是成绩的列进行统计");

// Analyses the column at selectedColumnIndex of the open book into column target
// of the report table (chosen before with chooseTargetColumn). Every record of
// the current order is read; on success the record set is left on its first
// record and reportColumns counts the new column.
AnalysisResult singleSubjectAnalysis(RecordSet& rs, const StatsSettings& settings,
                                     int selectedColumnIndex, QDate today, ReportTable& table,
                                     int target);

}  // namespace velmora
