/*
 * Cuts report texts and tables into parts that fit a page's width, measured in display columns and
 * not in characters. textParts leaves a narrow text whole, splits a wide statistics report between
 * its cells with headings and row labels repeated, and wraps other texts with cutLine. tableParts
 * does the same for tables by columns, repeating those that name the row. Page height plays no
 * role here.
 */
#include "outputs/PagedText.h"

#include "analysis/Analyses.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

// The row labels of a statistics report, or none for a text of another kind.
const QStringList* reportLabels(const QString& text) {
    if (text.contains(QStringLiteral("学生成绩统计分析表"))) return &singleRowLabels();
    if (text.contains(QStringLiteral("班级成绩统计分析表"))) return &classRowLabels();
    return nullptr;
}

// The piece of a line between two display columns.
QString slice(const QString& line, int from, int to) {
    // A character two columns wide starting at 4 with from = 5 leaves one blank, which keeps the
    // text after it aligned. One that crosses the right edge is left out.
    QString out;
    int x = 0;
    for (const QChar c : line) {
        const int w = displayWidth(QString(c));
        if (x >= from && x + w <= to) out += c;
        else if (x < from && x + w > from) out += QString(x + w - from, QLatin1Char(' '));  // the tail of a straddling character
        x += w;
        if (x >= to) break;
    }
    return out;
}

QStringList splitLines(const QString& text) {
    // Empty lines at the end are dropped, so they add nothing to the last part; an empty text
    // gives an empty list.
    QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

// Cuts what lies right of column from into pieces of at most width columns: 24 narrow characters
// at width 10 give pieces of 10, 10 and 4.
QStringList cutLine(const QString& line, int from, int width) {
    QStringList pieces;
    QString piece;
    int x = 0, used = 0;
    for (const QChar c : line) {
        const int w = displayWidth(QString(c));
        x += w;
        // x already includes this character, so one that straddles from is kept whole.
        if (x <= from) continue;
        if (used + w > width) {
            pieces << piece;
            piece.clear();
            used = 0;
        }
        piece += c;
        used += w;
    }
    // An empty line still gives one empty piece, so blank lines between paragraphs survive the
    // wrapping.
    if (!piece.isEmpty() || pieces.isEmpty()) pieces << piece;
    return pieces;
}

QList<QStringList> textParts(const QString& text, int pageColumns) {
    const QStringList lines = splitLines(text);
    int widest = 0;
    for (const QString& l : lines) widest = std::max(widest, displayWidth(l));
    if (widest <= pageColumns) return {lines};
    const QStringList* labels = reportLabels(text);
    int label = 0;  // the widest label and the five blanks after it
    if (labels)
        for (const QString& l : *labels) label = std::max(label, displayWidth(l) + 5);
    // A report is wrapped as well when not even one cell fits beside the labels; without this test
    // step would be 0 and the loop over the parts would not end.
    if (!labels || label + kReportCellWidth > pageColumns) {
        // Prose and tables of other kinds: each line wrapped at the page width.
        QStringList wrapped;
        for (const QString& l : lines) wrapped << cutLine(l, 0, pageColumns);
        return {wrapped};
    }
    // The title lines (up to the first empty line after the title) head every part.
    int heading = 0;
    bool seenTitle = false;
    for (; heading < lines.size(); ++heading) {
        if (!lines[heading].trimmed().isEmpty()) seenTitle = true;
        else if (seenTitle) break;
    }
    // The empty line itself belongs to the heading, so the next line is row 0 of the labels. The
    // limit covers a text without such a line.
    heading = std::min<int>(heading + 1, int(lines.size()));
    // Whole cells only: if a cell were 10 wide, a page of 75 with label 20 would take 5 cells, and
    // from would run 20, 70, 120.
    const int cellsPerPart = (pageColumns - label) / kReportCellWidth;
    const int step = cellsPerPart * kReportCellWidth;
    QList<QStringList> parts;
    for (int from = label; from < widest; from += step) {
        QStringList part;
        for (int i = 0; i < heading; ++i) part << slice(lines[i], 0, pageColumns);
        for (int i = heading; i < lines.size(); ++i) {
            // Labels differ in width and each row's cells start after its own.
            const int start = displayWidth(labels->value(i - heading)) + 5;
            // from is counted for the widest label, so it is shifted to this row's own start. With
            // label 20, start 17 and from 70, the cells come from columns 67 to 117.
            QString l = slice(lines[i], 0, start) + slice(lines[i], start + from - label, start + from - label + step);
            while (l.endsWith(QLatin1Char(' '))) l.chop(1);
            part << l;
        }
        parts << part;
    }
    return parts;
}

QList<AnalysisTable> tableParts(const AnalysisTable& table, int pageColumns) {
    // The third line of the table's text form stands for the width of the whole table.
    if (displayWidth(tableText(table).section(QStringLiteral("\r\n"), 2, 2)) <= pageColumns) return {table};
    static const QStringList naming = {QStringLiteral("班级"), QStringLiteral("学号"), QStringLiteral("姓名"),
                                       QStringLiteral("科目"), QStringLiteral("类别")};
    // Just the unbroken run of naming columns at the left is repeated; one further right is
    // treated as an ordinary column.
    int keep = 0;
    while (keep < table.header.size() && naming.contains(table.header[keep])) ++keep;
    auto widthOf = [&](int c) {
        int w = displayWidth(table.header[c]);
        for (const QStringList& row : table.rows) w = std::max(w, displayWidth(row.value(c)));
        return w + 2;
    };
    int fixed = 0;
    for (int c = 0; c < keep; ++c) fixed += widthOf(c);
    QList<AnalysisTable> parts;
    int c = keep;
    while (c < table.header.size()) {
        QList<int> columns;
        for (int k = 0; k < keep; ++k) columns << k;
        int used = fixed;
        // The first column is taken without a test, so the loop moves on even if that column is
        // wider than the page. With fixed 20, columns of 15 and a page of 60, a part takes two:
        // 35, 50, and 65 would be too much.
        do {
            used += widthOf(c);
            columns << c++;
        } while (c < table.header.size() && used + widthOf(c) <= pageColumns);
        AnalysisTable part;
        part.title = table.title;
        for (int k : columns) part.header << table.header[k];
        for (const QStringList& row : table.rows) {
            QStringList cells;
            // value gives an empty cell where a row is shorter than the header, so all rows of a
            // part have equal length.
            for (int k : columns) cells << row.value(k);
            part.rows << cells;
        }
        parts << part;
    }
    // Happens when all columns are naming columns and nothing is left to split.
    if (parts.isEmpty()) parts << table;
    // The notes go with the last part alone, so they appear once.
    parts.last().notes = table.notes;
    return parts;
}

}  // namespace velmora
