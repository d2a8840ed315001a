/*
 * Turns marks, ratios, dates and whole report tables into the exact text of the statistics
 * reports. The number writers share plainDigits: spacedNumberText adds the sign position to its
 * digits, and cutNumberText shortens that result. Each report is a title, then one reportLine per
 * table row, then the table's notes. Row r takes label r, so the label lists must keep the order
 * and number of the table rows. The only state kept between calls is the two label lists, built on
 * first use.
 */
#include "stats/TextForms.h"

#include "stats/ReportTable.h"
#include "stats/Settings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// The value rounded to the precision's significant digits, in plain decimal with
// trailing zeros dropped, "0" for zero (negative zero included). Magnitudes that
// marks never reach fall back to an exponent ("1.234568E+07", "1E-05").
QString plainDigits(double value, Precision precision) {
    if (value == 0.0) return QStringLiteral("0");
    int digits = 15;
    if (precision == Precision::Single) {
        // The value goes through float before printing, so its rounding shows in the seventh
        // digit: 85.333333 becomes 85.3333358... and prints as 85.33334.
        value = static_cast<float>(value);
        digits = 7;
    }
    QString text = QString::number(value, 'g', digits);
    text.replace(u'e', u'E');
    return text;
}

}  // namespace

QString spacedNumberText(double value, Precision precision) {
    QString text = plainDigits(value, precision);
    // The point is part of the test, so a lone "0" keeps its digit while "0.5" becomes ".5".
    if (text.startsWith(u"0."))
        text.remove(0, 1);
    else if (text.startsWith(u"-0."))
        text.remove(1, 1);
    if (!text.startsWith(u'-')) text.prepend(u' ');
    return text;
}

QString cutNumberText(double value, Precision precision, int width) {
    const QString text = spacedNumberText(value, precision);
    // Text that already fits is returned as it is, without padding to width.
    if (text.size() <= width) return text;
    const QString cut = text.left(width);
    // A usable cut keeps the point and at least one decimal. 12345.6 at 5 would leave " 1234", a
    // different number, so a cut without a point is refused as well.
    if (cut.contains(u'.') && !cut.endsWith(u'.')) return cut;
    // 101.98 at 5 arrives here and becomes " 102". Rounding -0.4 gives negative zero, which
    // plainDigits writes as "0".
    return spacedNumberText(std::round(value), Precision::Double);
}

QString numberText(double value, Precision precision) {
    return plainDigits(value, precision);
}

// The ratio times 100 is taken as the decimal that the double shows to 15
// significant digits (what the number "is" to a reader) and that decimal is rounded
// half away from zero to hundredths. Rounding the binary value itself would turn
// 1.005 (stored as 1.00499999...) into 1.00.
QString percentText(double ratio) {
    const double percent = ratio * 100.0;
    // Infinity and NaN have no digits to take apart below and no defined integer conversion, so
    // they leave here as words followed by "%".
    if (!std::isfinite(percent)) return QString::number(percent) + u'%';
    const double magnitude = std::fabs(percent);
    int64_t hundredths = 0;
    // From 1e12 upwards, 15 significant digits end at the hundredths or before them, so there is
    // nothing left to divide away. Below it, shift is 0 or more.
    if (magnitude >= 1e12) {
        hundredths = std::llround(magnitude * 100.0);
    } else if (magnitude > 0.0) {
        // "d.dddddddddddddde±x": 15 significant digits and the power of ten.
        const QString scientific = QString::number(magnitude, 'e', 14);
        const qsizetype e = scientific.indexOf(u'e');
        const int exponent = scientific.mid(e + 1).toInt();
        QString mantissa = scientific.left(e);
        mantissa.remove(u'.');
        const int64_t digits = mantissa.toLongLong();  // value = digits x 10^(exponent - 14)
        const int shift = 12 - exponent;               // hundredths = digits / 10^shift
        // 10^18 is the largest power of ten that an int64_t holds. A larger shift means less than
        // 0.000001 %, which leaves hundredths at 0.
        if (shift <= 18) {
            int64_t divisor = 1;
            for (int i = 0; i < shift; ++i) divisor *= 10;
            hundredths = digits / divisor;
            // A remainder of half the divisor or more rounds up. For 1.005 the digits are
            // 100500000000000 and shift is 12, so the quotient is 100 and the remainder 5 x 10^11,
            // exactly half: 101, written "1.01%".
            if (2 * (digits % divisor) >= divisor) ++hundredths;
        }
    }
    // The padding keeps two decimals: 5 hundredths give "0.05%", not "0.5%".
    QString text = QString::number(hundredths / 100) + u'.' +
                   QString::number(hundredths % 100).rightJustified(2, u'0') + u'%';
    // The sign is added only when something is left after rounding, so -0.001 % prints "0.00%" and
    // not "-0.00%".
    if (percent < 0.0 && hundredths != 0) text.prepend(u'-');
    return text;
}

