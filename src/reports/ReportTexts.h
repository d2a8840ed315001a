#pragma once

#include <QString>

namespace velmora {

struct ReportTable;
struct StatsSettings;

// The texts the report windows show after their toolbar commands, in one place so
// that the windows and velmora-report cannot drift apart.

// After 合计: single-subject totals are laid out like the analyses with the title
// 18 blanks in and 18 after; class totals as the class report in the statistics
// report window, and in the group subtotal window as its own narrower text.
QString totalsReportText(const ReportTable& table, const StatsSettings& settings, bool singleSubject,
                         bool subtotalWindow);
// After the group subtotals.
QString subtotalReportText(const ReportTable& table, const StatsSettings& settings);

}  // namespace velmora
