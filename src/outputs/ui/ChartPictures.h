#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include "outputs/Charts.h"

class QChart;
class QPainter;

namespace velmora {

// A Qt chart of the plan, with Chinese axis titles, legend and title. The caller owns it.
QChart* makeChart(const ChartPlan& plan);

// Draws the charts one under the other into target (a page, an image).
void paintCharts(QPainter& painter, const QRectF& target, const QList<ChartPlan>& charts);

// The charts as one picture, one under the other: .svg as SVG, anything else as
// PNG. Written whole or not at all; false with a sentence naming the file.
bool saveChartsPicture(const QString& path, const QList<ChartPlan>& charts, QString* error);

// The size of that picture in pixels.
QSize chartsPictureSize(int chartCount);

}  // namespace velmora
