/*
 * Chooses the text layout that fits a finished report table and leaves the formatting to the
 * layout functions, keeping no state of its own.
 */
#include "reports/ReportTexts.h"

#include "reports/Totals.h"
#include "stats/TextForms.h"

namespace velmora {

QString totalsReportText(const ReportTable& table, const StatsSettings& settings, bool singleSubject,
                         bool subtotalWindow) {
    // The subtotal window makes no difference here; single-subject totals have one layout.
    if (singleSubject) return singleReportText(table, settings, singleRowLabels(), 18, 18);
    return subtotalWindow ? classTotalsSubtotalText(table, settings) : classReportText(table, settings);
}

QString subtotalReportText(const ReportTable& table, const StatsSettings& settings) {
    return singleReportText(table, settings, singleRowLabels(), 18, 18);
}

}  // namespace velmora
