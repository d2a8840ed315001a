#include "exchange/XlsxFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <xlsxwriter.h>

#include "core/Files.h"
#include "gradebook/RecordSet.h"

namespace velmora {
namespace {

// Spreadsheet column width in characters: wide (CJK) characters take two.
int displayWidth(const QString& text)
{
    int width = 0;
    for (QChar c : text) width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

}  // namespace

bool writeXlsxFile(const QString& path, const RecordSet& records, const QString& sheetName, QString* error)
{
    const QString native = QDir::toNativeSeparators(path);
    NewFile file(path);
    QString why;
    if (!file.open(&why)) {
        *error = QStringLiteral("无法写入 %1：%2").arg(native, why);
        return false;
    }
    file.close();
    lxw_workbook* workbook = workbook_new(QFile::encodeName(file.tempPath()).constData());
    lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook, sheetName.toUtf8().constData()) : nullptr;
    if (!sheet) {
        if (workbook) workbook_close(workbook);
        *error = QStringLiteral("无法写入 %1。").arg(native);
        return false;
    }
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    QList<int> widths(records.fieldCount(), 4);
    for (int c = 0; c < records.fieldCount(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), records.fieldName(c).toUtf8().constData(), bold);
        widths[c] = qMax(widths[c], displayWidth(records.fieldName(c)));
    }
    for (int r = 0; r < records.recordCount(); ++r) {
        for (int c = 0; c < records.fieldCount(); ++c) {
            const QVariant value = records.valueAt(r, c);
            if (value.isNull()) continue;
            const int type = value.typeId();
            if (type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double) {
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), value.toDouble(), nullptr);
                widths[c] = qMax(widths[c], displayWidth(value.toString()));
            } else if (const QString text = value.toString(); !text.isEmpty()) {
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), text.toUtf8().constData(), nullptr);
                widths[c] = qMax(widths[c], displayWidth(text));
            }
        }
    }
    for (int c = 0; c < widths.size(); ++c) worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c] + 2, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    const lxw_error written = workbook_close(workbook);
    // Placing never replaces a file that appeared meanwhile.
    if (written != LXW_NO_ERROR || !file.place(false, &why)) {
        *error = written != LXW_NO_ERROR
                     ? QStringLiteral("无法写入 %1：%2").arg(native, QString::fromUtf8(lxw_strerror(written)))
                     : QStringLiteral("文件 %1 已经存在，不会覆盖它。请另选文件名。").arg(native);
        return false;
    }
    return true;
}

}  // namespace velmora
