// Reads each spreadsheet named on the command line as the import would, in a
// process held to what a teacher's machine may spare for it: 512 MB of address
// space (of resident memory under AddressSanitizer, which reserves terabytes of
// address space before main), and a minute of processor time so that a hang ends.
// Prints one line per file: OK, or REFUSED and the reason.
#include <cstdio>
#include <sys/resource.h>

#include "import/SheetReader.h"

int main(int argc, char** argv)
{
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit space{512UL << 20, 512UL << 20};
    if (setrlimit(RLIMIT_AS, &space) != 0) return 3;
#endif
    const rlimit cpu{60, 60};
    setrlimit(RLIMIT_CPU, &cpu);
    for (int i = 1; i < argc; ++i) {
        velmora::import::Workbook book;
        QString error;
        const bool ok = velmora::import::readWorkbook(QString::fromLocal8Bit(argv[i]), &book, &error);
        const QByteArray line = ok ? QByteArray("OK\n")
                                   : "REFUSED\t" + error.simplified().toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    return 0;
}
