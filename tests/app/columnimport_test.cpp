/*
 * Builds small source and target books on disk and copies a column from one to the other by
 * student number. ImportSource answers lookups over a bound source RecordSet, and importColumn
 * walks the target and stores what those lookups give. The tests pin down that a lookup behaves
 * like a walk from the first source record, that a failure stops the import but keeps what was
 * stored before it, and that a status travels as a status. Results are read back from the target
 * file as well as from the ImportResult.
 */
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "app/ColumnImport.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// A default QVariant leaves the number or mark empty, which the tests use for students without
// one.
QVariantMap student(const QVariant& number, const QVariant& mark, const QString& name = {}) {
    return {{QStringLiteral("学号"), number},
            {QStringLiteral("期末"), mark},
            {QStringLiteral("姓名"), name}};
}

}  // namespace

TEST(ColumnImport, LookupsGiveWhatAWalkOfTheSourceWouldFind) {
    TempFolder dir;
    const QString path =
        makeSingleBook(dir.path(QStringLiteral("s.vmb")),
                       {student(QStringLiteral("3012"), 70), student(QStringLiteral("03010"), 90),
                        student(QVariant(), 55), student(QStringLiteral("3010"), 11),
                        student(QStringLiteral("3013"), QVariant()),
                        student(QStringLiteral("X9"), 1), student(QStringLiteral("3020"), 5)});
    // After a book is changed through execSql, the RecordSet is bound again and a new ImportSource
    // is made from it before more lookups.
    RecordSet source;
    ASSERT_TRUE(source.bind(path, nullptr, true));
    const ImportSource index(source, QStringLiteral("期末"));
    using O = ImportSource::Lookup::Outcome;
    struct Case {
        const char16_t* key;
        O outcome;
        const char16_t* value;
    };
    // The walk passes the record without a number and ends at X9, the sixth record. A key found
    // before X9 matches; one not found by then gives Failure rather than NoMatch, because the walk
    // never reaches the end. 3013 is a Match with an empty value: the student exists but has no
    // mark.
    const Case cases[] = {
        {u"3010", O::Match, u"90"},   // the first of two wins, a source 03010 matching 3010
        {u"03010", O::Match, u"90"},  // and a target stored with leading zeros matching too
        {u"3012", O::Match, u"70"},  {u"3013", O::Match, u""},
        {u"3020", O::Failure, u""},  // X9 stands before it and ends the walk
        {u"4000", O::Failure, u""},  {u"", O::Failure, u""},
        {u"abc", O::Failure, u""},
    };
    for (const Case& c : cases) {
        const auto found = index.find(QString::fromUtf16(c.key));
        EXPECT_EQ(found.outcome, c.outcome) << QString::fromUtf16(c.key).toStdString();
        EXPECT_EQ(found.value, QString::fromUtf16(c.value))
            << QString::fromUtf16(c.key).toStdString();
    }

    // With X9 gone the walk can run to the end, so 3020 is found and 4000 becomes a true NoMatch.
    // The empty key still finds nothing, although the source holds a record with an empty number.
    execSql(path, QStringLiteral("DELETE FROM 地址薄 WHERE 学号 = 'X9'"));
    ASSERT_TRUE(source.bind(path, nullptr, true));
    const ImportSource clean(source, QStringLiteral("期末"));
    EXPECT_EQ(clean.find(QStringLiteral("3020")).outcome, O::Match);
    EXPECT_EQ(clean.find(QStringLiteral("4000")).outcome, O::NoMatch);
    EXPECT_EQ(clean.find(QString()).outcome, O::NoMatch);  // empty numbers never match
}

