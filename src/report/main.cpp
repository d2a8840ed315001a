// velmora-report: the statistics reports without windows, for a year-group
// leader with forty class books.
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "report/ReportProgram.h"

using namespace velmora;

namespace {

// Slips, charts, PDFs and workbooks are written by velmora-report-full, which
// carries the widget and spreadsheet libraries; the text reports start without
// loading them. It lies beside this program in a build, and in libexec/velmora
// once installed.
[[noreturn]] void handToFullProgram(char** argv) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    int lastErrno = ENOENT;
    for (const fs::path& candidate : {here / "velmora-report-full",
                                      here.parent_path() / "libexec" / "velmora" / "velmora-report-full"}) {
        execv(candidate.c_str(), argv);
        lastErrno = errno;
    }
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
