/*
 * Checks how a number is read from the start of free text, and how values are rounded half to even
 * and refused when they do not fit 16 or 32 bits.
 */
#include <gtest/gtest.h>

#include "core/Numbers.h"

using namespace velmora;

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
    struct Case {
        const char16_t* text;
        double value;
    };
    // Spaces, tabs and line feeds are skipped even inside a number, so "1 2 3" gives 123, but a
    // carriage return ends it, so "9\r\n8" gives 9. A d marks an exponent as e does; one without
    // digits is dropped.
    const Case cases[] = {
        {u"12 (30.00%)", 12},   {u" 85", 85},        {u"1 2 3", 123},     {u"\t-\n5", -5},
        {u"+7", 7},             {u".5", 0.5},        {u"-.25", -0.25},    {u"100.", 100},
        {u"1.2.3", 1.2},        {u"1e3", 1000},      {u"2E-1x", 0.2},     {u"12e", 12},
        {u"abc", 0},            {u"", 0},            {u"-", 0},           {u"学生甲 95", 0},
        {u"03010", 3010},       {u"9\r\n8", 9},      {u"33.3", 33.3},     {u"1d2", 100},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(leadingNumber(QString::fromUtf16(c.text)), c.value)
            << QString::fromUtf16(c.text).toStdString();
    }
    EXPECT_FALSE(startsWithNumber(QStringLiteral("abc")));
    EXPECT_TRUE(startsWithNumber(QStringLiteral(" 0")));
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(roundHalfEven(84.5), 84);
    EXPECT_EQ(roundHalfEven(85.5), 86);
    EXPECT_EQ(roundHalfEven(84.33), 84);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(-3.5), -4);
    EXPECT_EQ(roundHalfEven(65.5), 66);
    EXPECT_EQ(roundHalfEven(64.5), 64);
    int16_t s = 0;
    EXPECT_FALSE(toInt16(32767.5, &s));  // rounds to 32768
    // The range applies after rounding: -32768.4 becomes -32768, which just fits.
    EXPECT_TRUE(toInt16(-32768.4, &s));
    EXPECT_EQ(s, -32768);
    int32_t l = 0;
    EXPECT_FALSE(toInt32(2147483648.0, &l));
}
