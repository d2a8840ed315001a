// tabwell: writes the grade book named in the hand-over text to an Excel file.
// Given the text as its only argument (scripts, tests), it needs no screen and
// answers on standard error and in its exit status. For .xls it loads neither
// the widget nor the .xlsx libraries: started without arguments (by the grade
// book program: the text is on the clipboard, the answer goes into a message
// box) or asked for an .xlsx workbook, it hands over to tabwell-full.
#include <QString>
#include <cstdio>
#include <cstring>

#include "TabwellProgram.h"
#include "core/Companion.h"

int main(int argc, char** argv) {
    bool xlsx = false;
    for (int i = 1; i < argc; ++i) xlsx = xlsx || velmora::handOverWantsXlsx(QString::fromLocal8Bit(argv[i]));
    if (argc == 1 || xlsx) {
        const int lastErrno = velmora::execCompanion("tabwell-full", argv);
        std::fprintf(stderr, "tabwell：找不到程序 tabwell-full（%s），无法%s。\n", std::strerror(lastErrno),
                     argc == 1 ? "从剪贴板导出" : "导出为 .xlsx");
        return 1;
    }
    return velmora::runTabwellArguments(argc, argv, nullptr);
}
