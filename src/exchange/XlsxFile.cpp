/*
 * Produces .xlsx files through libxlsxwriter. writeXlsxWorkbook claims a temporary name, lets a
 * callback fill the workbook, closes it and only then moves the file to its final path.
 * writeXlsxFile supplies such a callback for a grade book: its sink receives the cells one by one,
 * writes them to the sheet and keeps the widest text of each column, from which the column widths
 * are set at the end.
 */
#include "exchange/XlsxFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "core/Files.h"
#include "exam/ExamBook.h"
#include "exchange/SheetCells.h"
#include <xlsxwriter.h>
#include "gradebook/BookTable.h"
#include "gradebook/Book.h"
#include "stats/TextForms.h"

namespace velmora {
namespace {

// Spreadsheet column width in characters for UTF-8 text as the book holds it:
// wide (CJK) characters take two, as displayWidth counts them.
int displayWidth(QUtf8StringView text)
{
    int width = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const unsigned char b = s[i];
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte
        bool wide = b >= 0xF0;
        // The code point's upper bits, from the first two bytes, are enough to compare with
        // U+1100. For 中 (E4 B8 AD) they give 0x138 against 0x44, so it counts as two.
        if (b >= 0xE0 && b < 0xF0 && i + 1 < text.size())
            wide = ((b & 0x0F) << 6 | (s[i + 1] & 0x3F)) >= (0x1100 >> 6);
        width += wide ? 2 : 1;
    }
    return width;
}

}  // namespace

// Both error and the string handed to fill are written without a null check, so error must point
// to a string.
bool writeXlsxWorkbook(const QString& path, bool replace, const std::function<bool(lxw_workbook*, QString*)>& fill,
                       QString* error, bool streamRows)
{
    const QString native = QDir::toNativeSeparators(path);
    QString why;
    NewFile file(path);
    if (!file.open(&why)) {
        *error = QStringLiteral("无法写入 %1：%2").arg(native, why);
        return false;
    }
    // Only the name is needed from here on: libxlsxwriter opens the temporary path itself.
    file.close();
    const QString temp = file.tempPath();
    // Streamed rows go to the file as they are written, so a year group needs no
    // more memory than a class; they must then come in order.
    lxw_workbook_options options{};
    options.constant_memory = streamRows ? LXW_TRUE : LXW_FALSE;
    const QByteArray folder = QFile::encodeName(QFileInfo(temp).absolutePath());
    // tmpdir merely points into folder, which therefore has to be a named variable that outlives
    // the call below. The library's own temporary files then land beside the target.
    options.tmpdir = const_cast<char*>(folder.constData());
    lxw_workbook* workbook = workbook_new_opt(QFile::encodeName(temp).constData(), &options);
    if (!workbook || !fill(workbook, &why)) {
        // Closing is also what frees the workbook, so it is needed after a failed fill too; its
        // result doesn't matter because the file is never placed.
        if (workbook) workbook_close(workbook);
        *error = QStringLiteral("无法写入 %1。%2").arg(native, why);
        return false;
    }
    // The package is assembled during this call, so an error here means the file is incomplete and
    // place() is not tried.
    const lxw_error written = workbook_close(workbook);
    bool exists = false;
    // Placing never replaces a file that appeared meanwhile, unless asked to.
    if (written != LXW_NO_ERROR || !file.place(replace, &why, &exists)) {
        *error = written != LXW_NO_ERROR
                     ? QStringLiteral("无法写入 %1：%2").arg(native, QString::fromUtf8(lxw_strerror(written)))
                 : exists ? QStringLiteral("文件 %1 已经存在，不会覆盖它。请另选文件名。").arg(native)
                          : QStringLiteral("无法写入 %1：%2").arg(native, why);
        return false;
    }
    return true;
}

bool writeXlsxFile(const QString& path, const Book& book, const QString& sheetName, QString* error)
{
    // The same cells as the .xls: status words, exact halves, letters, no hidden 名次.
    ExamBook exam;
    if (!ExamBook::load(book.db(), &exam, error)) return false;
    const QList<SheetColumn> columns = sheetColumns(book.layout(), exam);
    // Rows are streamed, so writeSheetCells has to deliver them from the top down.
    return writeXlsxWorkbook(path, false, [&](lxw_workbook* workbook, QString* why) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.toUtf8().constData());
        if (!sheet) return false;
        struct Sink : SheetCellSink {
            lxw_worksheet* sheet;
            lxw_format* bold;
            QList<int> widths;
            void header(int column, const QString& name) override {
                worksheet_write_string(sheet, 0, lxw_col_t(column), name.toUtf8().constData(), bold);
                widths[column] = qMax(widths[column], velmora::displayWidth(name));
            }
            void number(int row, int column, double value) override {
                worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr);
                // This text only measures the width; the cell keeps the full value. With %g, 85.50
                // becomes "85.5", four characters.
                char digits[32];
                const int n = std::snprintf(digits, sizeof digits, "%g", value);
                widths[column] = qMax(widths[column], n);
            }
            // Straight from the book's UTF-8 into the sheet.
            void text(int row, int column, QUtf8StringView text) override {
                worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), text.data(), nullptr);
                widths[column] = qMax(widths[column], displayWidth(text));
            }
            void word(int row, int column, const QString& text) override {
                worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), nullptr);
                widths[column] = qMax(widths[column], velmora::displayWidth(text));
            }
        } sink;
        sink.sheet = sheet;
        // The format belongs to the workbook and is freed when that closes.
        sink.bold = workbook_add_format(workbook);
        format_set_bold(sink.bold);
        // One width for each column, starting at 4 so that narrow columns stay readable; the sink
        // indexes this list by column without extending it.
        sink.widths = QList<int>(columns.size(), 4);
        QString readError;
        // A read error makes the callback return false, so a partly written sheet never reaches
        // path.
        if (!writeSheetCells(book.table(), exam, columns, sink, &readError)) {
            *why = QStringLiteral("无法读取成绩册：%1").arg(readError);
            return false;
        }
        // Widths are known only after the last row. Setting them this late works even with
        // streamed rows, because column settings are written when the workbook closes. A longest
        // text of 姓名 gives 4 + 2 = 6.
        for (int c = 0; c < sink.widths.size(); ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), sink.widths[c] + 2, nullptr);
        worksheet_freeze_panes(sheet, 1, 0);
        return true;
    }, error, true);
}

}  // namespace velmora
