// The spreadsheet readers: whatever a teacher picks as an exam file (.xlsx, .xls,
// CSV in any encoding, a .zip of them) is read or refused with a reason.
#include <cstdlib>

#include "FuzzText.h"
#include "import/SheetReader.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::InputFile input(data, size);
    import::Workbook workbook;
    QString error;
    if (!import::readWorkbook(input.path(), &workbook, &error) && error.isEmpty()) std::abort();
    return 0;
}
