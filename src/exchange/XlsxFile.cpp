#include "exchange/XlsxFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <xlsxwriter.h>

#include "core/Files.h"
#include "gradebook/RecordSet.h"
#include "stats/TextForms.h"

namespace velmora {

bool writeXlsxWorkbook(const QString& path, bool replace, const std::function<bool(lxw_workbook*, QString*)>& fill,
                       QString* error)
{
    const QString native = QDir::toNativeSeparators(path);
    QString temp;
    {
        QTemporaryFile reserve(path + QStringLiteral(".XXXXXX"));
        if (!reserve.open()) {
            *error = QStringLiteral("无法写入 %1：%2").arg(native, reserve.errorString());
            return false;
        }
        temp = reserve.fileName();
        reserve.setAutoRemove(false);
    }
    lxw_workbook* workbook = workbook_new(QFile::encodeName(temp).constData());
    QString why;
    if (!workbook || !fill(workbook, &why)) {
        if (workbook) workbook_close(workbook);
        QFile::remove(temp);
        *error = QStringLiteral("无法写入 %1。%2").arg(native, why);
        return false;
    }
    const lxw_error written = workbook_close(workbook);
    // Renaming never replaces a file that appeared meanwhile, unless asked to.
    const bool placed = written == LXW_NO_ERROR && (replace ? replaceFile(temp, path) : QFile::rename(temp, path));
    if (!placed) {
        QFile::remove(temp);
        *error = written != LXW_NO_ERROR
                     ? QStringLiteral("无法写入 %1：%2").arg(native, QString::fromUtf8(lxw_strerror(written)))
                 : replace ? QStringLiteral("无法写入 %1。").arg(native)
                           : QStringLiteral("文件 %1 已经存在，不会覆盖它。请另选文件名。").arg(native);
        return false;
    }
    return true;
}

bool writeXlsxFile(const QString& path, const RecordSet& records, const QString& sheetName, QString* error)
{
    return writeXlsxWorkbook(path, false, [&](lxw_workbook* workbook, QString*) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.toUtf8().constData());
        if (!sheet) return false;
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
        return true;
    }, error);
}

}  // namespace velmora
