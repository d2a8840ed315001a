/*
 * Loads libxlsxwriter once, on the first call of xlsxWriter(), and keeps the outcome, success or
 * failure, in a function static for later calls.
 */
#include "exchange/XlsxWriterApi.h"

namespace velmora {

const XlsxWriterApi* xlsxWriter(QString* error) {
    static const std::optional<XlsxWriterApi> loaded =
        openLibrary<XlsxWriterApi>(VELMORA_XLSXWRITER_LIBRARY, [](XlsxWriterApi& api, LibrarySymbols& symbols) {
            VELMORA_XLSXWRITER_FUNCTIONS(VELMORA_LIBRARY_BIND)
        });
    if (!loaded && error) *error = missingLibraryText(VELMORA_XLSXWRITER_LIBRARY);
    return loaded ? &*loaded : nullptr;
}

}  // namespace velmora
