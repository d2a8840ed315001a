/*
 * Turns rows of text held in memory into spreadsheet and raw files on disk for the import tests.
 * One cell walker decides which cells are empty, numeric or text, and both the .xlsx and the .xls
 * writer pass it a callback, so the two formats agree on that choice. Errors are raised as fatal
 * gtest assertions, which leave the helper but not the test that called it.
 */
#include "ImportFixtures.h"

#include <QFile>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "exchange/XlsFile.h"
#include "exchange/XlsWorkbook.h"

namespace velmora::test {
namespace {

// Each non-empty cell, with its number when it reads as one.
template <typename Write>
void forEachCell(const FixtureSheet& sheet, Write write)
{
    for (int r = 0; r < sheet.rows.size(); ++r) {
        for (int c = 0; c < sheet.rows[r].size(); ++c) {
            const QString& text = sheet.rows[r][c];
            if (text.isEmpty()) continue;
            bool number = false;
            // "80.5" becomes a number and "007" becomes 7 without its zeros, while "13(1)" or "-"
            // does not parse and stays text.
            const double value = text.toDouble(&number);
            write(r, c, text, number, value);
        }
    }
}

}  // namespace

void writeXlsx(const QString& path, const QList<FixtureSheet>& sheets)
{
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    ASSERT_NE(workbook, nullptr);
    for (const FixtureSheet& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(workbook, sheet.name.toUtf8().constData());
        ASSERT_NE(ws, nullptr) << sheet.name.toStdString();
        forEachCell(sheet, [ws](int r, int c, const QString& text, bool number, double value) {
            if (number) worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), value, nullptr);
            else worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), nullptr);
        });
        // Merging comes after the cells because it writes the top-left cell again, as text even if
        // it reads as a number, and blanks the rest of the range.
        for (const auto& m : sheet.merges) {
            const QString text = sheet.rows[m[0]][m[1]];
            worksheet_merge_range(ws, lxw_row_t(m[0]), lxw_col_t(m[1]), lxw_row_t(m[2]), lxw_col_t(m[3]),
                                  text.toUtf8().constData(), nullptr);
        }
    }
    // The .xlsx is put together and written here, and the workbook and its sheets are freed.
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

void writeXls(const QString& path, const FixtureSheet& sheet)
{
    XlsWorkbook workbook(sheet.name);
    forEachCell(sheet, [&workbook](int r, int c, const QString& text, bool number, double value) {
        if (number) workbook.addNumber(r, c, value);
        else workbook.addText(r, c, text);
    });
    QString error;
    ASSERT_TRUE(writeXlsFile(path, workbook.workbookStream(), &error)) << error.toStdString();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QList<QStringList> rowsOf(std::initializer_list<const char16_t*> lines)
{
    QList<QStringList> rows;
    // Empty parts are kept, so "a||b" gives three cells and later columns stay in place.
    for (const char16_t* line : lines) rows.append(QString::fromUtf16(line).split(QLatin1Char('|')));
    return rows;
}

}  // namespace velmora::test
