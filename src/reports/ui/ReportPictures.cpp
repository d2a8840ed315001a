/*
 * Paints the report windows' graphics with QPainter at run time. reportButtonIcon() picks a
 * drawing helper by key and lets it paint on a transparent pixmap; ToolbarPicture paints a
 * gradient band with bars and a caption, and paintSubtotalBackground() rules a page onto a widget.
 * The helpers leave their last pen and brush on the painter, so a later step must set its own.
 */
#include "reports/ui/ReportPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "shell/ui/Fonts.h"

namespace velmora {

namespace {

// The helpers below use fixed coordinates within a 32 by 32 square, so changing this alone would
// crop or misplace them.
constexpr int kIconSize = 32;
const QColor kInk(40, 60, 120);

void drawSave(QPainter& p) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(90, 120, 200));
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 3, 3);
    p.setBrush(QColor(245, 245, 250));
    p.drawRect(QRectF(9, 4, 14, 9));
    p.setBrush(QColor(230, 235, 245));
    p.drawRect(QRectF(8, 17, 16, 11));
    p.setPen(QPen(kInk, 2));
    p.drawLine(QPointF(19, 6), QPointF(19, 11));
}

// Five points trace the sign from top right to bottom right, with the box centre as the notch:
// QRectF(7, 5, 18, 22) gives (25, 5), (7, 5), (16, 16), (7, 27), (25, 27).
void drawSigma(QPainter& p, const QRectF& box, const QColor& color) {
    QPainterPath sigma;
    sigma.moveTo(box.right(), box.top());
    sigma.lineTo(box.left(), box.top());
    sigma.lineTo(box.center().x(), box.center().y());
    sigma.lineTo(box.left(), box.bottom());
    sigma.lineTo(box.right(), box.bottom());
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // A brush left by the caller would fill the open path; drawSubtotal() arrives with a pale one
    // set.
    p.setBrush(Qt::NoBrush);
    p.drawPath(sigma);
}

void drawTotal(QPainter& p) {
    drawSigma(p, QRectF(7, 5, 18, 22), QColor(30, 120, 60));
}

void drawExit(QPainter& p) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(200, 160, 110));
    p.drawRect(QRectF(5, 4, 14, 24));
    p.setPen(QPen(QColor(190, 40, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(14, 16), QPointF(28, 16));
    p.drawLine(QPointF(23, 11), QPointF(28, 16));
    p.drawLine(QPointF(23, 21), QPointF(28, 16));
}

void drawClear(QPainter& p) {
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRectF(4, 4, 18, 24));
    p.setPen(QPen(QColor(160, 170, 200), 1));
    // Lines at y = 9, 13, 17, 21 and 25, inside the page that ends at 28.
    for (int y = 9; y < 26; y += 4) p.drawLine(QPointF(7, y), QPointF(19, y));
    p.setPen(QPen(QColor(200, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(17, 15), QPointF(28, 26));
    p.drawLine(QPointF(28, 15), QPointF(17, 26));
}

void drawSubtotal(QPainter& p) {
    p.setPen(QPen(QColor(120, 130, 160), 1.5));
    p.setBrush(QColor(235, 240, 250));
    p.drawRect(QRectF(3, 5, 8, 22));
    p.drawRect(QRectF(12, 5, 8, 22));
    drawSigma(p, QRectF(21, 14, 9, 13), QColor(30, 120, 60));
    p.setPen(QPen(QColor(200, 120, 30), 2));
    p.drawLine(QPointF(3, 3), QPointF(20, 3));
}

}  // namespace

QIcon reportButtonIcon(const QString& key) {
    QPixmap pixmap(kIconSize, kIconSize);
    // A new pixmap holds undefined pixels. An unknown key draws nothing on top, so its icon stays
    // fully transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (key == QStringLiteral("save"))
        drawSave(p);
    else if (key == QStringLiteral("heji"))
        drawTotal(p);
    else if (key == QStringLiteral("exit"))
        drawExit(p);
    else if (key == QStringLiteral("qinchu"))
        drawClear(p);
    else if (key == QStringLiteral("xiaoji"))
        drawSubtotal(p);
    // Painting must end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

ToolbarPicture::ToolbarPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Picture1"));
    setFixedSize(twips(3600), twips(780));
}

void ToolbarPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    QLinearGradient band(area.topLeft(), area.topRight());
    // Alpha 0 at the left lets the band fade in from the toolbar.
    band.setColorAt(0, QColor(225, 236, 250, 0));
    band.setColorAt(0.4, QColor(200, 218, 245));
    band.setColorAt(1, QColor(150, 180, 230));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(area, 6, 6);
    // A small bar chart beside the product name.
    const double base = area.bottom() - 8;
    const double heights[] = {0.35, 0.6, 0.45, 0.8, 0.55};
    for (int i = 0; i < 5; ++i) {
        const double h = (area.height() - 16) * heights[i];
        p.setBrush(QColor(60 + 25 * i, 100 + 10 * i, 190));
        // Bars start 50, 61, 72, 83 and 94 from the left; the last ends at 102, clear of the
        // caption at 112.
        p.drawRect(QRectF(area.left() + 50 + i * 11, base - h, 8, h));
    }
    p.setPen(QColor(20, 40, 110));
    p.setFont(songFont(16, true));
    p.drawText(area.adjusted(112, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Velmora"));
}

// Must be called from the widget's own paintEvent(), since it opens a painter on it.
void paintSubtotalBackground(QWidget* widget) {
    QPainter p(widget);
    const QRect area = widget->rect();
    QLinearGradient paper(area.topLeft(), area.bottomRight());
    paper.setColorAt(0, QColor(250, 246, 232));
    paper.setColorAt(1, QColor(232, 222, 196));
    p.fillRect(area, paper);
    p.setPen(QPen(QColor(200, 185, 150), 1));
    for (int y = 24; y < area.height(); y += 24) p.drawLine(0, y, area.width(), y);
    p.setPen(QPen(QColor(210, 120, 110), 1));
    p.drawLine(48, 0, 48, area.height());
}

}  // namespace velmora