QString dateText(const QDate& date) {
    if (!date.isValid()) return {};
    // C++ remainders keep the sign of the year, so the second step brings a negative one back into
    // 0-99: -1 becomes 99.
    return QString::asprintf("%02d/%02d/%02d", ((date.year() % 100) + 100) % 100, date.month(),
                             date.day());
}

// The nine best-student labels both reports end with: 成绩优异的学生名单 down
// the left edge, each character followed by four hyphens and its rank.
static QStringList bestStudentLabels() {
    QStringList labels;
    const QString characters = QStringLiteral("成绩优异的学生名单");
    for (int k = 0; k < 9; ++k)
        labels << QStringLiteral("   ") + characters.at(k) + QStringLiteral("----") + QString::number(k + 1);
    return labels;
}

const QStringList& singleRowLabels() {
    // 25 named rows, the nine student rows and one empty label make the 35 of kSingleReportRows.
    // The list is static, so the returned reference stays valid.
    static const QStringList labels = QStringList{
        QStringLiteral("  名    称 "),
        QStringLiteral("  班    级 "),
        QStringLiteral("  日    期"),
        QStringLiteral("  参考人数"),
        QStringLiteral("  总    分"),
        QStringLiteral("  平 均 分"),
        QStringLiteral("  及格人数"),
        QStringLiteral("  及 格 率"),
        QStringLiteral("  优秀人数"),
        QStringLiteral("  优 秀 率"),
        QStringLiteral("  最 高 分"),
        QStringLiteral("  最 低 分"),
        QStringLiteral("  全    距"),
        QStringLiteral("  标 准 差"),
        QStringLiteral("  130--150"),
        QStringLiteral("  110--129"),
        QStringLiteral("  100--109"),
        QStringLiteral("   90---99"),
        QStringLiteral("   80---89"),
        QStringLiteral("   70---79"),
        QStringLiteral("   60---69"),
        QStringLiteral("   50---59"),
        QStringLiteral("   40---49"),
        QStringLiteral("   30---39"),
        QStringLiteral("    0---29"),
    } + bestStudentLabels() + QStringList{QString()};
    return labels;
}