TEST(ColumnImport, AFailureEndsTheImportKeepingTheStudentsDone) {
    TempFolder dir;
    const QString sourcePath = makeSingleBook(
        dir.path(QStringLiteral("s.vmb")),
        {student(QStringLiteral("1"), 81, QStringLiteral("甲")),
         student(QStringLiteral("3"), 83, QStringLiteral("丙")), student(QStringLiteral("X"), 0),
         student(QStringLiteral("2"), 82, QStringLiteral("乙"))});
    // Number 1 appears twice in the target, in the first and last rows, so a complete import has
    // to fill both from the one source record.
    const QString targetPath =
        makeSingleBook(dir.path(QStringLiteral("t.vmb")),
                       {student(QStringLiteral("1"), 1), student(QStringLiteral("3"), 3),
                        student(QStringLiteral("2"), 2), student(QStringLiteral("1"), 4)});
    RecordSet source, target;
    ASSERT_TRUE(source.bind(sourcePath, nullptr, true));
    ASSERT_TRUE(target.bind(targetPath));

    // Student 2 lies beyond the number X, which ends the walk there.
    ImportResult result =
        importColumn(target, QStringLiteral("期末"), ImportSource(source, QStringLiteral("期末")));
    // Rows 0 and 1 receive 81 and 83; the lookup for student 2 in row 2 then meets X. The two
    // stored marks stay, the record position rests on the failing row 2, and the rows from there
    // on keep their old marks 2 and 4.
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.stored, 2);
    EXPECT_EQ(target.position(), 2);
    EXPECT_EQ(columnText(targetPath, QStringLiteral("期末")),
              (QStringList{u"81"_s, u"83"_s, u"2"_s, u"4"_s}));

    // A value the target column cannot hold (a name in a mark column).
    execSql(sourcePath, QStringLiteral("DELETE FROM 地址薄 WHERE 学号 = 'X'"));
    ASSERT_TRUE(source.bind(sourcePath, nullptr, true));
    result =
        importColumn(target, QStringLiteral("中期"), ImportSource(source, QStringLiteral("姓名")));
    // The lookup for the first student succeeds with 甲, but storing it in 中期 fails, so the import
    // ends with nothing stored and the column still empty.
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.stored, 0);
    EXPECT_EQ(columnText(targetPath, QStringLiteral("中期")), (QStringList{{}, {}, {}, {}}));

    result =
        importColumn(target, QStringLiteral("期末"), ImportSource(source, QStringLiteral("期末")));
    // A run to the end counts all four rows, including the repeated number 1, whose old mark 4
    // becomes 81, and leaves the target on its first record.
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.stored, 4);
    EXPECT_EQ(target.position(), 0);
    EXPECT_EQ(columnText(targetPath, QStringLiteral("期末")),
              (QStringList{u"81"_s, u"83"_s, u"82"_s, u"81"_s}));
}

TEST(ColumnImport, AStatusOfTheSourceBookBecomesTheTargetsStatus) {
    TempFolder dir;
    const QString sourcePath = makeSingleBook(
        dir.path(QStringLiteral("s.vmb")),
        {student(QStringLiteral("1"), QVariant()), student(QStringLiteral("2"), 82), student(QStringLiteral("3"), QVariant())});
    // The statuses are keyed by the record's au_id, not by the student number. In this source the
    // two agree: records 1 and 3 are students 1 and 3, both without a mark.
    execSql(sourcePath, QStringLiteral("CREATE TABLE velmora_status (au_id INTEGER, col TEXT, status TEXT);"
                                       "INSERT INTO velmora_status VALUES (1, '期末', '缺考'), (3, '期末', '免考')"));
    // The students stand in reverse order here, so a status copied under its source au_id would
    // land on the wrong student.
    const QString targetPath = makeSingleBook(
        dir.path(QStringLiteral("t.vmb")),
        {student(QStringLiteral("3"), 60), student(QStringLiteral("2"), 1), student(QStringLiteral("1"), 2)});
    RecordSet source, target;
    ASSERT_TRUE(source.bind(sourcePath, nullptr, true));
    ASSERT_TRUE(target.bind(targetPath));
    const ImportResult result =
        importColumn(target, QStringLiteral("期末"), ImportSource(source, QStringLiteral("期末")));
    EXPECT_TRUE(result.completed) << result.error.toStdString();
    // A status counts as a stored value, so two statuses and one mark make 3. The old marks 60 and
    // 2 are emptied where a status arrives.
    EXPECT_EQ(result.stored, 3);
    EXPECT_EQ(columnText(targetPath, QStringLiteral("期末")), (QStringList{{}, u"82"_s, {}}))
        << "a status never arrives as a mark";
    EXPECT_EQ(columnText(targetPath, QStringLiteral("学号")), (QStringList{u"3"_s, u"2"_s, u"1"_s}));
    auto db = Db::open(targetPath, Db::Mode::ReadOnly, nullptr);
    Stmt statuses(*db, QStringLiteral("SELECT group_concat(au_id || col || status, ',') FROM "
                                      "(SELECT * FROM velmora_status ORDER BY au_id)"));
    ASSERT_TRUE(statuses.next());
    // Student 3 is the target's record 1 and takes 免考; student 1 is its record 3 and takes 缺考. Had
    // the keys been copied unchanged, the two would be swapped.
    EXPECT_EQ(statuses.text(0), u"1期末免考,3期末缺考"_s);
}
