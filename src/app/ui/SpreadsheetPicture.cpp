/*
 * Paints a small mock spreadsheet that shows which cells to select before copying. The constructor
 * fixes the first selected column, and paintEvent derives the layout from the widget's current
 * size: grid and headers first, then the dashed selection over them, and the copy badge with its
 * arrow last. The local cell function positions both the boxes and the selection, so the two stay
 * aligned at any size.
 */
#include "app/ui/SpreadsheetPicture.h"

#include <QPainter>
#include <QPainterPath>

#include "shell/ui/Fonts.h"

namespace velmora {

namespace {

const char16_t* const kCells[5][3] = {
    {u"学号", u"班级", u"姓名"}, {u"3010", u"三一", u"张三"}, {u"3011", u"三一", u"李四"},
    {u"3012", u"三一", u"王五"}, {u"3013", u"三一", u"赵六"},
};
constexpr int kRows = 5;
constexpr int kColumns = 3;

}  // namespace

// The selection runs from this column to the last: 0 marks all three columns, 2 the names alone.
// The value must lie within 0 to 2, the columns of kCells.
SpreadsheetPicture::SpreadsheetPicture(int firstSelected, QWidget* parent)
    : QWidget(parent), firstSelected_(firstSelected) {}

void SpreadsheetPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    // One pixel less, since an outline drawn on the full rectangle would lose its right and bottom
    // edges.
    const QRectF area = rect().adjusted(0, 0, -1, -1);
    // At a height of 100 the badge takes 20, the header about 9.7 and each row about 13.3, so the
    // rows end near 76 and leave a gap for the arrow above the badge at 82.
    const double badgeHeight = area.height() * 0.2;
    const double headerHeight = (area.height() - badgeHeight) / (kRows + 1.6) * 0.8;
    const double rowHeight = (area.height() - badgeHeight - headerHeight) / (kRows + 0.3);
    const double numberWidth = area.width() * 0.12;
    const double columnWidth = (area.width() - numberWidth) / kColumns;
    auto cell = [&](int row, int column) {  // row -1 and column -1 are the headers
        const double x = column < 0 ? 0 : numberWidth + column * columnWidth;
        const double y = row < 0 ? 0 : headerHeight + row * rowHeight;
        return QRectF(x, y, column < 0 ? numberWidth : columnWidth,
                      row < 0 ? headerHeight : rowHeight);
    };

    p.fillRect(rect(), Qt::white);
    const QColor headerFill(230, 230, 230);
    const QColor selectedFill(204, 224, 255);
    const QColor gridLine(190, 190, 190);
    QFont font = songFont(6.5);
    font.setPixelSize(std::max(7, int(rowHeight * 0.7)));
    p.setFont(font);

    for (int c = -1; c < kColumns; ++c) {
        for (int r = -1; r < kRows; ++r) {
            const QRectF box = cell(r, c);
            const bool header = r < 0 || c < 0;
            // Row 0 holds the headings and stays unmarked, so only the sample students count as
            // selected.
            const bool selected = !header && r >= 1 && c >= firstSelected_;
            p.fillRect(box, header ? headerFill : selected ? selectedFill : QColor(Qt::white));
            p.setPen(gridLine);
            p.drawRect(box);
            QString text;
            if (r < 0 && c >= 0)
                text = QString(QChar(u'A' + c));
            else if (c < 0 && r >= 0)
                text = QString::number(r + 1);
            else if (!header)
                text = QString::fromUtf16(kCells[r][c]);
            p.setPen(header ? QColor(90, 90, 90) : QColor(Qt::black));
            p.drawText(box, Qt::AlignCenter, text);
        }
    }

    // The selection being copied: the chosen columns below their headings, in a
    // dashed border.
    const QRectF selection = cell(1, firstSelected_).united(cell(kRows - 1, kColumns - 1));
    QPen ants(QColor(0, 90, 200), 1.5, Qt::DashLine);
    p.setPen(ants);
    p.setBrush(Qt::NoBrush);
    p.drawRect(selection.adjusted(1, 1, -1, -1));

    // The copy command beneath it.
    const QRectF badge(area.width() * 0.3, area.height() - badgeHeight + 2, area.width() * 0.7,
                       badgeHeight - 3);
    // Off until now to keep the grid lines crisp; the rounded corners and the slanted arrow head
    // need smoothing.
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath rounded;
    rounded.addRoundedRect(badge, 3, 3);
    p.fillPath(rounded, QColor(0, 90, 200));
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(std::max(7, int(badge.height() * 0.6)));
    p.setFont(bold);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("Ctrl+C 复制"));
    // An arrow from the selection to the command.
    p.setPen(QPen(QColor(0, 90, 200), 1.5));
    const QPointF from(selection.center().x(), selection.bottom() + 1);
    const QPointF to(from.x(), badge.top() - 1);
    p.drawLine(from, to);
    p.drawLine(to, to + QPointF(-3, -3));
    p.drawLine(to, to + QPointF(3, -3));
}

}  // namespace velmora