const QStringList& classRowLabels() {
    // 29 named rows, the nine student rows and one empty label: 39 in all.
    static const QStringList labels = QStringList{
        QStringLiteral(" 班      级 "),
        QStringLiteral(" 日      期 "),
        QStringLiteral(" 参 考 人数"),
        QStringLiteral(" 全 科 及格"),
        QStringLiteral(" 全 科 优秀"),
        QStringLiteral(" 一门不及格"),
        QStringLiteral(" 二门不及格"),
        QStringLiteral(" 三门不及格"),
        QStringLiteral(" 四门不及格"),
        QStringLiteral(" 五门不及格"),
        QStringLiteral(" 六门不及格"),
        QStringLiteral(" 全科不及格"),
        QStringLiteral(" 最 高 总分"),
        QStringLiteral(" 最 低 总分"),
        QStringLiteral(" 总 分 >800"),
        QStringLiteral(" 750----799"),
        QStringLiteral(" 700----749"),
        QStringLiteral(" 650----699"),
        QStringLiteral(" 600----649"),
        QStringLiteral(" 550----599"),
        QStringLiteral(" 500----549"),
        QStringLiteral(" 450----499"),
        QStringLiteral(" 400----449"),
        QStringLiteral(" 350----399"),
        QStringLiteral(" 300----349"),
        QStringLiteral(" 250----299"),
        QStringLiteral(" 200----249"),
        QStringLiteral(" 150----199"),
        QStringLiteral(" 100----149"),
    } + bestStudentLabels() + QStringList{QString()};
    return labels;
}

QString reportTitleLines(const QString& heading, const StatsSettings& settings, int indent,
                         int tail) {
    // The marks bring their own leading blank from spacedNumberText, so 60 and 80 read "按 60分及格
    // 80优秀统计".
    return QStringLiteral("\r\n") + QString(indent, u' ') + heading + u"(按"_s +
           spacedNumberText(settings.passScore, Precision::Single) + u"分及格"_s +
           spacedNumberText(settings.excellentScore, Precision::Single) + u"优秀统计)"_s +
           QString(tail, u' ') + u"\r\n\r\n"_s;
}

namespace {

// The classic title, or in a book with 考试设置 the one naming its lines.
QString tableTitleLines(const QString& heading, const ReportTable& table, const StatsSettings& settings, int indent,
                        int tail) {
    if (table.linesTitle.isEmpty()) return reportTitleLines(heading, settings, indent, tail);
    return u"\r\n"_s + QString(indent, u' ') + heading + table.linesTitle + QString(tail, u' ') + u"\r\n\r\n"_s;
}

QString notesText(const ReportTable& table) {
    // Without notes nothing is added, not even the separating empty line.
    QString text = table.notes.isEmpty() ? QString() : u"\r\n"_s;
    for (const QString& note : table.notes) text += u"说明："_s + note + u"\r\n"_s;
    return text;
}

}  // namespace

int cellPadding(int width, int room) {
    // A cell exactly as wide as its column gets no blank: 13 in 13 gives 0, 14 in 13 gives 1.
    return width > room ? 1 : room - width;
}

QString reportLine(const ReportTable& table, int row, const QString& label) {
    QString line = label + QString(5, u' ');
    for (int c = 0; c < kShownReportColumns - 1; ++c) {
        const QString& cell = table.cell(row, c);
        line += cell;
        // Padding counts report columns, not characters: 一班 takes four, so nine blanks follow it.
        line += QString(cellPadding(displayWidth(cell), kReportCellWidth), u' ');
    }
    line += table.cell(row, kShownReportColumns - 1);
    // Empty cells at the end of a row leave only padding, which is trimmed before the line end is
    // added.
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1) == u' ') --end;
    line.truncate(end);
    return line + u"\r\n"_s;
}

QString singleReportText(const ReportTable& table, const StatsSettings& settings,
                         const QStringList& labels, int titleIndent, int titleTail) {
    QString text = tableTitleLines(QStringLiteral("学生成绩统计分析表"), table, settings, titleIndent, titleTail);
    // value(r) gives an empty label when the list is shorter than the table, where an index would
    // go out of bounds.
    for (int r = 0; r < kSingleReportRows; ++r) text += reportLine(table, r, labels.value(r));
    return text + notesText(table);
}

QString classReportText(const ReportTable& table, const StatsSettings& settings) {
    QString text = tableTitleLines(QStringLiteral("班级成绩统计分析表"), table, settings, 30, 18);
    const QStringList& labels = classRowLabels();
    for (int r = 0; r < ReportTable::kRows; ++r) text += reportLine(table, r, labels.value(r));
    return text + notesText(table);
}

}  // namespace velmora
