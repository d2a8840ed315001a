/*
 * Turns chart plans into Qt charts, paints them one under the other, and saves them as SVG or PNG.
 * makeChart is the common base for windows and pictures; paintCharts builds new charts for each
 * call and scales them onto whatever painter it is given. saveChartsPicture paints into the
 * temporary file of a WriteTarget and commits it only after painting and writing are done.
 */
#include "outputs/ui/ChartPictures.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QImageWriter>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>
#include <cmath>
#include <memory>

#include "shell/ui/Fonts.h"
#include "outputs/WriteTarget.h"

namespace velmora {

namespace {

// Serves both as the width of a saved picture and as the width at which a chart is laid out before
// scaling.
constexpr int kPictureWidth = 1200;
constexpr int kChartHeight = 640;

QValueAxis* valueAxis(const QString& title, double low, double high) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setTitleFont(songFont(10));
    axis->setLabelsFont(songFont(9));
    // An empty or reversed range is widened to one unit, so the axis always has a span.
    axis->setRange(low, high > low ? high : low + 1);
    // Rounds the ends to even steps, so it must follow setRange; the final range can be wider than
    // the one passed in.
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%g"));
    return axis;
}

// A scale that includes 0 and a little room above the highest value.
std::pair<double, double> range(const QList<double>& values) {
    // Starting from 0 and 1 gives an empty list a usable scale of 0 to 1.05. Values of 40 and 95
    // give 0 to 99.75, and NaN entries are passed over.
    double low = 0, high = 1;
    for (double v : values)
        if (!std::isnan(v)) low = std::min(low, v), high = std::max(high, v);
    return {low, high * 1.05};
}

}  // namespace

// The chart comes back without an owner; the caller must hand it to a view or a scene.
QChart* makeChart(const ChartPlan& plan) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(plan.title);
    chart->setTitleFont(songFont(13, true));
    chart->legend()->setFont(songFont(9));
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setBackgroundRoundness(0);
    QList<double> all;
    if (plan.kind == ChartPlan::Kind::Scatter) {
        auto* series = new QScatterSeries;
        series->setName(plan.yTitle);
        series->setMarkerSize(7);
        QList<double> xs, ys;
        for (const QPointF& p : plan.points) {
            series->append(p);
            xs << p.x();
            ys << p.y();
        }
        chart->addSeries(series);
        chart->legend()->hide();
        // The low ends found here last only when there are no points. With x values from 400 to
        // 600 the scale becomes 380 to 630 before it is rounded.
        auto [xl, xh] = range(xs);
        auto [yl, yh] = range(ys);
        // Standard-score totals sit far from 0: a scale around them shows the spread.
        if (!xs.isEmpty()) xl = *std::min_element(xs.begin(), xs.end()) * 0.95, yl = *std::min_element(ys.begin(), ys.end()) * 0.95;
        QValueAxis* x = valueAxis(plan.xTitle, xl, xh);
        QValueAxis* y = valueAxis(plan.yTitle, yl, yh);
        // Both axes must belong to the chart before a series can be attached to them.
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        return chart;
    }
    auto* categories = new QBarCategoryAxis;
    categories->append(plan.categories);
    categories->setTitleText(plan.xTitle);
    categories->setTitleFont(songFont(10));
    categories->setLabelsFont(songFont(9));
    chart->addAxis(categories, Qt::AlignBottom);
    // Series are collected here because the value axis can only be made once all values are known;
    // they are attached at the end.
    QList<QAbstractSeries*> added;
    if (plan.kind == ChartPlan::Kind::Bars) {
        auto* bars = new QBarSeries;
        for (const ChartSeries& s : plan.series) {
            auto* set = new QBarSet(s.name);
            for (double v : s.values) *set << v;
            // The bar series owns its sets, and the chart in turn owns the series.
            bars->append(set);
            all << s.values;
        }
        chart->addSeries(bars);
        added << bars;
    } else {
        for (const ChartSeries& s : plan.series) {
            auto* line = new QLineSeries;
            line->setName(s.name);
            line->setPointsVisible(true);
            // The x position is the category's index, even after a skipped NaN, so later points
            // still stand over their own category.
            for (int i = 0; i < s.values.size(); ++i)
                if (!std::isnan(s.values[i])) line->append(i, s.values[i]);
            chart->addSeries(line);
            added << line;
            all << s.values;
        }
    }
    auto [low, high] = range(all);
    QValueAxis* y = valueAxis(plan.yTitle, low, high);
    // Counts of students are whole: no ticks at 0.5 for a handful of them.
    const bool whole = std::all_of(all.cbegin(), all.cend(), [](double v) { return std::isnan(v) || v == std::floor(v); });
    // high already carries the 5 percent of headroom, so the limit of 10 is scaled alike and the
    // headroom is divided out again below. A highest count of 4 arrives as 4.2 and gives an axis
    // from 0 to 4 with 5 ticks, one per whole number.
    if (whole && low == 0 && high <= 10 * 1.05) {
        y->setRange(0, std::max(1.0, std::ceil(high / 1.05)));
        y->setTickCount(int(y->max()) + 1);
        y->setLabelFormat(QStringLiteral("%d"));
    }
    chart->addAxis(y, Qt::AlignLeft);
    // Without attaching, the series would not follow the scales set above.
    for (QAbstractSeries* s : added) {
        s->attachAxis(categories);
        s->attachAxis(y);
    }
    return chart;
}

