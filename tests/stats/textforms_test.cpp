/*
 * Checks how numbers, dates and report tables become text. The number forms give the cell texts,
 * with an optional cut or percentage; displayWidth measures text in columns, two for a Chinese
 * character; and the two report functions join labels and cells into lines ended by CR LF, using
 * such widths to line up the columns. The expected strings are exact, so a changed blank in a
 * label, cell or gap shows as a failure.
 */
#include <gtest/gtest.h>

#include "stats/ReportTable.h"
#include "stats/Settings.h"
#include "stats/TextForms.h"

// Readable failures: QString as UTF-8 in quotes.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

QStringList lines(const QString& text) {
    return text.split(u"\r\n"_s);
}

}  // namespace

// The spaced form keeps a place for the sign, a blank or a minus, and drops the zero before the
// point; the plain form has no blank and keeps the zero. Single gives up to seven significant
// digits and Double fifteen. Large or very small values turn to an exponent, as 12345678 does with
// 1.234568E+07.
TEST(NumberForms, SpacedAndPlainDigits) {
    struct Case {
        double value;
        Precision precision;
        const char16_t* spaced;
        const char16_t* plain;
    };
    const Case cases[] = {
        {3, Precision::Single, u" 3", u"3"},
        {256, Precision::Single, u" 256", u"256"},
        {256.0f / 3.0f, Precision::Single, u" 85.33334", u"85.33334"},
        {256.0 / 3.0, Precision::Single, u" 85.33334", u"85.33334"},  // held as a single
        {std::sqrt(2.0 / 9.0), Precision::Double, u" .471404520791032", u"0.471404520791032"},
        {0.5, Precision::Single, u" .5", u"0.5"},
        {-0.25, Precision::Double, u"-.25", u"-0.25"},
        {0, Precision::Single, u" 0", u"0"},
        {-0.0, Precision::Double, u" 0", u"0"},
        {-3, Precision::Single, u"-3", u"-3"},
        {100.5, Precision::Single, u" 100.5", u"100.5"},
        {100, Precision::Double, u" 100", u"100"},
        {12.34f, Precision::Single, u" 12.34", u"12.34"},
        {0.1f, Precision::Double, u" .100000001490116", u"0.100000001490116"},
        {1234567.5, Precision::Single, u" 1234568", u"1234568"},
        {12345678, Precision::Single, u" 1.234568E+07", u"1.234568E+07"},
        {0.00001, Precision::Double, u" 1E-05", u"1E-05"},
        {32767, Precision::Single, u" 32767", u"32767"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spacedNumberText(c.value, c.precision), QString::fromUtf16(c.spaced)) << c.value;
        EXPECT_EQ(numberText(c.value, c.precision), QString::fromUtf16(c.plain)) << c.value;
    }
    // The analyses cut these forms; the raw text must give the documented cuts.
    EXPECT_EQ(spacedNumberText(256.0f / 3.0f, Precision::Single).left(5), u" 85.3"_s);
    EXPECT_EQ(spacedNumberText(std::sqrt(2.0 / 9.0), Precision::Double).left(6), u" .4714"_s);
    // This cut leaves a bare point and loses the half; cutNumberText rounds in such a case.
    EXPECT_EQ(spacedNumberText(100.5f, Precision::Single).left(5), u" 100."_s);
    EXPECT_EQ(spacedNumberText(100.0f, Precision::Single).left(5), u" 100"_s);
    EXPECT_EQ(u' ' + percentText(3.0 / 3), u" 100.00%"_s);
    EXPECT_EQ(spacedNumberText(3, Precision::Single) + u" ("_s + percentText(3.0 / 3) + u')',
              u" 3 (100.00%)"_s);
}

