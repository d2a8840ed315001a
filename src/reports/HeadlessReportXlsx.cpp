// Apart from the rest of the headless reports, so that a program that never
// writes the analyses' workbook starts without the spreadsheet library.
#include "exchange/TablesXlsx.h"
#include "reports/HeadlessReport.h"

namespace velmora {

HeadlessResult runHeadlessReport(const HeadlessOptions& options) {
    return runHeadlessReport(options, writeTablesXlsx);
}

}  // namespace velmora
