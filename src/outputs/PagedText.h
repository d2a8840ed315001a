#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

struct AnalysisTable;

// A report text made to fit pages of a given width in report columns (a Chinese
// character takes two). Each part is a run of whole lines; a wide statistics
// report is cut between its cells into parts that each repeat the row labels
// and the title, and every other text is cut at the page width.
QList<QStringList> textParts(const QString& text, int pageColumns);

// A year-group table cut into tables no wider than pageColumns as tableText
// lays them out, each repeating the columns that name the row (班级, 学号, 姓名,
// 科目, 类别). The notes go with the last part.
QList<AnalysisTable> tableParts(const AnalysisTable& table, int pageColumns);

// The lines of a text cut at a display width; a Chinese character that would
// straddle the cut goes whole to the next piece.
QStringList cutLine(const QString& line, int from, int width);

}  // namespace velmora
