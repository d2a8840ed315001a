/*
 * Gives a report window its chart and print commands, as two actions that tool buttons or push
 * buttons trigger. The window supplies callbacks, which are called anew at each command, so the
 * output follows what the window shows at that moment. Showing charts once also sets a flag that
 * makes later prints include them.
 */
#include "outputs/ui/ReportOutputs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "shell/AppState.h"
#include "shell/ui/UserDialogs.h"
#include "outputs/ui/ChartDialog.h"
#include "outputs/ui/PrintPreview.h"

namespace velmora {

namespace {

constexpr int kIconSize = 32;

QIcon drawnIcon(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kIconSize, kIconSize);
    // A new pixmap has undefined content, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon chartButtonIcon() {
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(4, 28, 29, 28);
        p.drawLine(4, 28, 4, 3);
        const QColor colours[] = {QColor(0x2e, 0x6d, 0xb4), QColor(0xd9, 0x53, 0x4f), QColor(0x3c, 0x9a, 0x4c)};
        const int heights[] = {14, 22, 9};
        // The bars stand on the axis at y 28, 7 pixels apart: the second starts at x 15 and, being
        // 22 high, at y 6.
        for (int i = 0; i < 3; ++i) p.fillRect(QRect(8 + i * 7, 28 - heights[i], 5, heights[i]), colours[i]);
    });
}

QIcon printButtonIcon() {
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(9, 3, 14, 10);
        // Drawing order matters: the grey body covers the lower edge of the first sheet, and the
        // second sheet is laid over the body.
        p.setBrush(QColor(0x88, 0x88, 0x88));
        p.drawRoundedRect(3, 12, 26, 11, 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(9, 19, 14, 10);
    });
}

// The window is the QObject parent, so this object and its two actions go when the window does.
ReportOutputs::ReportOutputs(QWidget* window, UserDialogs& dialogs, Charts charts, Source source)
    : QObject(window), window_(window), dialogs_(dialogs), charts_(std::move(charts)), source_(std::move(source)) {
    chart_ = new QAction(chartButtonIcon(), QStringLiteral("图表"), this);
    chart_->setObjectName(QStringLiteral("tubiao"));
    chart_->setToolTip(QStringLiteral("把统计结果画成图表，可保存为图片"));
    print_ = new QAction(printButtonIcon(), QStringLiteral("打印/PDF"), this);
    print_->setObjectName(QStringLiteral("dayin"));
    print_->setToolTip(QStringLiteral("打印预览、打印或保存为 PDF"));
    connect(chart_, &QAction::triggered, this, &ReportOutputs::showCharts);
    connect(print_, &QAction::triggered, this, &ReportOutputs::showPrint);
}

void ReportOutputs::addToToolbar(QToolBar* toolbar) {
    for (QAction* action : {chart_, print_}) {
        auto* button = new QToolButton(toolbar);
        button->setObjectName(action->objectName());
        button->setDefaultAction(action);
        // A toolbar does not pass its style on to a button added as a widget, so style and icon
        // size are copied here.
        button->setToolButtonStyle(toolbar->toolButtonStyle());
        button->setIconSize(toolbar->iconSize());
        button->setAutoRaise(true);
        toolbar->addWidget(button);
    }
}

void ReportOutputs::addToRow(QHBoxLayout* row, int index) {
    for (QAction* action : {chart_, print_}) {
        // Icon, text and tooltip are copied once and do not follow later changes to the action.
        auto* button = new QPushButton(action->icon(), action->text(), window_);
        button->setObjectName(action->objectName());
        button->setToolTip(action->toolTip());
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // With index 2 the chart button lands at 2 and the print button at 3.
        row->insertWidget(index++, button);
    }
}

void ReportOutputs::showCharts() {
    const QList<ChartPlan> charts = charts_();
    if (charts.isEmpty()) {
        dialogs_.message(window_, QStringLiteral("这份报表没有可以画成图表的统计结果。"), kAppTitle);
        return;
    }
    // Set only when there was something to draw, and never cleared, so every later print from this
    // window asks for the charts again.
    chartMade_ = true;
    (new ChartDialog(charts, dialogs_, window_))->show();
}

void ReportOutputs::showPrint() {
    PrintSource source = source_();
    // Charts do not count as content here; they are added only after this check.
    if (source.text.trimmed().isEmpty() && source.tables.isEmpty() && source.draft.isEmpty()) {
        dialogs_.message(window_, QStringLiteral("报表是空的，没有内容可以打印。"), kAppTitle);
        return;
    }
    if (chartMade_) source.charts = charts_();
    PrintJob job;
    job.pageLayout = setReportPageLayout;
    // Both callbacks hold a copy of the source, so the preview and a PDF saved from it show the
    // same content even if the report changes meanwhile.
    job.paint = [source](QPagedPaintDevice& device) { return paintDocument(device, source); };
    job.writePdf = [source](const QString& path, QString* error) { return writeReportPdf(path, source, error); };
    showPrintPreview(window_, dialogs_, job);
}

}  // namespace velmora
