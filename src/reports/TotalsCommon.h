#pragma once

#include "stats/ReportTable.h"

#include <QList>
#include <QString>
#include <array>

namespace velmora {

// One report column being built before it is put into the table.
using ReportColumn = std::array<QString, ReportTable::kRows>;

// The single-subject rows 3 to 24 of chosen columns added up the way 合计 and 小计
// read them: counts summed (cells ending in "%" skipped), row 10 the highest, row 11
// the lowest. Every step is held in single precision.
struct SingleSums {
    std::array<float, ReportTable::kRows> row{};
    float highest = 0;
    float lowest = 0;
};

SingleSums sumSingleRows(const ReportTable& table, const QList<int>& columns, float lowestStart);
// Rows 3 to 12 and 14 to 24 of a 合计 or 小计 column; row 13 is the caller's.
void writeSingleRows(const SingleSums& sums, ReportColumn& column);

// The refusal when the table has no free column left for a 合计 column.
QString fullTableMessage();

QString withoutLeadingBlanks(const QString& text);
void putColumn(ReportTable& table, int index, const ReportColumn& column);

}  // namespace velmora
