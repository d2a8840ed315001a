/*
 * Saves analysis tables as a workbook, as CSV or as ready-made text, chosen by the path's suffix.
 * In a workbook each table gets its own sheet, and a draft that isn't blank follows on a last one.
 * writeTablesXlsx holds what the sheets share: the names already taken, the bold format, and a
 * cache of number formats keyed by format code. Cells that read as plain figures are stored as
 * numbers under a format that keeps their decimals; the others stay text.
 */
#include "exchange/TablesXlsx.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "core/Files.h"
#include "exchange/XlsxFile.h"
#include <xlsxwriter.h>
#include "stats/TextForms.h"

namespace velmora {

namespace {

// A sheet name Excel takes: at most 31 characters, none of []:*?/\, unique.
QString sheetName(const QString& title, QSet<QString>* taken) {
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
    // 28 characters plus a suffix such as (2) come to exactly 31.
    QString base = QString(title).replace(forbidden, QStringLiteral("_")).left(28).trimmed();
    if (base.isEmpty()) base = QStringLiteral("表");
    QString name = base;
    // Excel treats names that differ only in case as equal, so the lower-case form is compared.
    // The suffix goes on base, not on the last attempt: three tables titled 成绩 give 成绩, 成绩(2) and
    // 成绩(3).
    for (int n = 2; taken->contains(name.toLower()); ++n) name = QStringLiteral("%1(%2)").arg(base).arg(n);
    taken->insert(name.toLower());
    return name;
}

// Columns under these headers stay text even when a cell looks like a figure, so a 学号 of 12 is not
// turned into a number.
bool isIdentityHeader(const QString& header) {
    static const QStringList names = {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级"),
                                      QStringLiteral("科目"), QStringLiteral("名单")};
    return names.contains(header);
}

// The number a cell shows, and the format that shows it the same way; none for
// text, and for digits with a leading zero that a number would lose.
bool figure(const QString& text, double* value, QString* format) {
    // Takes 0, -3, +1.5 and 87.50; refuses 007, 5. and 85%, which are then written as text.
    static const QRegularExpression shape(QStringLiteral("^[+-]?(0|[1-9][0-9]*)(\\.([0-9]+))?$"));
    const auto match = shape.match(text);
    if (!match.hasMatch()) return false;
    *value = text.toDouble();
    // The decimals are counted from the text: 87.50 gives 0.00. A leading plus needs the
    // three-part form for positive, negative and zero, so +1.5 gives +0.0;-0.0;0.0.
    const QString digits = match.captured(3).isEmpty() ? QStringLiteral("0")
                                                       : QStringLiteral("0.") + QString(match.captured(3).size(), u'0');
    *format = text.startsWith(u'+') ? QStringLiteral("+%1;-%1;%1").arg(digits) : digits;
    return true;
}

bool writeTable(lxw_workbook* book, lxw_worksheet* sheet, const AnalysisTable& table, lxw_format* bold,
                QHash<QString, lxw_format*>* formats) {
    QList<int> widths(table.header.size(), 4);
    for (int c = 0; c < table.header.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), table.header[c].toUtf8().constData(), bold);
        widths[c] = qMax(widths[c], displayWidth(table.header[c]));
    }
    for (int r = 0; r < table.rows.size(); ++r) {
        const QStringList& row = table.rows[r];
        // Cells beyond the header are dropped, since widths and the header lookup have no entry
        // for them; a short row just ends early.
        for (int c = 0; c < row.size() && c < table.header.size(); ++c) {
            const QString& text = row[c];
            if (text.isEmpty()) continue;
            double value = 0;
            QString code;
            lxw_error written;
            if (!isIdentityHeader(table.header[c]) && figure(text, &value, &code)) {
                // The reference is to the cache entry itself, so a format made on first use is
                // stored for later cells with the same code. The workbook owns the formats, and
                // the hash must not outlive it.
                lxw_format*& format = (*formats)[code];
                if (!format) {
                    format = workbook_add_format(book);
                    format_set_num_format(format, code.toUtf8().constData());
                }
                written = worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), value, format);
            } else {
                written = worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), text.toUtf8().constData(), nullptr);
            }
            // One refused cell gives up the whole table, and the caller then fails the workbook.
            if (written != LXW_NO_ERROR) return false;
            widths[c] = qMax(widths[c], displayWidth(text));
        }
    }
    for (int c = 0; c < widths.size(); ++c) worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c] + 2, nullptr);
    // Keeps the header row in view while the rows scroll.
    worksheet_freeze_panes(sheet, 1, 0);
    // Rows are counted from 0 with the header first, so 10 records fill rows 1 to 10, row 11 stays
    // blank and the notes begin at row 12.
    lxw_row_t at = lxw_row_t(table.rows.size() + 2);
    for (const QString& note : table.notes) worksheet_write_string(sheet, at++, 0, note.toUtf8().constData(), nullptr);
    return true;
}

}  // namespace

bool writeTablesXlsx(const QString& path, const QList<AnalysisTable>& tables, const QString& draft, QString* error) {
    return writeXlsxWorkbook(path, true, [&](lxw_workbook* book, QString* why) {
        lxw_format* bold = workbook_add_format(book);
        format_set_bold(bold);
        QHash<QString, lxw_format*> formats;
        QSet<QString> taken;
        for (const AnalysisTable& table : tables) {
            lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName(table.title, &taken).toUtf8().constData());
            if (!sheet || !writeTable(book, sheet, table, bold, &formats)) {
                *why = QStringLiteral("表格“%1”写不进工作簿。").arg(table.title);
                return false;
            }
        }
        if (draft.trimmed().isEmpty()) return true;
        // Goes through the same set of names, so the draft becomes 质量分析(2) if a table already has
        // that title.
        lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName(QStringLiteral("质量分析"), &taken).toUtf8().constData());
        if (!sheet) return false;
        lxw_format* wrap = workbook_add_format(book);
        format_set_text_wrap(wrap);
        format_set_align(wrap, LXW_ALIGN_VERTICAL_TOP);
        worksheet_set_column(sheet, 0, 0, 100, wrap);
        // Dropping the carriage returns lets CRLF and LF text split alike. Line i goes to row i,
        // so a blank line remains as an empty row.
        const QStringList lines = QString(draft).remove(u'\r').split(u'\n');
        for (int i = 0; i < lines.size(); ++i)
            if (!lines[i].isEmpty()) worksheet_write_string(sheet, lxw_row_t(i), 0, lines[i].toUtf8().constData(), wrap);
        return true;
    }, error);
}

bool saveTables(const QString& path, const QList<AnalysisTable>& tables, int current, const QByteArray& text,
                const QString& draft, QString* error) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx")) return writeTablesXlsx(path, tables, draft, error);
    // CSV holds a single table: the current one, or the first when current is out of range. With
    // no tables at all, a .csv path gets text like any other suffix.
    if (suffix == QLatin1String("csv") && !tables.isEmpty())
        return writeWholeFile(path, tableCsv(tables[current >= 0 && current < tables.size() ? current : 0]), error);
    return writeWholeFile(path, text, error);
}

}  // namespace velmora
