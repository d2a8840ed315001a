// The .xlsx export's floor: the grade table of a book written cell by cell into a
// sheet through libxlsxwriter in constant-memory mode, with nothing else (no checks,
// no statuses, no widths, no temporary file). xlsx_floor OUT.xlsx BOOK.vmb
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xlsx_floor OUT.xlsx BOOK.vmb\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM \"地址薄\" ORDER BY Au_ID", -1, &select, nullptr) != SQLITE_OK) return 1;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(argv[1], &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "地址薄");
    const int columns = sqlite3_column_count(select);
    for (int c = 0; c < columns; ++c) worksheet_write_string(sheet, 0, lxw_col_t(c), sqlite3_column_name(select, c), nullptr);
    lxw_row_t row = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        ++row;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(select, c)) {
                case SQLITE_NULL:
                    break;
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    worksheet_write_number(sheet, row, lxw_col_t(c), sqlite3_column_double(select, c), nullptr);
                    break;
                default:
                    worksheet_write_string(sheet, row, lxw_col_t(c),
                                           reinterpret_cast<const char*>(sqlite3_column_text(select, c)), nullptr);
            }
        }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}
