/*
 * Prints a set of score slips as small tables, several to a portrait page with dashed cutting
 * lines between them, or one to a page. Column widths, font size and slip height are worked out
 * once for the whole set, and then each slip is placed by its index alone. The PDF path paints
 * into a temporary file, passes it through putRealCharactersInPdf and commits it last.
 */
#include "outputs/ui/SlipPrint.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include "outputs/ui/PdfFile.h"

#include "outputs/Slips.h"
#include "outputs/WriteTarget.h"
#include "outputs/ui/PrintDocument.h"

namespace velmora {

namespace {

constexpr double kSlipPoints = 9;
constexpr double kSmallestPoints = 5;

// The rows one slip prints under its title.
QList<QStringList> slipRows(const SlipSet& set, const Slip& s) {
    // The optional rows begin with a label and two blanks, so that subject values start at column
    // 3 as in the header. paintSlips relies on this order: header first, values second, and the
    // lost row last.
    QList<QStringList> rows{set.header(), set.row(s)};
    if (set.showAverage) rows << (QStringList{QStringLiteral("班级平均分"), {}, {}} + s.averages);
    if (set.showLetters) rows << (QStringList{QStringLiteral("等级"), {}, {}} + s.letters);
    if (set.showLost) rows << QStringList{QStringLiteral("错题"), {}, {}, s.lost};
    return rows;
}

}  // namespace

// Must run before paintSlips, which fits columns and slips to the device's size; the margins leave
// 190 by 277 mm.
void setSlipPageLayout(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
}

int paintSlips(QPagedPaintDevice& device, const SlipSet& set) {
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    const QRectF paper(0, 0, device.width(), device.height());
    const int columns = int(set.header().size());

    // Column widths from every slip, so that all slips of a set look alike.
    QFont font = printFont(kSlipPoints);
    // Widths are measured at the full 9 points and scaled to the page afterwards.
    QList<double> widths(columns, 0);
    {
        const QFontMetricsF m(font, &device);
        const QStringList header = set.header();
        for (int c = 0; c < columns; ++c) widths[c] = m.horizontalAdvance(header[c]);
        for (const Slip& s : set.slips) {
            const QStringList row = set.row(s);
            for (int c = 0; c < columns; ++c) widths[c] = std::max(widths[c], m.horizontalAdvance(row.value(c)));
            // Averages hold subjects only, so average 0 belongs to column 3.
            for (int c = 3; c < columns && c - 3 < s.averages.size(); ++c)
                widths[c] = std::max(widths[c], m.horizontalAdvance(s.averages[c - 3]));
        }
        const double pad = m.horizontalAdvance(QChar(0x4E2D));
        // 班级平均分 spans the first three columns.
        const double label = m.horizontalAdvance(QStringLiteral("班级平均分"));
        // Widens the second column when the label would not fit across three. With a character 10
        // wide the label needs 50; widths 10, 10 and 5 plus two pads make 45, so 5 is added. After
        // padding the three columns make 60, the label plus one pad.
        if (columns >= 3 && widths[0] + widths[1] + widths[2] + 2 * pad < label) widths[1] += label - (widths[0] + widths[1] + widths[2] + 2 * pad);
        for (double& w : widths) w += pad;
    }
    double total = 0;
    for (double w : widths) total += w;
    // The font only ever shrinks. On paper 1000 wide, a total of 1500 gives 6 points; a total of
    // 2000 would give 4.5 and is raised to 5.
    double scale = total > paper.width() ? paper.width() / total : 1.0;
    if (kSlipPoints * scale < kSmallestPoints) scale = kSmallestPoints / kSlipPoints;
    font.setPointSizeF(kSlipPoints * scale);
    // The table spans the page's width: easier to read, and to cut.
    for (double& w : widths) w *= paper.width() / total;
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF metrics(font, &device);
    const double rowHeight = metrics.lineSpacing() * 1.5;
    // This count must match the rows slipRows returns, or slips would overlap or leave gaps.
    const int rowsPerSlip = 2 + (set.showAverage ? 1 : 0) + (set.showLetters ? 1 : 0) + (set.showLost ? 1 : 0);
    // One extra row is for the title; the last term is half a line above it and a full line below
    // the table. With all options on, that is 10.5 line spacings a slip.
    const double slipHeight = rowHeight * (rowsPerSlip + 1) + metrics.lineSpacing() * 1.5;
    const int perPage = set.onePerPage ? 1 : std::max(1, int(paper.height() / slipHeight));
    // A 300th of an inch at any resolution, but at least one device unit: 4 units at 1200 dpi.
    const QPen cellPen(Qt::black, std::max(1.0, device.logicalDpiX() / 300.0));
    QPen cutPen(Qt::gray, cellPen.widthF(), Qt::DashLine);

    int pages = 0;
    for (int i = 0; i < set.slips.size(); ++i) {
        // With 4 slips a page, the slip at index 5 takes slot 1 of the second page. Slot 0 starts
        // a page and has no cutting line above it.
        const int slot = i % perPage;
        if (slot == 0) {
            if (i > 0) device.newPage();
            ++pages;
        }
        const Slip& s = set.slips[i];
        double y = paper.top() + slot * slipHeight;
        if (slot > 0) {
            painter.setPen(cutPen);
            painter.drawLine(QPointF(paper.left(), y), QPointF(paper.right(), y));
        }
        y += metrics.lineSpacing() * 0.5;
        painter.setPen(cellPen);
        painter.setFont(bold);
        painter.drawText(QRectF(paper.left(), y, paper.width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         set.exam + QStringLiteral("  成绩条"));
        y += rowHeight;
        const QList<QStringList> rows = slipRows(set, s);
        for (int r = 0; r < rows.size(); ++r) {
            painter.setFont(r == 0 ? bold : font);
            double x = paper.left();
            const bool spanned = r >= 2;  // a label over the first three columns
            // 错题 is one text over the subjects' columns.
            const bool lostRow = set.showLost && r == rows.size() - 1;
            for (int c = 0; c < columns; ++c) {
                double w = widths[c];
                // The label cell takes the width of three columns, so columns 1 and 2 are skipped
                // without moving x.
                if (spanned && c == 0) w = widths[0] + widths[1] + widths[2];
                else if (spanned && c < 3) continue;
                // The lost row's text cell takes in all remaining columns, and the loop ends after
                // it. Text too long for it is cut with an ellipsis.
                if (lostRow && c == 3)
                    for (int rest = 4; rest < columns; ++rest) w += widths[rest];
                const QRectF cell(x, y, w, rowHeight);
                painter.drawRect(cell);
                if (lostRow && c == 3)
                    painter.drawText(cell.adjusted(metrics.averageCharWidth(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                     metrics.elidedText(rows[r].value(c), Qt::ElideRight, w - metrics.averageCharWidth()));
                else
                    painter.drawText(cell, Qt::AlignCenter, rows[r].value(c));
                x += w;
                if (lostRow && c == 3) break;
            }
            y += rowHeight;
        }
    }
    if (pages == 0) ++pages;  // an empty set still makes a (blank) page
    painter.end();
    return pages;
}

bool writeSlipsPdf(const QString& path, const SlipSet& set, QString* error) {
    WriteTarget target(path);
    if (!target.reserve(error)) return false;
    {
        // The block ends the writer's hold on the temporary file before the character maps are
        // rewritten.
        QPdfWriter pdf(target.temporaryPath());
        pdf.setResolution(300);
        pdf.setCreator(QStringLiteral("Velmora"));
        pdf.setTitle(set.exam + QStringLiteral(" 成绩条"));
        setSlipPageLayout(pdf);
        // Zero can only mean that painting did not begin, as even an empty set counts one page.
        if (paintSlips(pdf, set) == 0) {
            *error = QStringLiteral("无法写入 %1。").arg(path);
            return false;
        }
    }
    if (!putRealCharactersInPdf(target.temporaryPath(), error)) return false;
    return target.commit(error);
}

}  // namespace velmora
