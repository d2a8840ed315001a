/*
 * Takes one RecordSet through binding, editing, adding, deleting, a batch, sorting and unbinding
 * while Qt's model tester follows its signals and aborts on a breach of the model rules. The steps
 * build on each other, so the counts depend on their order.
 */
#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "gradebook/RecordSet.h"

using namespace velmora;
using namespace velmora::test;

// Qt's own checks of the model contract, over everything the grid sees happen.
TEST(RecordSetModel, PassesQtsModelTester) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(QStringLiteral("m.vmb")),
                                        {{{QStringLiteral("学号"), QStringLiteral("1")}},
                                         {{QStringLiteral("学号"), QStringLiteral("2")}}});
    RecordSet rs;
    QAbstractItemModelTester tester(&rs, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(rs.bind(path));
    rs.setAllowUpdate(false);
    rs.setAllowUpdate(true);
    EXPECT_EQ(rs.rowCount(), 3);  // the row for typing a new student
    // Typing into the spare last row makes it the third record, and a new spare row follows: 3
    // records, 4 rows.
    EXPECT_TRUE(rs.setData(rs.index(2, 1), QStringLiteral("3"), Qt::EditRole));
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.rowCount(), 4);
    EXPECT_TRUE(rs.setData(rs.index(0, 10), QStringLiteral("88"), Qt::EditRole));
    rs.moveTo(1);
    EXPECT_TRUE(rs.deleteCurrent());
    {
        RecordSet::Batch batch(rs);
        rs.addNew({{1, QStringLiteral("9")}});
        ASSERT_TRUE(batch.commit(nullptr));
    }
    rs.setSortedSource(QStringLiteral("学号"), true);
    EXPECT_TRUE(rs.requery());
    // 9 was added last and is the highest number left, so it leads only under a descending sort.
    EXPECT_EQ(rs.textAt(0, 1), QStringLiteral("9"));
    rs.unbind();
    EXPECT_EQ(rs.rowCount(), 0);
}
