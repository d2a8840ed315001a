#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

namespace velmora {

struct ReportTable;
struct StatsSettings;

// Precision in which a statistic was computed before it is written: single-
// precision values print with at most 7 significant digits, doubles with 15.
enum class Precision { Single, Double };

// A number with a sign position: " 85", "-3", " .5", " 0". Trailing zeros and a
// bare trailing point are dropped; no 0 before the point below 1. Never the
// machine's locale.
QString spacedNumberText(double value, Precision precision);
// spacedNumberText cut to width characters, as the reports print averages: " 85.3" for
// 85.333 at 5. Where the cut would leave a whole part with a bare point (101.98 at 5
// gives " 101."), the value reads truncated, so it is rounded to whole instead, wider
// than width if the whole part needs it.
QString cutNumberText(double value, Precision precision, int width);
// The same digits without the sign position, with a 0 before the point: "85.33334", "0.5", "-3".
QString numberText(double value, Precision precision);
// r x 100 with exactly two decimals, half away from zero, then "%": "88.89%".
QString percentText(double ratio);
// Today's date as the reports print it: "yy/mm/dd".
QString dateText(const QDate& date);
// Width in report columns: 1 for a character GBK writes in one byte, 2 for two.
// A character GBK cannot encode counts 1 (it is saved as "?").
int displayWidth(const QString& text);
// The text in GBK (code page 936), as report files are written; a character GBK
// cannot encode becomes "?".
QByteArray toGbk(const QString& text);
// The report text as 保存 writes it: GBK, then CR LF.
QByteArray savedReportBytes(const QString& text);

// The 35 row labels of the single-subject report.
const QStringList& singleRowLabels();
// The 39 row labels of the class report.
const QStringList& classRowLabels();

// Every report cell takes 13 report columns; the layouts show columns 0-20 (column 21
// never) and the single-subject layout rows 0-34.
inline constexpr int kReportCellWidth = 13;
inline constexpr int kShownReportColumns = 21;
inline constexpr int kSingleReportRows = 35;

// Blanks written after a cell of the given width in a column of room report columns.
// A cell wider than its column is written whole and followed by one blank, so that
// it never runs into the next cell; the later cells of its line shift right.
int cellPadding(int width, int room);

// The start of every report text: an empty line, the title (heading, the pass and
// excellent marks) between indent and tail blanks, another empty line; CR LF ends.
QString reportTitleLines(const QString& heading, const StatsSettings& settings, int indent,
                         int tail);

// The single-subject report text built from the report table (rows 0-34,
// columns 0-20), CR LF line ends.
QString singleReportText(const ReportTable& table, const StatsSettings& settings,
                         const QStringList& labels, int titleIndent, int titleTail);
// The class report text (rows 0-38, columns 0-20).
QString classReportText(const ReportTable& table, const StatsSettings& settings);

}  // namespace velmora
