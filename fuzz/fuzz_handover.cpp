// The hand-over text the companion program reads from the clipboard, and the
// spreadsheet name made from the save dialog's answer.
#include <cstdlib>

#include "FuzzText.h"
#include "exchange/HandOver.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString t = fuzz::text(data, size);
    if (!spreadsheetFileName(t).endsWith(QStringLiteral(".xls"))) std::abort();
    HandOver first;
    QString error;
    if (!parseHandOver(t, &first, &error)) {
        if (error.isEmpty()) std::abort();  // a refusal always says why
        return 0;
    }
    // What was read, written out again the way the grade book program writes
    // it, reads back the same.
    const QString source = first.sortColumn.isEmpty()
                               ? kGradeTable
                               : RecordSet::sortedSourceText(first.sortColumn, first.descending);
    HandOver again;
    if (!parseHandOver(handOverText(first.target, first.book, source), &again, &error)) std::abort();
    if (again.target != first.target || again.book != first.book ||
        again.sortColumn != first.sortColumn || again.descending != first.descending)
        std::abort();
    return 0;
}
