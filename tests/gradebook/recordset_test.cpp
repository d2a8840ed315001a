/*
 * Checks the layout of new books, the test that decides whether a file can be shown, and
 * RecordSet, which binds to a book and reads, edits, sorts, adds and deletes its rows. Tests build
 * a book in a temporary folder, bind a RecordSet, change rows through it and compare its view with
 * what columnText reads from the book, so a change kept only in memory would be noticed. Column 0
 * is the key Au_ID and column 1 is 学号; several tests use these numbers directly.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TestBooks.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Without a mark the 期末 key is left out of the map altogether, so the row does not set that
// column.
QVariantMap student(const QString& number, const QVariant& mark = {}) {
    QVariantMap row{{QStringLiteral("学号"), number}, {QStringLiteral("姓名"), QStringLiteral("学生") + number}};
    if (mark.isValid()) row.insert(QStringLiteral("期末"), mark);
    return row;
}

}  // namespace

TEST(Schema, NewBooksHaveTheTabledColumnsAndOneProtectionRecord) {
    TempFolder dir;
    const QString single = makeSingleBook(dir.path(QStringLiteral("单科.vmb")));
    const QString empty = makeSubjectsBook(dir.path(QStringLiteral("空.vmb")), {});
    const QString three = makeSubjectsBook(dir.path(QStringLiteral("三科.vmb")),
                                           {QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("外语")});
    auto names = [](const QString& path, const QString& table) {
        auto db = Db::open(path, Db::Mode::ReadOnly, nullptr);
        QList<FieldDef> fields;
        EXPECT_TRUE(readFields(*db, table, &fields, nullptr));
        QStringList out;
        for (const auto& f : fields) out << f.name + (f.integer ? QStringLiteral(":I") : QStringLiteral(":T%1").arg(f.textSize));
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(names(single, kGradeTable),
              QStringLiteral("Au_ID:I 学号:T12 班级:T8 姓名:T8 平时1:I 平时2:I 平时3:I 平时4:I 平均:I 中期:I 期末:I 总平:I 正式否:T5"));
    // A book without subjects still has the total, rank and failed-count columns, and subjects go
    // between 姓名 and 总分.
    EXPECT_EQ(names(empty, kGradeTable), QStringLiteral("Au_ID:I 学号:T12 班级:T8 姓名:T8 总分:I 名次:I 不及科目:I 正式否:T5"));
    EXPECT_EQ(names(three, kGradeTable),
              QStringLiteral("Au_ID:I 学号:T12 班级:T8 姓名:T8 语文:I 数学:I 外语:I 总分:I 名次:I 不及科目:I 正式否:T5"));
    EXPECT_EQ(names(single, kProtectionTable), QStringLiteral("Au_ID:I mtext:T255 otext:T12 etext:T4"));

    auto db = Db::open(single, Db::Mode::ReadOnly, nullptr);
    Stmt rows(*db, QStringLiteral("SELECT mtext, otext, etext FROM mtable"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.text(0), QStringLiteral("nomima"));
    EXPECT_EQ(rows.text(1), QStringLiteral("y"));
    EXPECT_EQ(rows.text(2), QStringLiteral("n"));
    EXPECT_FALSE(rows.next());
}

TEST(Schema, CreatingOverAnExistingFileFailsAndLeavesItAlone) {
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("a.vmb"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    bool exists = false;
    // The last argument tells a name already taken apart from other failures.
    EXPECT_FALSE(createBook(path, singleSubjectFields(), nullptr, &exists));
    EXPECT_TRUE(exists);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    // Hidden files are listed too, so a temporary file left by the refused creation would make the
    // count 2.
    EXPECT_EQ(QDir(dir.root()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(Schema, CheckGradeBookTellsWhyAFileCannotBeShown) {
    TempFolder dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        // f is closed when the lambda ends, so the bytes are written out before checkGradeBook
        // opens the path.
        QFile f(dir.path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return dir.path(name);
    };
    QString why;
    // SQLite takes a file of zero bytes for an empty database, so opening it without an error is
    // not enough to accept it.
    EXPECT_FALSE(checkGradeBook(write(QStringLiteral("empty.vmb"), {}), &why));
    EXPECT_FALSE(checkGradeBook(write(QStringLiteral("junk.vmb"), QByteArray(4096, '\x5a')), &why));
    EXPECT_FALSE(checkGradeBook(dir.path(QStringLiteral("missing.vmb")), &why));
    EXPECT_FALSE(checkGradeBook(dir.root(), &why));
    const QString other = dir.path(QStringLiteral("other.vmb"));
    // A sound database with the wrong table: the reason has to name the missing 地址薄.
    execSql(other, QStringLiteral("CREATE TABLE t (a)"));
    EXPECT_FALSE(checkGradeBook(other, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("地址薄")));
    EXPECT_TRUE(checkGradeBook(makeSingleBook(dir.path(QStringLiteral("ok.vmb"))), &why));
}

TEST(RecordSet, RefusesWhatAColumnCannotHold) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(QStringLiteral("b.vmb")), {student(QStringLiteral("1"))});
    RecordSet rs;
    ASSERT_TRUE(rs.bind(path));
    const int mark = rs.fieldIndex(QStringLiteral("期末"));
    const int name = rs.fieldIndex(QStringLiteral("姓名"));
    QString why;
    // Each refusal has its own cause: no number, a value above the int32_t limit of 2147483647,
    // nine characters in a column of eight, and a write to the key column.
    EXPECT_FALSE(rs.setValue(mark, QStringLiteral("abc"), &why));
    EXPECT_FALSE(rs.setValue(mark, QStringLiteral("3000000000"), &why));
    EXPECT_FALSE(rs.setValue(name, QStringLiteral("一二三四五六七八九"), &why));
    EXPECT_FALSE(rs.setValue(0, 5, &why));
    // Eight Chinese characters take 24 bytes in UTF-8, so the limit counts characters, not bytes.
    EXPECT_TRUE(rs.setValue(name, QStringLiteral("一二三四五六七八"), &why));
    // Text for a number column is trimmed and rounded to a whole number, 85.5 to 86. An empty
    // text, below, stores null and not 0.
    EXPECT_TRUE(rs.setValue(mark, QStringLiteral(" 85.5 "), &why));
    EXPECT_EQ(rs.value(mark).toInt(), 86);
    EXPECT_TRUE(rs.setValue(mark, QString(), &why));
    EXPECT_TRUE(rs.value(mark).isNull());
    EXPECT_EQ(columnText(path, QStringLiteral("期末")), QStringList{QString()});
    EXPECT_EQ(columnText(path, QStringLiteral("姓名")), QStringList{QStringLiteral("一二三四五六七八")});
}

TEST(RecordSet, SortsThroughAQuotedColumnAndKeepsEmptyFirstAscending) {
    TempFolder dir;
    // The name holds a bracket and both kinds of quote, each of which would end a carelessly
    // quoted SQL name.
    const QString subject = QStringLiteral("语]\"文'A");
    const QString path = makeSubjectsBook(dir.path(QStringLiteral("s.vmb")), {subject},
                                          {{{QStringLiteral("学号"), QStringLiteral("9")}, {subject, 70}},
                                           {{QStringLiteral("学号"), QStringLiteral("10")}},
                                           {{QStringLiteral("学号"), QStringLiteral("11")}, {subject, 90}}});
    RecordSet rs;
    ASSERT_TRUE(rs.bind(path));
    rs.setSortedSource(subject, false);
    // This text puts the name between brackets unchanged. As the name has a ] in it, SQLite could
    // not run the text as it stands, so requery must quote the column in another way.
    EXPECT_EQ(rs.recordSourceText(), QStringLiteral("Select * From 地址薄 Order By [") + subject + QStringLiteral("]asc"));
    ASSERT_TRUE(rs.requery());
    // SQLite sorts null before every number, so ascending gives 10 (no mark), 9 (70), 11 (90), and
    // descending gives the reverse.
    EXPECT_EQ(rs.textAt(0, 1), QStringLiteral("10"));
    EXPECT_EQ(rs.textAt(2, 1), QStringLiteral("11"));
    rs.setSortedSource(subject, true);
    ASSERT_TRUE(rs.requery());
    EXPECT_EQ(rs.textAt(0, 1), QStringLiteral("11"));
    EXPECT_EQ(rs.textAt(2, 1), QStringLiteral("10"));
    rs.setSortedSource(QStringLiteral("学号"), false);
    ASSERT_TRUE(rs.requery());
    EXPECT_EQ(rs.textAt(0, 1), QStringLiteral("10"));  // text order: 10 before 9
    EXPECT_EQ(rs.textAt(2, 1), QStringLiteral("9"));
}

TEST(RecordSet, DeletingKeepsOtherKeysAndMovesToTheNextRecord) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(QStringLiteral("d.vmb")),
                                        {student(QStringLiteral("1")), student(QStringLiteral("2")), student(QStringLiteral("3"))});
    RecordSet rs;
    ASSERT_TRUE(rs.bind(path));
    rs.moveTo(1);
    ASSERT_TRUE(rs.deleteCurrent());
    // The position stays at 1 while the rows move up, so the current record is now the one with
    // key 3. Deleting that too leaves no next record, and eof is true.
    EXPECT_EQ(rs.position(), 1);
    EXPECT_EQ(rs.value(0).toInt(), 3);
    ASSERT_TRUE(rs.deleteCurrent());
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(columnText(path, QStringLiteral("Au_ID")), QStringList{QStringLiteral("1")});
    // AUTOINCREMENT remembers the highest key given out, so the new record gets 4 although only
    // key 1 is left.
    ASSERT_TRUE(rs.addNew({{1, QStringLiteral("4")}}));
    EXPECT_EQ(rs.valueAt(1, 0).toInt(), 4);  // keys are never reused
}

TEST(RecordSet, ABatchKeepsWhatWasWrittenBeforeAFailure) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(QStringLiteral("t.vmb")));
    RecordSet rs;
    ASSERT_TRUE(rs.bind(path));
    {
        // The inner block ends the batch before the book is read again below.
        RecordSet::Batch batch(rs);
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(rs.addNew({{1, QString::number(i)}}));
        // Thirteen characters do not fit the 12 of 学号. The refused row must not undo the 100
        // before it, and commit must still succeed.
        EXPECT_FALSE(rs.addNew({{1, QStringLiteral("1234567890123")}}));
        ASSERT_TRUE(batch.commit(nullptr));
    }
    EXPECT_EQ(columnText(path, QStringLiteral("学号")).size(), 100);
    EXPECT_EQ(rs.recordCount(), 100);
}

TEST(RecordSet, TwoProgramsCanHoldTheSameBook) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(QStringLiteral("同一本.vmb")), {student(QStringLiteral("1"))});
    RecordSet first, second;
    ASSERT_TRUE(first.bind(path));
    // Both are bound before either writes. If setValue wrote back the whole row as it was loaded,
    // the second write would wipe out the 70 of the first; if bind kept a lock, one of the writes
    // would fail.
    ASSERT_TRUE(second.bind(path));
    QString why;
    EXPECT_TRUE(first.setValue(first.fieldIndex(QStringLiteral("期末")), 70, &why)) << why.toStdString();
    EXPECT_TRUE(second.setValue(second.fieldIndex(QStringLiteral("中期")), 80, &why)) << why.toStdString();
    EXPECT_TRUE(second.requery());
    EXPECT_EQ(second.value(QStringLiteral("期末")).toInt(), 70);
}

// The rows the grid shows and their order, whether the students were numbered
// one after another, another program deleted or renumbered some, or the table
// was made without AUTOINCREMENT; and what adding and deleting do after that.
TEST(RecordSet, ShowsEveryRowOnceInNumberOrder) {
    // The SQL runs on a book with keys 1 to 5 before it is bound, and shown lists the keys then
    // expected in order. Renumbering from 4 up, for example, turns 4 and 5 into 14 and 15.
    const struct {
        const char* what;
        const char16_t* sql;
        std::vector<int> shown;
    } cases[] = {
        {"numbered one after another", u"", {1, 2, 3, 4, 5}},
        {"first deleted", u"DELETE FROM 地址薄 WHERE Au_ID = 1", {2, 3, 4, 5}},
        {"last deleted", u"DELETE FROM 地址薄 WHERE Au_ID = 5", {1, 2, 3, 4}},
        {"middle deleted", u"DELETE FROM 地址薄 WHERE Au_ID = 3", {1, 2, 4, 5}},
        {"all deleted", u"DELETE FROM 地址薄", {}},
        {"renumbered", u"UPDATE 地址薄 SET Au_ID = Au_ID + 10 WHERE Au_ID >= 4", {1, 2, 3, 14, 15}},
        {"without AUTOINCREMENT",
         u"ALTER TABLE 地址薄 RENAME TO old; CREATE TABLE 地址薄 (Au_ID INTEGER PRIMARY KEY, 学号 TEXT, 班级 TEXT,"
         u" 姓名 TEXT, 平时1 INTEGER, 平时2 INTEGER, 平时3 INTEGER, 平时4 INTEGER, 平均 INTEGER, 中期 INTEGER,"
         u" 期末 INTEGER, 总平 INTEGER, 正式否 TEXT); INSERT INTO 地址薄 SELECT * FROM old; DROP TABLE old;"
         u" DELETE FROM 地址薄 WHERE Au_ID = 2",
         {1, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        QList<QVariantMap> rows;
        for (int i = 1; i <= 5; ++i) rows << student(QString::number(i));
        const QString path = makeSingleBook(dir.path(QStringLiteral("n.vmb")), rows);
        if (*c.sql) execSql(path, QString::fromUtf16(c.sql));
        RecordSet rs;
        ASSERT_TRUE(rs.bind(path));
        std::vector<int> shown;
        for (int r = 0; r < rs.recordCount(); ++r) shown.push_back(rs.valueAt(r, 0).toInt());
        EXPECT_EQ(shown, c.shown);
        // A new student comes last; deleting the first and the second of the
        // rest leaves the others in their order.
        ASSERT_TRUE(rs.addNew({{1, QStringLiteral("9")}}));
        // Only a larger key is asked for, not a certain one: with 5 deleted, AUTOINCREMENT goes on
        // at 6, while a plain INTEGER PRIMARY KEY takes one more than the largest key present.
        const int added = rs.valueAt(rs.recordCount() - 1, 0).toInt();
        EXPECT_GT(added, shown.empty() ? 0 : shown.back());
        shown.push_back(added);
        // The second index applies to the list already shortened: 1 2 3 4 5 6 loses 1 and then 3,
        // leaving 2 4 5 6. After "all deleted" only the added row exists, so index 1 is skipped.
        for (int row : {0, 1}) {
            if (size_t(row) >= shown.size()) continue;
            rs.moveTo(row);
            ASSERT_TRUE(rs.deleteCurrent());
            shown.erase(shown.begin() + row);
        }
        std::vector<int> left;
        for (int r = 0; r < rs.recordCount(); ++r) left.push_back(rs.valueAt(r, 0).toInt());
        EXPECT_EQ(left, shown);
        // Counts the rows in the book itself, so a row that is gone from the view but not from the
        // table is noticed.
        EXPECT_EQ(size_t(columnText(path, QStringLiteral("Au_ID")).size()), shown.size());
    }
}
