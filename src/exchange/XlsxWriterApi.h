#pragma once

#include <QString>
#include <xlsxwriter.h>

#include "core/LazyLibrary.h"

namespace velmora {

#define VELMORA_XLSXWRITER_FUNCTIONS(X)                                                               \
    X(workbook_new) X(workbook_new_opt) X(workbook_add_worksheet) X(workbook_add_format)              \
    X(workbook_close) X(worksheet_write_string) X(worksheet_write_number) X(worksheet_set_column)     \
    X(worksheet_freeze_panes) X(format_set_bold) X(format_set_border) X(format_set_bg_color)          \
    X(format_set_num_format) X(format_set_text_wrap) X(format_set_align) X(lxw_strerror)    \
    X(worksheet_set_column_opt) X(worksheet_data_validation_range) X(worksheet_protect) X(worksheet_hide)

// libxlsxwriter, loaded the first time a workbook is written (it brings minizip
// and OpenSSL along).
struct XlsxWriterApi {
    VELMORA_XLSXWRITER_FUNCTIONS(VELMORA_LIBRARY_MEMBER)
};

// The library; null, with *error naming it, when it cannot be loaded.
const XlsxWriterApi* xlsxWriter(QString* error = nullptr);
// The library for code that runs once xlsxWriter() has been found.
inline const XlsxWriterApi& lxw() { return *xlsxWriter(); }

}  // namespace velmora
