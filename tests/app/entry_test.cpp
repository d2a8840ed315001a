/*
 * Covers the rules for typed student numbers: which texts count as a number, what number is
 * offered next, and how a student is found by number. The first two work on text alone, while
 * findStudent walks the records of a bound book. The two readings differ in strictness, since
 * numberValue needs the whole text to be a number and nextStudentNumber makes do with a leading
 * one.
 */
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "app/Entry.h"
#include "gradebook/RecordSet.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Makes one row per entry, in the given order; a default QVariant gives a student without a
// number.
QList<QVariantMap> numbered(const QList<QVariant>& numbers) {
    QList<QVariantMap> rows;
    for (const QVariant& n : numbers) rows << QVariantMap{{QStringLiteral("学号"), n}};
    return rows;
}

}  // namespace

TEST(Entry, StudentNumbersReadAsWholeNumbersOnly) {
    struct Case {
        const char16_t* text;
        bool number;
        double value;
    };
    // Surrounding spaces, a sign, leading zeros and a decimal part are accepted. A space inside, a
    // thousands comma, trailing letters, nan and inf are not.
    const Case cases[] = {
        {u"3010", true, 3010},  {u"03010", true, 3010}, {u" 3010 ", true, 3010},
        {u"+3010", true, 3010}, {u"30.10", true, 30.1}, {u"-0", true, 0},
        {u"", false, 0},        {u"  ", false, 0},      {u"abc", false, 0},
        {u"30a", false, 0},     {u"3 010", false, 0},   {u"1,000", false, 0},
        {u"nan", false, 0},     {u"inf", false, 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // Starts at -1, which no case expects, so a number that was accepted but never written to
        // value shows up as a mismatch.
        double value = -1;
        EXPECT_EQ(numberValue(text, &value), c.number) << text.toStdString();
        if (c.number) {
            EXPECT_EQ(value, c.value) << text.toStdString();
        }
    }
}

TEST(Entry, NextNumberIsTheLeadingNumberPlusOneInPlainDecimal) {
    // A text with no leading number counts as 0 and gives 1. 12x is read as 12 and 1e3 as 1000,
    // leading zeros are dropped, and a twelve-digit number must not come out in exponent form.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"3010", u"3011"},
        {u"03010", u"3011"},
        {u"9", u"10"},
        {u" 5", u"6"},
        {u"", u"1"},
        {u"abc", u"1"},
        {u"12x", u"13"},
        {u"2.5", u"3.5"},
        {u"-1", u"0"},
        {u"1e3", u"1001"},
        {u"201309001234", u"201309001235"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(nextStudentNumber(QString::fromUtf16(in)), QString::fromUtf16(out))
            << QString::fromUtf16(in).toStdString();
}

TEST(Entry, FindingWalksInOrderPassingEmptyNumbersAndStopsAtOneThatIsNotANumber) {
    TempFolder dir;
    const QString path = makeSingleBook(
        dir.path(QStringLiteral("f.vmb")),
        numbered({QVariant(), QStringLiteral("03010"), QStringLiteral("3010"),
                  QStringLiteral("3011"), QStringLiteral("A1"), QStringLiteral("3012")}));
    RecordSet records;
    ASSERT_TRUE(records.bind(path));
    using O = StudentSearch::Outcome;
    struct Case {
        const char16_t* typed;
        O outcome;
        int row;
    };
    // Rows count from 0 and the empty number in row 0 is passed over. 3010 meets 03010 in row 1
    // before the exact text in row 2. 3012 stands in row 5, but the walk stops at A1 in row 4, as
    // it does for the absent 999. Typed text that is no number gives row -1.
    const Case cases[] = {
        {u"3010", O::Found, 1},   {u" 3010", O::Found, 1}, {u"03011", O::Found, 3},
        {u"3012", O::Stopped, 4}, {u"999", O::Stopped, 4}, {u"abc", O::NotANumber, -1},
        {u"", O::NotANumber, -1},
    };
    for (const Case& c : cases) {
        const StudentSearch s = findStudent(records, QString::fromUtf16(c.typed));
        EXPECT_EQ(s.outcome, c.outcome) << QString::fromUtf16(c.typed).toStdString();
        EXPECT_EQ(s.row, c.row) << QString::fromUtf16(c.typed).toStdString();
    }

    const QString plain =
        makeSingleBook(dir.path(QStringLiteral("p.vmb")), numbered({QStringLiteral("1")}));
    ASSERT_TRUE(records.bind(plain));
    EXPECT_EQ(findStudent(records, QStringLiteral("2")).outcome, O::NotFound);
    EXPECT_EQ(findStudent(records, QStringLiteral("2")).row, 1);  // past the last record
    ASSERT_TRUE(records.bind(makeSingleBook(dir.path(QStringLiteral("e.vmb")))));
    EXPECT_EQ(findStudent(records, QStringLiteral("1")).outcome, O::Empty);
}
