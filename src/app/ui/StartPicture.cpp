/*
 * Paints the start screen and hands out an icon whose pictures are read late. The page and the
 * text boxes are placed by fractions of the widget's current size, so they follow a resize, while
 * the fonts keep theirs. Painting goes from back to front: gradient, page, text. The icon is an
 * engine that passes requests on to an inner QIcon, which it fills from the resource folder at the
 * first request that needs a picture or a size.
 */
#include "app/ui/StartPicture.h"

#include <QDir>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "shell/ui/Fonts.h"

namespace velmora {

namespace {

// A grade sheet: a page with ruled rows and a column of marks.
void drawSheet(QPainter& p, const QRectF& page) {
    p.setPen(QPen(QColor(70, 90, 140), 2));
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(page, 6, 6);
    // Nine rows need eight inner lines: a page 270 high gets them 30 apart, and its outline serves
    // as the top and bottom line.
    const double row = page.height() / 9.0;
    p.setPen(QPen(QColor(170, 185, 215), 1));
    for (int i = 1; i < 9; ++i) p.drawLine(QPointF(page.left() + 8, page.top() + i * row), QPointF(page.right() - 8, page.top() + i * row));
    p.drawLine(QPointF(page.left() + page.width() * 0.62, page.top() + 8), QPointF(page.left() + page.width() * 0.62, page.bottom() - 8));
    p.setPen(QPen(QColor(200, 40, 40), 3));
    QPainterPath tick;
    tick.moveTo(page.left() + page.width() * 0.7, page.top() + row * 4.5);
    tick.lineTo(page.left() + page.width() * 0.78, page.top() + row * 5.4);
    tick.lineTo(page.left() + page.width() * 0.95, page.top() + row * 3.3);
    // The brush is still the page's white; left on, it would fill the area between the ends of the
    // tick.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

}  // namespace

void StartPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(rect().topLeft(), rect().bottomRight());
    sky.setColorAt(0, QColor(225, 236, 250));
    sky.setColorAt(1, QColor(170, 196, 232));
    p.fillRect(rect(), sky);
    const double w = width();
    const double h = height();
    // At a width of 1000 the page spans 80 to 380 and the text starts at 420, so the two stay
    // apart at any size.
    drawSheet(p, QRectF(w * 0.08, h * 0.2, w * 0.3, h * 0.6));
    p.setPen(QColor(20, 40, 110));
    QFont title = songFont(40, true);
    p.setFont(title);
    p.drawText(QRectF(w * 0.42, h * 0.25, w * 0.55, h * 0.2), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmora"));
    p.setFont(songFont(20, true));
    p.drawText(QRectF(w * 0.42, h * 0.45, w * 0.55, h * 0.12), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("教师成绩册"));
    p.setPen(QColor(50, 60, 90));
    p.setFont(songFont(11));
    p.drawText(QRectF(w * 0.42, h * 0.58, w * 0.55, h * 0.2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("请从“文件”菜单打开一个成绩册，或新建单科、各科成绩册。"));
}

namespace {

// Every size the build drew from the icon's SVG, read when something first
// shows the icon: a window without decorations never does.
class DrawnSizes : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return drawn().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return drawn().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return drawn().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return drawn().availableSizes(mode, state);
    }
    // Answered without drawn(), so that merely asking does not read the folder.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("VelmoraDrawnSizes"); }
    QIconEngine* clone() const override { return new DrawnSizes(*this); }

private:
    // Fills the inner icon on the first call and returns it from then on. A clone made earlier
    // reads the folder for itself; one made later takes over the filled icon.
    const QIcon& drawn() {
        if (drawn_.isNull()) {
            const QDir folder(QStringLiteral(":/icons"));
            for (const QString& name : folder.entryList(QDir::Files)) drawn_.addFile(folder.filePath(name));
        }
        return drawn_;
    }
    QIcon drawn_;
};

}  // namespace

// The QIcon owns the engine and deletes it, so nothing here keeps the pointer.
QIcon StartPicture::icon() { return QIcon(new DrawnSizes); }

}  // namespace velmora
