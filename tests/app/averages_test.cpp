/*
 * Tests the passes that fill 平均 and 总平 in a single-subject book, together with the weight parsing
 * and rounding they depend on. Marks are written to a temporary book, a pass runs over its
 * RecordSet, and the column is then read back from the file by path. The PassResult is checked
 * too, since it says how far the pass got and which students were treated specially. With exam
 * settings, computeRegularAverages runs before computeOverallMarks on the same book and under the
 * same status rule.
 */
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "app/Averages.h"
#include "exam/ExamBook.h"
#include "exam/ExamRules.h"
#include "gradebook/RecordSet.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

TEST(Averages, PercentagesAreReadAsLeadingNumbersAndMustAddUpExactly) {
    EXPECT_TRUE(weightsAddUp(readWeights(u"33.3"_s, u"33.3"_s, u"33.4"_s)));
    // The space inside the number is ignored and reading stops at the first character that cannot
    // belong to it, so this is 30 + 30 + 40 = 100. In the next line -50 counts as well: the sum is
    // tested, not the range of each share.
    EXPECT_TRUE(weightsAddUp(readWeights(u" 3 0%"_s, u"30abc"_s, u"40"_s)));
    EXPECT_TRUE(weightsAddUp(readWeights(u"-50"_s, u"150"_s, u""_s)));
    EXPECT_FALSE(weightsAddUp(readWeights(u"30"_s, u"30"_s, u"30"_s)));
    EXPECT_FALSE(weightsAddUp(readWeights(u"0.1"_s, u"64.1"_s, u"35.8"_s)));  // 99.99999999999999
    EXPECT_FALSE(weightsAddUp(readWeights({}, {}, {})));
}

TEST(Averages, AValueTheColumnCannotHoldEndsThePassKeepingTheStudentsDone) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(QStringLiteral("a.vmb")),
                                        {{{u"中期"_s, 0}, {u"期末"_s, 0}, {u"总平"_s, 7}},
                                         {{u"中期"_s, 80}, {u"期末"_s, 0}, {u"总平"_s, 7}},
                                         {{u"中期"_s, 0}, {u"期末"_s, 0}, {u"总平"_s, 7}}});
    RecordSet records;
    ASSERT_TRUE(records.bind(path));
    // The whole weight is on 中期. The first student has 0 there, so 0 is written; the second has
    // 80, and 80 × 1e10 / 100 = 8e9 does not fit the column. The pass stops on that record,
    // position 1 counted from zero, and the third student keeps the old 7.
    const PassResult result = computeOverallMarks(records, {0, 1e10, 0});
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(records.position(), 1);
    EXPECT_EQ(columnText(path, u"总平"_s), (QStringList{u"0"_s, u"7"_s, u"7"_s}));

    // A book of the other kind is left alone.
    RecordSet subjects;
    ASSERT_TRUE(
        subjects.bind(makeSubjectsBook(dir.path(u"g.vmb"_s), {u"语文"_s}, {{{u"语文"_s, 5}}})));
    EXPECT_FALSE(computeRegularAverages(subjects).completed);
    EXPECT_EQ(columnText(dir.path(u"g.vmb"_s), u"总分"_s), QStringList{QString()});
}

namespace {

// A single-subject book with 考试设置 (halves allowed), its cells typed as a
// teacher types them: marks, halves and status words.
struct ExamSingleBook {
    // Declared first and therefore destroyed last, after the records bound to a file inside it.
    TempFolder dir;
    QString path;
    RecordSet records;
    ExamBook exam;

    explicit ExamSingleBook(const QList<QStringList>& rows) {
        // Cell c of a row goes to columns[c - 1], because cell 0 is the name. The fifth cell
        // belongs to 平均, which the rows leave empty for the pass to fill.
        static const QStringList columns = {u"平时1"_s, u"平时2"_s, u"平时3"_s, u"平时4"_s,
                                            u"平均"_s,  u"中期"_s,  u"期末"_s};
        QList<QVariantMap> names;
        for (const QStringList& r : rows) names << QVariantMap{{u"姓名"_s, r.first()}};
        path = makeSingleBook(dir.path(u"exam.vmb"_s), names);
        // Checked with EXPECT because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(records.bind(path));
        ExamSettings settings;
        settings.halfMarks = true;
        QString why;
        // The settings must be in the book before ExamBook::load reads them, and exam must be
        // loaded before any mark is written through it. Half marks are switched on for entries
        // such as 87.5.
        EXPECT_TRUE(saveExamSettings(*records.db(), settings, &why)) << why.toStdString();
        EXPECT_TRUE(ExamBook::load(*records.db(), &exam, &why));
        for (int row = 0; row < rows.size(); ++row)
            for (int c = 1; c < rows[row].size(); ++c) {
                // An empty entry is never written, so the cell stays blank instead of holding a
                // mark of 0.
                if (rows[row][c].isEmpty()) continue;
                EXPECT_TRUE(writeMarkCell(records, exam, row, records.fieldIndex(columns[c - 1]), rows[row][c], &why))
                    << why.toStdString();
            }
    }
};

}  // namespace

