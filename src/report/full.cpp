// velmora-report-full: velmora-report for the command lines that ask for slips,
// charts, a PDF or an .xlsx workbook. Drawing needs a (screenless) QApplication.
#include <QApplication>

#include "exchange/TablesXlsx.h"
#include "report/HeadlessOutputs.h"
#include "report/ReportProgram.h"

using namespace velmora;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runReportProgram(writeHeadlessOutputs, writeTablesXlsx);
}
