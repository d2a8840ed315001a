#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "analysis/Analyses.h"
#include "outputs/Charts.h"

namespace velmora {

// What a report window prints: its text (a statistics report), or its tables and
// drafted text (a year-group analysis); then each chart that was made, on a page
// of its own.
struct PrintSource {
    QString title;
    QString text;
    QList<AnalysisTable> tables;
    QString draft;
    QList<ChartPlan> charts;
    QDate date;
};

}  // namespace velmora