// Rounding works on the decimal value and not on its binary neighbour: 0.01005 is 1.005 percent,
// which a double holds as slightly less, and must still give 1.01%. A negative ratio that rounds
// to nothing loses its sign, so -0.00001 gives 0.00%.
TEST(NumberForms, PercentRoundsTheDecimalHalfAwayFromZero) {
    struct Case {
        double ratio;
        const char16_t* text;
    };
    const Case cases[] = {
        {0.8889, u"88.89%"},
        {0, u"0.00%"},
        {1, u"100.00%"},
        {3.0 / 85, u"3.53%"},
        {75.0 / 85, u"88.24%"},
        {0.885, u"88.50%"},
        {0.01005, u"1.01%"},
        {0.00125, u"0.13%"},
        {0.00124, u"0.12%"},
        {0.0000499, u"0.00%"},
        {0.00005, u"0.01%"},
        {2.0 / 3, u"66.67%"},
        {-0.00125, u"-0.13%"},
        {-0.00001, u"0.00%"},
        {123.456789, u"12345.68%"},
        {static_cast<float>(75.0f / 85.0f), u"88.24%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentText(c.ratio), QString::fromUtf16(c.text)) << c.ratio;
}

// The text is cut to the width, blank or sign included, as long as a decimal is left. If the cut
// would end at the point or inside the whole part, the value is rounded to a whole number instead:
// 1234.56 at 6 would end as " 1234.", so it becomes " 1235".
TEST(NumberForms, CutAveragesNeverLoseTheWholePart) {
    struct Case {
        double value;
        int width;
        const char16_t* text;
    };
    const Case cases[] = {
        {256.0 / 3.0, 5, u" 85.3"},    // the described cut
        {99.99, 5, u" 99.9"},          // still cut, not rounded up
        {85, 5, u" 85"},               // fits: unchanged
        {101.98, 5, u" 102"},          // " 101." would read 101
        {101.25, 5, u" 101"},
        {-101.5, 5, u"-102"},          // half away from zero
        {123456.7, 5, u" 123457"},     // wider when the whole part needs it
        {13.0312, 6, u" 13.03"},
        {1234.56, 6, u" 1235"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutNumberText(c.value, Precision::Double, c.width), QString::fromUtf16(c.text))
            << c.value << " at " << c.width;
}

TEST(NumberForms, DateIsTwoDigitsEach) {
    EXPECT_EQ(dateText(QDate(2007, 5, 7)), u"07/05/07"_s);
    EXPECT_EQ(dateText(QDate(2024, 12, 31)), u"24/12/31"_s);
    EXPECT_EQ(dateText(QDate(2000, 1, 1)), u"00/01/01"_s);
}

TEST(Gbk, WidthsAndBytes) {
    EXPECT_EQ(displayWidth(QString()), 0);
    EXPECT_EQ(displayWidth(u" 85"_s), 3);
    // Three Chinese characters take two columns each, and two blanks and two digits one each: 6 +
    // 4 = 10.
    EXPECT_EQ(displayWidth(u" 学生甲 95"_s), 10);
    EXPECT_EQ(displayWidth(u"一班 "_s), 5);
    EXPECT_EQ(displayWidth(u"（）"_s), 4);    // full-width brackets are GBK two-byte
    EXPECT_EQ(displayWidth(u"😀"_s), 1);       // not in GBK: counts 1, saved as "?"
    EXPECT_EQ(displayWidth(u"\u0E01"_s), 1);  // Thai: not in GBK
    EXPECT_EQ(toGbk(u"A学"_s), QByteArray("A\xD1\xA7"));
    // The emoji is two UTF-16 units but gives one question mark, so the bytes agree with the width
    // of 1 above.
    EXPECT_EQ(toGbk(u"x😀\u0E01\r\n"_s), QByteArray("x??\r\n"));
    EXPECT_EQ(toGbk(QString()), QByteArray());
}

TEST(RowLabels, WidthsAndCounts) {
    const QStringList& single = singleRowLabels();
    ASSERT_EQ(single.size(), 35);
    EXPECT_EQ(single[0], u"  名    称 "_s);
    EXPECT_EQ(single[25], u"   成----1"_s);
    EXPECT_TRUE(single[34].isEmpty());
    // The first two labels are one column wider than the rest. Their cells hold names without a
    // leading blank, while number cells bring one, so both texts start at the same place.
    for (int r = 0; r < 34; ++r) EXPECT_EQ(displayWidth(single[r]), r < 2 ? 11 : 10) << r;

    const QStringList& classes = classRowLabels();
    ASSERT_EQ(classes.size(), 39);
    EXPECT_EQ(classes[0], u" 班      级 "_s);
    EXPECT_EQ(classes[14], u" 总 分 >800"_s);
    EXPECT_EQ(classes[37], u"   单----9"_s);
    EXPECT_TRUE(classes[38].isEmpty());
    for (int r = 0; r < 38; ++r)
        EXPECT_EQ(displayWidth(classes[r]), r < 2 ? 12 : (r < 29 ? 11 : 10)) << r;
}

TEST(SingleReportText, TitleAndFrame) {
    ReportTable table;
    table.cell(0, 0) = u"期末"_s;
    table.reportColumns = 1;
    const QString text = singleReportText(table, StatsSettings{}, singleRowLabels(), 20, 10);
    const QStringList l = lines(text);
    // An empty line, the title, another empty line and the 35 rows: row r of the table is
    // therefore piece 3 + r.
    ASSERT_EQ(l.size(),
              1 + 1 + 1 + 35 + 1);  // the split leaves an empty piece after the last CR LF
    EXPECT_TRUE(text.startsWith(u"\r\n"_s));
    EXPECT_EQ(l[1], QString(20, u' ') + u"学生成绩统计分析表(按 60分及格 80优秀统计)"_s +
                        QString(10, u' '));
    EXPECT_TRUE(l[2].isEmpty());
    EXPECT_EQ(l[3], u"  名    称      期末"_s);
    EXPECT_TRUE(l[3 + 34].isEmpty());  // row 34: no label, no cells
    EXPECT_TRUE(text.endsWith(u"\r\n"_s));
    EXPECT_EQ(text.count(u'\n'), text.count(u"\r\n"_s));
}

TEST(SingleReportText, CellsTakeThirteenColumns) {
    ReportTable table;
    const auto line = [&table](int row) {
        return lines(singleReportText(table, StatsSettings{}, singleRowLabels(), 18, 18))[3 + row];
    };
    table.cell(3, 0) = u" 45"_s;
    EXPECT_EQ(line(3), u"  参考人数      45"_s);
    EXPECT_EQ(line(3).size(), 14);
    EXPECT_EQ(displayWidth(line(3)), 18);

    table.cell(3, 2) = u" 40"_s;
    // " 45" is padded by 10 to fill its 13 columns, and the empty column 1 still takes 13 blanks
    // because column 2 has text.
    EXPECT_EQ(line(3), u"  参考人数      45"_s + QString(10 + 13, u' ') + u" 40"_s);

    table.cell(1, 0) = u"一班 "_s;  // width 5: 8 blanks follow
    table.cell(1, 1) = u"二班"_s;
    EXPECT_EQ(line(1), u"  班    级      一班 "_s + QString(8, u' ') + u"二班"_s);

    table.cell(25, 0) = u" 学生甲 95"_s;
    EXPECT_EQ(line(25), u"   成----1      学生甲 95"_s);

    // Printing ends with column 20, and a row without printed cells ends right after its label.
    table.cell(5, 21) = u"hidden"_s;
    EXPECT_EQ(line(5), u"  平 均 分"_s);
    table.cell(5, 20) = u" 20"_s;
    EXPECT_EQ(line(5), u"  平 均 分"_s + QString(5 + 20 * 13, u' ') + u" 20"_s);
}

TEST(SingleReportText, WideCellIsKeptWholeWithOneBlank) {
    ReportTable table;
    table.cell(1, 0) = u"实验中学高一年级三班"_s;  // width 20
    table.cell(1, 1) = u"二班"_s;
    table.cell(26, 0) = u" 欧阳一二三四五六 98"_s;  // width 20
    table.cell(26, 1) = u" 学生乙 90"_s;
    const QStringList l =
        lines(singleReportText(table, StatsSettings{}, singleRowLabels(), 18, 18));
    // A cell wider than 13 gets one blank and pushes the rest of its line to the right, so its
    // text is neither shortened nor run into the next. The second line shows two blanks because
    // the next cell brings its own.
    EXPECT_EQ(l[3 + 1], u"  班    级      实验中学高一年级三班 二班"_s);
    EXPECT_EQ(l[3 + 26], u"   绩----2      欧阳一二三四五六 98  学生乙 90"_s);
    // A cell of exactly 13 columns still gets no padding.
    EXPECT_EQ(cellPadding(13, 13), 0);
    EXPECT_EQ(cellPadding(14, 13), 1);
    EXPECT_EQ(cellPadding(0, 13), 13);
}

TEST(SingleReportText, TitleFollowsTheMarks) {
    StatsSettings settings;
    settings.passScore = 72;
    settings.excellentScore = 108;
    ReportTable table;
    const QStringList l = lines(singleReportText(table, settings, singleRowLabels(), 18, 18));
    EXPECT_EQ(l[1], QString(18, u' ') + u"学生成绩统计分析表(按 72分及格 108优秀统计)"_s +
                        QString(18, u' '));
}

TEST(ClassReportText, TitleAndRows) {
    ReportTable table;
    table.cell(0, 0) = u"三一班"_s;
    table.cell(2, 0) = u" 25"_s;
    table.cell(3, 0) = u" 20 (80.00%)"_s;
    table.cell(3, 1) = u" 24 (80.00%)"_s;
    table.cell(29, 0) = u" 学生甲 612"_s;
    table.cell(38, 0) = u"x"_s;
    table.cell(0, 21) = u"hidden"_s;
    const QString text = classReportText(table, StatsSettings{});
    const QStringList l = lines(text);
    ASSERT_EQ(l.size(), 3 + 39 + 1);
    EXPECT_TRUE(l[0].isEmpty());
    // The indent of 30 and the tail of 18 are not passed in here, while the single-subject report
    // takes both as arguments.
    EXPECT_EQ(l[1], QString(30, u' ') + u"班级成绩统计分析表(按 60分及格 80优秀统计)"_s +
                        QString(18, u' '));
    EXPECT_TRUE(l[2].isEmpty());
    EXPECT_EQ(l[3 + 0], u" 班      级      三一班"_s);
    EXPECT_EQ(l[3 + 2], u" 参 考 人数      25"_s);
    // " 20 (80.00%)" is 12 wide, so one blank of padding and the leading blank of the next cell
    // make two.
    EXPECT_EQ(l[3 + 3], u" 全 科 及格      20 (80.00%)  24 (80.00%)"_s);
    EXPECT_EQ(l[3 + 29], u"   成----1      学生甲 612"_s);
    // Row 38 has no label, yet the gap of 5 still stands before its cell.
    EXPECT_EQ(l[3 + 38], u"     x"_s);
    // No cell is set in this row, so no blanks trail the label.
    EXPECT_EQ(l[3 + 13], u" 最 低 总分"_s);
}
