#include <gtest/gtest.h>

#include "TestBooks.h"
#include "app/Averages.h"
#include "gradebook/RecordSet.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

TEST(Averages, PercentagesAreReadAsLeadingNumbersAndMustAddUpExactly) {
    EXPECT_TRUE(weightsAddUp(readWeights(u"33.3"_s, u"33.3"_s, u"33.4"_s)));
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
