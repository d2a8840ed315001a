// velmora-report: the statistics reports without windows, for a year-group
// leader with forty class books.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "core/Companion.h"
#include "report/ReportProgram.h"

using namespace velmora;

namespace {

// Slips, charts, PDFs and workbooks are written by velmora-report-full, which
// carries the widget and spreadsheet libraries; the text reports start without
// loading them. It lies beside this program in a build, and in libexec/velmora
// once installed.
[[noreturn]] void handToFullProgram(char** argv) {
    const int lastErrno = execCompanion("velmora-report-full", argv);
    std::fprintf(stderr,
                 "velmora-report：找不到程序 velmora-report-full（%s），无法输出 --slips、--chart、--pdf 或 --xlsx。\n",
                 std::strerror(lastErrno));
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (needsFullReportProgram(argc, argv)) handToFullProgram(argv);
    QCoreApplication app(argc, argv);
    return runReportProgram({}, nullptr);
}