void paintCharts(QPainter& painter, const QRectF& target, const QList<ChartPlan>& charts) {
    // Also keeps the division below from dividing by zero.
    if (charts.isEmpty()) return;
    const double height = target.height() / charts.size();
    for (int i = 0; i < charts.size(); ++i) {
        // A scene for each chart: leaving the loop body destroys it together with its chart.
        QGraphicsScene scene;
        QChart* chart = makeChart(charts[i]);
        scene.addItem(chart);  // the scene owns it
        // Laid out at screen size, then scaled onto the target, so that a page of
        // high resolution gets the same proportions of text to bars.
        const QSizeF logical(kPictureWidth, kPictureWidth * height / target.width());
        // The layout has the same aspect ratio as the chart's strip of the target, so
        // KeepAspectRatio leaves no margin. A strip of 600 by 320 is laid out at 1200 by 640 and
        // halved.
        chart->setGeometry(QRectF(QPointF(0, 0), logical));
        scene.setSceneRect(QRectF(QPointF(0, 0), logical));
        scene.render(&painter, QRectF(target.left(), target.top() + i * height, target.width(), height),
                     scene.sceneRect(), Qt::KeepAspectRatio);
    }
}

// No charts still gives the height of one, so the picture never has a zero side; three charts give
// 1200 by 1920.
QSize chartsPictureSize(int chartCount) { return QSize(kPictureWidth, kChartHeight * std::max(1, chartCount)); }

bool saveChartsPicture(const QString& path, const QList<ChartPlan>& charts, QString* error) {
    WriteTarget target(path);
    if (!target.reserve(error)) return false;
    const QSize size = chartsPictureSize(int(charts.size()));
    // Only the suffix svg, in either case, selects SVG; any other name is written as PNG.
    const bool svg = QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0;
    if (svg) {
        QSvgGenerator generator;
        generator.setFileName(target.temporaryPath());
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        // value(0) gives a default plan for an empty list, where indexing would be out of range.
        generator.setTitle(charts.value(0).title);
        QPainter painter;
        if (!painter.begin(&generator)) {
            *error = QStringLiteral("无法写入 %1。").arg(path);
            return false;
        }
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        paintCharts(painter, QRectF(QPointF(0, 0), size), charts);
        // The generator completes the SVG when painting ends, so this must come before the commit.
        painter.end();
    } else {
        // RGB32 has no transparency, and a new image holds undefined pixels until it is filled.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCharts(painter, QRectF(QPointF(0, 0), size), charts);
        painter.end();
        // The format is named outright, so it does not depend on the suffix of the temporary file.
        QImageWriter writer(target.temporaryPath(), "png");
        if (!writer.write(image)) {
            *error = QStringLiteral("无法写入 %1：%2").arg(path, writer.errorString());
            return false;
        }
    }
    return target.commit(error);
}

}  // namespace velmora
