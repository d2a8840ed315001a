// The report layout over random cells: the texts of every window, 合计 and the
// group subtotals on whatever the report table holds.
#include <QDate>
#include <cstdlib>

#include "FuzzText.h"
#include "reports/HeadlessReport.h"
#include "reports/ReportTexts.h"
#include "reports/Totals.h"
#include "stats/ReportTable.h"
#include "stats/Settings.h"
#include "stats/TextForms.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const QDate today(2026, 9, 1);
    StatsSettings settings;
    settings.passScore = int16_t(data[0] % 101);
    settings.excellentScore = int16_t(data[1] / 2 % 101);
    const QStringList cells = fuzz::fields(data + 2, size - 2);
    ReportTable table;
    // Fields fill the cells column by column; a field starting with "@" skips
    // ahead to the cell it names, so sparse tables are cheap to write.
    int at = 0;
    for (const QString& field : cells) {
        if (field.startsWith(u'@')) {
            at = field.mid(1).toInt() % (ReportTable::kRows * ReportTable::kColumns);
            if (at < 0) at = 0;
            continue;
        }
        if (at >= ReportTable::kRows * ReportTable::kColumns) break;
        table.cell(at % ReportTable::kRows, at / ReportTable::kRows) = field;
        table.reportColumns = std::max(table.reportColumns, at / ReportTable::kRows + 1);
        ++at;
    }
    table.reportColumns = std::min<int>(table.reportColumns, ReportTable::kColumns);

    // One layout an input: laying a whole table out is slow enough that all of
    // them at once would leave few inputs a second for the rest.
    switch (data[1] % 5) {
        case 0: savedReportBytes(singleReportText(table, settings, singleRowLabels(), 18, 18)); break;
        case 1: savedReportBytes(classReportText(table, settings)); break;
        case 2: totalsReportText(table, settings, data[0] & 1, data[0] & 2); break;
        case 3: subtotalReportText(table, settings); break;
        case 4: classTotalsSubtotalText(table, settings); break;
    }
    for (int row = 0; row < ReportTable::kRows; ++row) bestEntryMark(table.cell(row, 0));
    mergeBestEntries(table, subtotalCandidateColumns(table), 30);

    ReportTable totalled = table;
    const TotalsResult t = totalReport(totalled, today, data[0] & 1);
    if (t.written && !t.message.isEmpty()) std::abort();
    if (!t.written && !t.message.isEmpty() && totalled.reportCells != table.reportCells) std::abort();

    // Groups named by the input's digits, as the subtotal dialog lists them.
    QStringList groups;
    for (const QString& c : cells.mid(0, 4)) groups << QStringLiteral("小计(") + c.left(5) + QStringLiteral(")");
    ReportTable grouped = table;
    const TotalsResult s = computeSubtotals(grouped, groups, today);
    if (!s.message.isEmpty() && grouped.reportCells != table.reportCells) std::abort();
    if (s.written && data[1] % 5 == 3) subtotalReportText(grouped, settings);
    return 0;
}
