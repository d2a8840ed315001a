#pragma once

#include <functional>

#include "reports/HeadlessReport.h"

namespace velmora {

using DrawOutputs = std::function<bool(const HeadlessOptions&, const HeadlessResult&, QString*)>;

// velmora-report's whole run after the application object exists: the command
// line, the report, and what it writes. drawOutputs and writeXlsx are empty in
// the lean program, which never sees --slips, --chart, --pdf or --xlsx.
int runReportProgram(const DrawOutputs& drawOutputs, TablesXlsxWriter writeXlsx);

}  // namespace velmora