// Worked by hand, 30/30/40:
//   甲 平时 70, 71 (70.5 -> 平均 71); 总平 .3×70.5 + .3×80 + .4×78 = 76.35 -> 76
//      (from the rounded 平均 it would be 76.5 -> 77)
//   乙 平时 80; 中期 75, 期末 75: 76.5 exactly -> 77 (half to even gave 76)
//   丙 平时 80, 90; 中期 免考, 期末 78: (85×30 + 78×40) ÷ 70 = 81
//   丁 平时 80; 中期 缺考, 期末 90: empty, or (2400 + 3600) ÷ 100 = 60 with 缺考 as 0
//   戊 平时 缺考, 60 (60, or 30 with 缺考 as 0); 中期 60, 期末 60: 60, or 51
//   己 平时 90, 中期 90, 期末 作弊 (sat with 0 by default): 54
//   庚 平时 87.5, 88 (87.75 -> 88); 中期 88.5, 期末 88.5: 88.275 -> 88
TEST(Averages, ABookWithExamSettingsRoundsHalfUpFromExactValuesAndCountsStatusesByItsRule) {
    const QList<QStringList> rows = {
        {u"甲"_s, u"70"_s, u"71"_s, {}, {}, {}, u"80"_s, u"78"_s},
        {u"乙"_s, u"80"_s, {}, {}, {}, {}, u"75"_s, u"75"_s},
        {u"丙"_s, u"80"_s, u"90"_s, {}, {}, {}, u"免考"_s, u"78"_s},
        {u"丁"_s, u"80"_s, {}, {}, {}, {}, u"缺考"_s, u"90"_s},
        {u"戊"_s, u"缺考"_s, u"60"_s, {}, {}, {}, u"60"_s, u"60"_s},
        {u"己"_s, u"90"_s, {}, {}, {}, {}, u"90"_s, u"作弊"_s},
        {u"庚"_s, u"87.5"_s, u"88"_s, {}, {}, {}, u"88.5"_s, u"88.5"_s},
    };
    const OverallWeights weights = readWeights(u"30"_s, u"30"_s, u"40"_s);
    struct Case {
        bool absentAsZero;
        const char16_t* averages;
        const char16_t* overall;
    };
    // One entry per student in row order, split at the bars. The empty entry between 81 and 60 is
    // 丁, who gets no 总平 when 缺考 is not counted as 0.
    const Case cases[] = {
        {false, u"71|80|85|80|60|90|88", u"76|77|81||60|54|88"},
        {true, u"71|80|85|80|30|90|88", u"76|77|81|60|51|54|88"},
    };
    for (const Case& c : cases) {
        // A new book for each rule, so results written under one cannot carry over into the other.
        ExamSingleBook book(rows);
        const StatusRule rule{c.absentAsZero};
        const PassResult avg = computeRegularAverages(book.records, &book.exam, rule);
        ASSERT_TRUE(avg.completed) << avg.error.toStdString();
        EXPECT_EQ(columnText(book.path, u"平均"_s), bars(c.averages));
        // By now the rounded 71 is stored as 甲's 平均. Getting 76 and not 77 shows that this pass
        // goes back to the single marks.
        const PassResult overall = computeOverallMarks(book.records, weights, &book.exam, rule);
        ASSERT_TRUE(overall.completed) << overall.error.toStdString();
        EXPECT_EQ(columnText(book.path, u"总平"_s), bars(c.overall)) << c.absentAsZero;
        // Expected under both rules: 免考 takes its weight out of the sum, and the rule for 缺考 has
        // no say in that.
        EXPECT_EQ(overall.scaled, QStringList{u"丙（中期免考）"_s});
        EXPECT_TRUE(overall.lacking.isEmpty());
        if (c.absentAsZero) {
            EXPECT_TRUE(overall.leftEmpty.isEmpty());
            EXPECT_EQ(overall.zeroed, QStringList{u"丁（中期缺考记 0 分）"_s});
            // 戊's zero falls within the regular marks, so the averages pass reports it and the
            // overall pass names only 丁. 己's 作弊 also counts as 0 but appears in neither list.
            EXPECT_EQ(avg.zeroed, QStringList{u"戊（平时1缺考记 0 分）"_s});
        } else {
            EXPECT_EQ(overall.leftEmpty, QStringList{u"丁（中期缺考）"_s});
            EXPECT_EQ(avg.leftOut, QStringList{u"戊（平时1缺考，不计入平均）"_s});
            const QString summary = averagesSummary(overall, true);
            EXPECT_TRUE(summary.contains(u"丁（中期缺考）"_s) && summary.contains(u"丙（中期免考）"_s)) << summary.toStdString();
        }
    }
}

TEST(Averages, HalvesAreRoundedUpFromTheExactValueWhateverTheBinaryFraction) {
    struct Case {
        double value;
        int decimals;
        double rounded;
    };
    // 2.675 is stored as a double slightly below that value, so rounding the raw binary number
    // would give 2.67. For -2.5 the half goes away from zero, to -3.
    const Case cases[] = {{74.5, 0, 75}, {73.49, 0, 73}, {0.3 * 70.5 + 0.3 * 80 + 0.4 * 78, 0, 76},
                          {2.675, 2, 2.68}, {101.975, 2, 101.98}, {-2.5, 0, -3}, {85.0 / 3, 2, 28.33}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(roundHalfUp(c.value, c.decimals), c.rounded) << c.value;
    EXPECT_EQ(averageText(256.0 / 3), u"85.33"_s);
    EXPECT_EQ(averageText(101.975), u"101.98"_s);
    EXPECT_EQ(averageText(90), u"90.00"_s);
}
