#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace velmora {

class Db;
struct AnalysisTable;
struct ReportTable;

// What one chart shows, taken from a report's own figures so that the picture
// and the table can never disagree. Drawing it is the windows' business.
struct ChartSeries {
    QString name;
    QList<double> values;  // one per category
};

struct ChartPlan {
    enum class Kind { Bars, Lines, Scatter };
    Kind kind = Kind::Bars;
    QString title;
    QStringList categories;     // Bars and Lines: the labels along the bottom
    QList<ChartSeries> series;  // Bars and Lines
    QList<QPointF> points;      // Scatter
    QString xTitle, yTitle;
};

// The first line of a report text that holds anything, without its blanks.
QString reportTitle(const QString& text);

// The full marks of the books' subjects, by column name, when every book has
// 考试设置; empty when one has none (or cannot be read), as a classic book knows
// no full marks.
using FullMarks = QHash<QString, double>;
FullMarks chartFullMarks(const QStringList& books);
FullMarks chartFullMarks(const Db& db);

// The charts of a statistics report (the text tells its layout): for a
// single-subject report the band counts of every column and the average and pass
// rate per column, for a class report the total-score bands per class. None for
// an empty table. With the full marks of every subject shown, the empty bands
// that start above the highest of them are left out (a subject out of 100 has no
// 110--129 or 130--150).
QList<ChartPlan> reportCharts(const ReportTable& table, const QString& text, const FullMarks& fullMarks = {});

// The charts of a year-group table: 班级对比 gives the average and the pass rate
// of each class per subject, 进步分析 a scatter of this exam's 标准分总分 against
// the last one's. Other tables have none.
QList<ChartPlan> analysisCharts(const AnalysisTable& table);

// The leading number of a report cell (" 12 (40.00%)" gives 12, " 88.89%" gives
// 88.89, "+3" gives 3); none for a cell without one.
bool cellNumber(const QString& cell, double* value);

}  // namespace velmora
