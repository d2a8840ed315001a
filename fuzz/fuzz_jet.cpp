// The Jet reader: an old book from a teacher's disk, damaged or not, is read into
// a database or refused with a reason.
#include <cstdlib>

#include "FuzzText.h"
#include "gradebook/Sqlite.h"
#include "legacy/JetBook.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::InputFile input(data, size);
    QString error;
    if (!readJetDatabase(input.path(), &error) && error.isEmpty()) std::abort();
    return 0;
}
