#include "exchange/XlsxFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Files.h"
#include "exchange/XlsxWriterApi.h"
#include "gradebook/BookTable.h"
#include "gradebook/RecordSet.h"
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
        if (b >= 0xE0 && b < 0xF0 && i + 1 < text.size())
            wide = ((b & 0x0F) << 6 | (s[i + 1] & 0x3F)) >= (0x1100 >> 6);
        width += wide ? 2 : 1;
    }
    return width;
}

}  // namespace

bool writeXlsxWorkbook(const QString& path, bool replace, const std::function<bool(lxw_workbook*, QString*)>& fill,
                       QString* error, bool streamRows)
{
    const QString native = QDir::toNativeSeparators(path);
    QString why;
    if (!xlsxWriter(&why)) {
        *error = QStringLiteral("无法写入 %1：%2").arg(native, why);
        return false;
    }
    NewFile file(path);
    if (!file.open(&why)) {
        *error = QStringLiteral("无法写入 %1：%2").arg(native, why);
        return false;
    }
    file.close();
    const QString temp = file.tempPath();
    // Streamed rows go to the file as they are written, so a year group needs no
    // more memory than a class; they must then come in order.
    lxw_workbook_options options{};
    options.constant_memory = streamRows ? LXW_TRUE : LXW_FALSE;
    const QByteArray folder = QFile::encodeName(QFileInfo(temp).absolutePath());
    options.tmpdir = const_cast<char*>(folder.constData());
    lxw_workbook* workbook = lxw().workbook_new_opt(QFile::encodeName(temp).constData(), &options);
    if (!workbook || !fill(workbook, &why)) {
        if (workbook) lxw().workbook_close(workbook);
        *error = QStringLiteral("无法写入 %1。%2").arg(native, why);
        return false;
    }
    const lxw_error written = lxw().workbook_close(workbook);
    bool exists = false;
    // Placing never replaces a file that appeared meanwhile, unless asked to.
    if (written != LXW_NO_ERROR || !file.place(replace, &why, &exists)) {
        *error = written != LXW_NO_ERROR
                     ? QStringLiteral("无法写入 %1：%2").arg(native, QString::fromUtf8(lxw().lxw_strerror(written)))
                 : exists ? QStringLiteral("文件 %1 已经存在，不会覆盖它。请另选文件名。").arg(native)
                          : QStringLiteral("无法写入 %1：%2").arg(native, why);
        return false;
    }
    return true;
}

bool writeXlsxFile(const QString& path, const RecordSet& records, const QString& sheetName, QString* error)
{
    return writeXlsxWorkbook(path, false, [&](lxw_workbook* workbook, QString* why) {
        lxw_worksheet* sheet = lxw().workbook_add_worksheet(workbook, sheetName.toUtf8().constData());
        if (!sheet) return false;
        lxw_format* bold = lxw().workbook_add_format(workbook);
        lxw().format_set_bold(bold);
        QList<int> widths(records.fieldCount(), 4);
        for (int c = 0; c < records.fieldCount(); ++c) {
            lxw().worksheet_write_string(sheet, 0, lxw_col_t(c), records.fieldName(c).toUtf8().constData(), bold);
            widths[c] = qMax(widths[c], velmora::displayWidth(records.fieldName(c)));
        }
        // Straight from the book's UTF-8 into the sheet, row by row.
        QString readError;
        const bool read = !records.isBound() || records.table().scan(
            records.table().allFields(),
            [&](const BookTable::Row& row) {
                const auto r = lxw_row_t(row.ordinal() + 1);
                for (int c = 0; c < records.fieldCount(); ++c) {
                    if (row.isNull(c)) continue;
                    // The type is asked first: reading a number as text converts it.
                    const bool number = row.isNumber(c);
                    const QUtf8StringView text = row.utf8(c);
                    if (number)
                        lxw().worksheet_write_number(sheet, r, lxw_col_t(c), row.number(c), nullptr);
                    else if (!text.isEmpty())
                        lxw().worksheet_write_string(sheet, r, lxw_col_t(c), text.data(), nullptr);
                    widths[c] = qMax(widths[c], displayWidth(text));
                }
                return true;
            },
            &readError);
        if (!read) {
            *why = QStringLiteral("无法读取成绩册：%1").arg(readError);
            return false;
        }
        for (int c = 0; c < widths.size(); ++c) lxw().worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c] + 2, nullptr);
        lxw().worksheet_freeze_panes(sheet, 1, 0);
        return true;
    }, error, true);
}

}  // namespace velmora
