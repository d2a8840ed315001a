// The data layer under the grid: commits that fail, values a column cannot hold
// whatever the table's declaration, the column roles, the narrow reads and the
// rows the grid reads as it needs them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sqlite3.h>

#include "TestBooks.h"
#include "app/Roster.h"
#include "exchange/Export.h"
#include "gradebook/BookLayout.h"
#include "gradebook/BookTable.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "stats/Ranking.h"
#include "stats/Settings.h"
#include "stats/SubjectSettings.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// Without a mark the key is left out of the row altogether, so the cell stays empty instead of
// becoming 0; the scan test below reads student 2 back as "-" for this reason.
QVariantMap student(int number, const QVariant& mark = {}) {
    QVariantMap row{{u"学号"_s, QString::number(number)}, {u"班级"_s, u"三一"_s}, {u"姓名"_s, u"学生%1"_s.arg(number)}};
    if (mark.isValid()) row.insert(u"期末"_s, mark);
    return row;
}

// Row i holds student number i + 1 and the mark firstMark + i % 50, so students(3) gives 50, 51
// and 52. The tests compare against these values to tell an untouched mark from a written one.
QList<QVariantMap> students(int n, int firstMark = 50) {
    QList<QVariantMap> rows;
    for (int i = 0; i < n; ++i) rows << student(i + 1, firstMark + i % 50);
    return rows;
}

// A second program reading the book: it holds a shared lock, so our commit
// cannot get the exclusive lock it needs and fails at once (no waiting).
struct Reader {
    explicit Reader(const QString& path) : db(Db::open(path, Db::Mode::ReadOnly, nullptr)) {
        // A plain BEGIN takes no lock yet; the SELECT after it does. That statement is a
        // temporary, gone at the end of its line, but the open transaction keeps the shared lock
        // until the destructor ends it.
        db->exec(u"BEGIN"_s);
        Stmt(*db, u"SELECT count(*) FROM 地址薄"_s).next();
    }
    // The body runs before the db member is destroyed, so the connection is still open for the
    // COMMIT that releases the lock.
    ~Reader() { db->exec(u"COMMIT"_s); }
    std::unique_ptr<Db> db;
};

// A timeout of 0 makes SQLite report a locked file straight away instead of retrying. It acts on
// the open connection, so the record set must be bound first.
void noWaiting(RecordSet& rs) { sqlite3_busy_timeout(rs.db()->handle(), 0); }

}  // namespace

// ---- a bulk write reports its commit

TEST(CommitFailure, AnExplicitCommitSaysSoRereadsTheFileAndKeepsEarlierBatches) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(u"a.vmb"_s), students(3));
    RecordSet rs;
    ASSERT_TRUE(rs.bind(path));
    noWaiting(rs);
    const int mark = rs.fieldIndex(u"期末"_s);
    {
        // This batch has a block of its own so that it is committed and gone before the reader
        // takes its lock; otherwise its commit would fail too.
        RecordSet::Batch batch(rs);
        ASSERT_TRUE(rs.setValueAt(0, mark, 99));
        QString why;
        ASSERT_TRUE(batch.commit(&why)) << why.toStdString();
    }
    Reader reader(path);
    RecordSet::Batch batch(rs);
    // Another program's shared lock does not stop changes inside our transaction, only the step
    // that puts them in the file. Both writes therefore succeed and the failure appears first in
    // commit().
    ASSERT_TRUE(rs.setValueAt(1, mark, 11));
    ASSERT_TRUE(rs.setValueAt(2, mark, 12));
    QString why;
    EXPECT_FALSE(batch.commit(&why));
    EXPECT_TRUE(why.contains(u"另一个程序"_s)) << why.toStdString();
    // The record set shows what the file holds: the first batch, not the second.
    EXPECT_EQ(rs.textAt(0, mark), u"99"_s);
    // Rows 1 and 2 are back at 50 + 1 and 50 + 2, the marks students() gave them, not the 11 and
    // 12 that were accepted before the commit failed.
    EXPECT_EQ(rs.textAt(1, mark), u"51"_s);
    EXPECT_EQ(rs.textAt(2, mark), u"52"_s);
    // The record set keeps the same text the batch handed out, so a caller that did not pass a
    // string can still get the reason.
    EXPECT_EQ(rs.lastCommitError(), why);
}

TEST(CommitFailure, ABatchLeftUncommittedIsRolledBackNeverCommittedUnseen) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(u"a.vmb"_s), students(2));
    RecordSet rs;
    ASSERT_TRUE(rs.bind(path));
    const int mark = rs.fieldIndex(u"期末"_s);
    {
        // The block ends without commit(), so the batch's destructor has to undo both a changed
        // cell and an appended row.
        RecordSet::Batch batch(rs);
        ASSERT_TRUE(rs.setValueAt(0, mark, 77));
        // Values go in by field index; 1 is the student number in a single-subject book, as the
        // layout test below confirms.
        ASSERT_TRUE(rs.addNew({{1, u"9"_s}}));
    }
    // The screen shows what the file holds: nothing of the batch.
    EXPECT_EQ(rs.textAt(0, mark), u"50"_s);
    EXPECT_EQ(rs.recordCount(), 2);
    // A second record set reads the book afresh, which shows that the file itself is unchanged and
    // not just the first set's view of it.
    RecordSet other;
    ASSERT_TRUE(other.bind(path));
    EXPECT_EQ(other.textAt(0, mark), u"50"_s);
    EXPECT_EQ(other.recordCount(), 2);
}

TEST(CommitFailure, OperationsSayTheirWritesWereNotSaved) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(u"a.vmb"_s), students(2));
    RecordSet rs;
    ASSERT_TRUE(rs.bind(path));
    noWaiting(rs);
    Reader reader(path);
    // One pasted line: tabs part the number, class and name, and CR LF ends it. The number 9 is
    // not in the book, so the line asks for a new student.
    const RosterPaste pasted = pasteRoster(rs, u"9\t三二\t新生\r\n"_s);
    EXPECT_TRUE(pasted.stopped);
    // The count covers saved rows only: the one row went in before the commit failed, yet it must
    // not be reported as appended.
    EXPECT_EQ(pasted.appended, 0);
    EXPECT_TRUE(pasted.error.contains(u"另一个程序"_s)) << pasted.error.toStdString();
    EXPECT_EQ(rs.recordCount(), 2);
}

TEST(CommitFailure, RankingSaysSoAndLeavesTheBookAsItWas) {
    TempFolder dir;
    const QString path = makeSubjectsBook(dir.path(u"a.vmb"_s), {u"语文"_s, u"数学"_s},
                                          {{{u"学号"_s, u"1"_s}, {u"语文"_s, 80}, {u"数学"_s, 70}},
                                           {{u"学号"_s, u"2"_s}, {u"语文"_s, 90}, {u"数学"_s, 95}}});
    RecordSet rs;
    ASSERT_TRUE(rs.bind(path));
    noWaiting(rs);
    StatsSettings settings;
    fillStatsSettings(rs, 2, settings);
    settings.totalSubjects = settings.passSubjects = {0, 1};
    // The reader comes after the settings are filled, so the lock is in the way of the ranking's
    // own write and nothing earlier.
    Reader reader(path);
    const RankResult ranked = totalAndRank(rs, settings);
    EXPECT_FALSE(ranked.done());
    EXPECT_TRUE(ranked.message.text.contains(u"另一个程序"_s)) << ranked.message.text.toStdString();
    // The book was made without totals. Had the ranking been saved, student 1 would show a total
    // here from the marks 80 and 70; an empty cell means the write was taken back.
    EXPECT_EQ(rs.textAt(0, rs.layout().total), QString());
}

TEST(Transaction, OneNeverCommittedIsRolledBack) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(u"a.vmb"_s), students(1));
    auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
    {
        // Leaving the block destroys tx without a commit, and that alone must undo the update. The
        // connection stays open, so closing it cannot be what brings the 50 back.
        Transaction tx(*db);
        ASSERT_TRUE(db->exec(u"UPDATE 地址薄 SET 期末 = 1"_s));
    }
    EXPECT_EQ(columnText(path, u"期末"_s), QStringList{u"50"_s});
}

TEST(Transaction, AnInnerOneTakesBackOnlyItsOwnWrites) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(u"a.vmb"_s), students(3));
    auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
    {
        // Each inner transaction touches the file only through this one: a committed inner write
        // still depends on the outer commit, while a dropped or rolled-back one is undone without
        // disturbing the writes made before it.
        Transaction outer(*db);
        ASSERT_TRUE(db->exec(u"UPDATE 地址薄 SET 期末 = 1 WHERE 学号 = '1'"_s));
        {
            Transaction kept(*db);
            ASSERT_TRUE(db->exec(u"UPDATE 地址薄 SET 期末 = 2 WHERE 学号 = '2'"_s));
            ASSERT_TRUE(kept.commit());
        }
        {
            // Ended by its destructor, whereas the next one calls rollback() itself; both ways
            // must leave student 3 as before.
            Transaction dropped(*db);
            ASSERT_TRUE(db->exec(u"UPDATE 地址薄 SET 期末 = 3 WHERE 学号 = '3'"_s));
        }
        // This one is still in scope when the outer transaction commits. Its explicit rollback has
        // ended it by then, so neither that commit nor its later destructor may be upset by it.
        Transaction undone(*db);
        ASSERT_TRUE(db->exec(u"UPDATE 地址薄 SET 期末 = 4 WHERE 学号 = '3'"_s));
        undone.rollback();
        EXPECT_FALSE(undone.commit());  // a rolled-back write is never reported as saved
        // Nothing reaches the file before the outermost commit.
        EXPECT_EQ(columnText(path, u"期末"_s), (QStringList{u"50"_s, u"51"_s, u"52"_s}));
        ASSERT_TRUE(outer.commit());
    }
    // Student 1 has the outer write, student 2 the inner committed one, and student 3 is back at
    // 52 because the writes of 3 and 4 were both undone.
    EXPECT_EQ(columnText(path, u"期末"_s), (QStringList{u"1"_s, u"2"_s, u"52"_s}));
}

// ---- values a column cannot hold, in a STRICT book and in one made by plain SQLite

namespace {

// The classic columns of a single-subject book as another SQLite tool would
// declare them: no STRICT, no checks, sizes only in the type names.
QString looseBook(const TempFolder& dir) {
    // The single row has number 1 and mark 60, like student(1, 60) in the strict book, so one set
    // of expectations serves both. The CHECK of 5 characters on 正式否 is the only size this
    // declaration gives that column, and the test expects the refusal to name that number.
    const QString path = dir.path(u"loose.vmb"_s);
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE 地址薄 (Au_ID INTEGER PRIMARY KEY AUTOINCREMENT, 学号 TEXT, 班级 TEXT, 姓名 TEXT,"
                 " 平时1 INTEGER, 平时2 INTEGER, 平时3 INTEGER, 平时4 INTEGER, 平均 INTEGER, 中期 INTEGER,"
                 " 期末 INTEGER, 总平 INTEGER, 正式否 TEXT CHECK (length(\"正式否\") <= 5));"
                 "CREATE TABLE mtable (Au_ID INTEGER PRIMARY KEY AUTOINCREMENT, mtext TEXT, otext TEXT, etext TEXT);"
                 "INSERT INTO 地址薄 (学号, 姓名, 期末) VALUES ('1', '甲', 60);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

}  // namespace

TEST(ColumnCheck, RefusedValuesNeverReachTheFileWhateverTheTablesDeclaration) {
    TempFolder dir;
    const QString strict = makeSingleBook(dir.path(u"strict.vmb"_s), {student(1, 60)});
    // Same cases, same messages for both books: the plain INTEGER column of the loose one would
    // let SQLite store text or a huge number, so the refusal has to come from the record set
    // before the write.
    for (const QString& path : {strict, looseBook(dir)}) {
        // Marks are held to 32-bit integers, at most 2147483647. 1 << 31 is 2147483648, one too
        // many, and 2147483647.5 rounds to that same even number. The last text has six characters
        // for a column of five.
        const struct {
            const char* what;
            QString column;
            QVariant value;
            QString reason;
        } cases[] = {
            {"text in a mark column", u"期末"_s, u"八十"_s, u"只能填写整数"_s},
            {"1e20 as a number", u"期末"_s, 1e20, u"超出了列 期末 的范围"_s},
            {"1e20 as typed text", u"期末"_s, u"1e20"_s, u"超出了列 期末 的范围"_s},
            {"-1e20", u"期末"_s, -1e20, u"超出了列 期末 的范围"_s},
            {"infinity", u"期末"_s, std::numeric_limits<double>::infinity(), u"超出了列 期末 的范围"_s},
            {"not a number", u"期末"_s, std::nan(""), u"超出了列 期末 的范围"_s},
            {"2^31 as a 64-bit integer", u"期末"_s, qlonglong(1) << 31, u"超出了列 期末 的范围"_s},
            {"2147483647.5 rounds to even, beyond 32 bits", u"期末"_s, 2147483647.5, u"超出了列 期末 的范围"_s},
            {"a text longer than its column", u"正式否"_s, u"正式生正式生"_s, u"最多只能填写5个字"_s},
        };
        RecordSet rs;
        ASSERT_TRUE(rs.bind(path));
        for (const auto& c : cases) {
            QString why;
            EXPECT_FALSE(rs.setValueAt(0, rs.fieldIndex(c.column), c.value, &why)) << c.what;
            EXPECT_TRUE(why.contains(c.reason)) << c.what << ": " << why.toStdString();
            // Appending is checked like editing. A row that slipped through would also show up
            // below, where columnText is expected to return exactly one value.
            EXPECT_FALSE(rs.addNew({{rs.fieldIndex(c.column), c.value}}, &why)) << c.what;
        }
        EXPECT_EQ(columnText(path, u"期末"_s), QStringList{u"60"_s}) << path.toStdString();
        EXPECT_EQ(columnText(path, u"正式否"_s), QStringList{QString()});
        // What fits still goes in: a 32-bit edge, a half rounded to even, a text of
        // the column's size counted in characters (one outside the BMP).
        EXPECT_TRUE(rs.setValueAt(0, rs.fieldIndex(u"期末"_s), u"2147483647.4"_s));
        // 2147483647.4 rounds down to the largest value allowed, so the range is judged after
        // rounding and not on the typed text.
        EXPECT_EQ(rs.textAt(0, rs.fieldIndex(u"期末"_s)), u"2147483647"_s);
        // 84.5 lies halfway and goes to the even 84; rounding halves up would store 85.
        EXPECT_TRUE(rs.setValueAt(0, rs.fieldIndex(u"期末"_s), 84.5));
        // Five characters but six UTF-16 units, since 𠀀 takes a surrogate pair. Checking the size
        // by QString's own length would wrongly refuse it.
        EXPECT_TRUE(rs.setValueAt(0, rs.fieldIndex(u"正式否"_s), u"正式生𠀀生"_s));
        EXPECT_EQ(columnText(path, u"期末"_s), QStringList{u"84"_s});
    }
}

// ---- where each column is

TEST(BookLayout, FindsEachRoleByNameAndPlace) {
    const BookLayout single = BookLayout::of(singleSubjectFields());
    EXPECT_EQ(single.number, 1);
    EXPECT_EQ(single.className, 2);
    EXPECT_EQ(single.name, 3);
    EXPECT_FALSE(single.isSubjectsBook());
    EXPECT_EQ(single.formal, 12);
    // Eight mark columns lie side by side between the name at 3 and 正式否 at 12.
    EXPECT_EQ(single.marks, (QList<int>{4, 5, 6, 7, 8, 9, 10, 11}));

    QList<FieldDef> fields = subjectsFields({u"语文"_s, u"数学"_s});
    // The subjects stood at 4 and 5. The insertion pushes the second to 6 and every later column
    // up by one, so the marks must be found as 4 and 6 with a gap, not as a run from the first
    // subject.
    fields.insert(5, FieldDef{u"考号"_s, false, 10, false});  // an identity column between the subjects
    const BookLayout subjects = BookLayout::of(fields);
    EXPECT_EQ(subjects.marks, (QList<int>{4, 6}));
    EXPECT_EQ(subjects.total, 7);
    EXPECT_EQ(subjects.rank, 8);
    EXPECT_EQ(subjects.fails, 9);
    EXPECT_EQ(subjects.formal, 10);
    EXPECT_EQ(subjects.shownLength(1), 12);
    EXPECT_EQ(subjects.shownLength(4), 11);
}

// ---- narrow reads

TEST(BestNine, KeepsTheNineBestWithTheEarliestFirstAmongEquals) {
    // (mark, ordinal): ties at 90 and at 80 straddle the ninth place.
    const float marks[] = {80, 90, 0, 95, 90, 80, 70, 80, 90, 80, 60, 80, -5, 99};
    BestNine best;
    // The arguments are mark, ordinal and key; keys start at 100 so that a key cannot be mistaken
    // for an ordinal in the result.
    for (int i = 0; i < int(std::size(marks)); ++i) best.offer(marks[i], i, 100 + i);
    // 99, 95 and the three 90s take five places, leaving four for the five 80s at ordinals 0, 5,
    // 7, 9 and 11. The earliest four stay, so key 111 is missing.
    std::vector<long long> expected = {113, 103, 101, 104, 108, 100, 105, 107, 109};
    EXPECT_EQ(best.keys(), expected);
    // Marks of zero and below are not kept even while all nine places are free.
    BestNine none;
    none.offer(0, 0, 1);
    none.offer(-1, 1, 2);
    EXPECT_TRUE(none.entries().empty());
}

TEST(BookTable, ScansTheNamedColumnsInTheRecordSourcesOrder) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(u"a.vmb"_s),
                                        {student(1, 70), student(2), student(3, 90), student(4, 70)});
    // Three kinds of 正式否 are set up: 借读 for student 2, an empty text for student 3 and NULL for
    // the others. The scan below counts only NULL as formal, so empty text and NULL must not be
    // treated alike.
    execSql(path, u"UPDATE 地址薄 SET 正式否 = CASE 学号 WHEN '2' THEN '借读' WHEN '3' THEN '' ELSE NULL END"_s);
    RecordSet rs;
    ASSERT_TRUE(rs.bind(path));
    rs.setSortedSource(u"期末"_s, true);
    ASSERT_TRUE(rs.requery());
    const BookLayout& l = rs.layout();
    const int mark = rs.fieldIndex(u"期末"_s);
    QStringList seen;
    // Columns are named by field index in any order, and the row is read by those same indexes,
    // not by their place in this list.
    ASSERT_TRUE(rs.table().scan({mark, l.formal, l.name}, [&](const BookTable::Row& row) {
        const MarkValue m = row.mark(mark);
        seen << u"%1:%2:%3:%4"_s.arg(row.ordinal()).arg(row.text(l.name)).arg(m.empty() ? u"-"_s : QString::number(m.value)).arg(int(row.formal(l.formal)));
        return true;
    }, nullptr));
    // Descending by mark: 90 first, the two 70s in the order they were entered, and the empty mark
    // last. The ordinal counts places in this sorted order.
    EXPECT_EQ(seen, (QStringList{u"0:学生3:90:0"_s, u"1:学生1:70:1"_s, u"2:学生4:70:1"_s, u"3:学生2:-:0"_s}));
    // These are record keys, not ordinals, which end at 3 here. The texts come back in the order
    // asked for, whatever the sort.
    EXPECT_EQ(rs.table().textsOf(l.name, {4, 1}, nullptr), (QStringList{u"学生4"_s, u"学生1"_s}));
    EXPECT_EQ(rs.table().count(nullptr), 4);
}

// ---- the grid reads what it shows

TEST(RowCache, EveryRecordIsThereInOrderWhileOnlyChunksAreRead) {
    TempFolder dir;
    const int n = 20000;
    const QString path = makeSingleBook(dir.path(u"big.vmb"_s));
    // One statement fills the book, far quicker than adding 20000 rows singly. Student i gets
    // number i and mark i % 101, so any row's content can be worked out from its position.
    execSql(path, u"WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                  "INSERT INTO 地址薄 (学号, 姓名, 期末) SELECT i, '学生' || i, i % 101 FROM k"_s.arg(n));
    RecordSet rs;
    ASSERT_TRUE(rs.bind(path));
    const int number = rs.layout().number;
    const int mark = rs.fieldIndex(u"期末"_s);
    EXPECT_EQ(rs.rowCount(), n + 1);  // and the row for a new student
    // From far end to start and back: each row is the right student.
    for (int row : {n - 1, 0, 12345, n / 2, 1, n - 2})
        EXPECT_EQ(rs.textAt(row, number), QString::number(row + 1)) << row;
    // Steps of 7 walk the whole book, so reads cross from one chunk into the next all the way. Row
    // r holds student r + 1, hence the mark (r + 1) % 101.
    for (int row = 0; row < n; row += 7) ASSERT_EQ(rs.valueAt(row, mark).toInt(), (row + 1) % 101) << row;
    // Writes, appends and deletes keep rows and file in step.
    ASSERT_TRUE(rs.setValueAt(15000, mark, 3));
    // The mark here was 15001 % 101 = 53, so a 3 can only come from the write.
    EXPECT_EQ(rs.textAt(15000, mark), u"3"_s);
    ASSERT_TRUE(rs.addNew({{number, u"x"_s}}));
    // The new record takes row n, which was the blank row until now.
    EXPECT_EQ(rs.textAt(n, number), u"x"_s);
    rs.moveTo(100);
    ASSERT_TRUE(rs.deleteCurrent());
    EXPECT_EQ(rs.recordCount(), n);
    // Row 100 held student 101; with it deleted, student 102 moves up. In the same way the mark
    // written at row 15000 is now found at 14999.
    EXPECT_EQ(rs.textAt(100, number), u"102"_s);
    EXPECT_EQ(rs.textAt(14999, mark), u"3"_s);
    // Sorted: the order the file gives.
    rs.setSortedSource(u"期末"_s, true);
    ASSERT_TRUE(rs.requery());
    // The top mark is 100, which i % 101 gives for i = 100, 201 and so on; equal marks keep the
    // file's order.
    EXPECT_EQ(rs.textAt(0, mark), u"100"_s);
    EXPECT_EQ(rs.textAt(0, number), u"100"_s);
    EXPECT_EQ(rs.textAt(1, number), u"201"_s);
}

// ---- the .xls export refuses a year group before reading it

TEST(XlsExport, ABookOfMoreStudentsThanASheetHoldsIsRefusedPointingToXlsx) {
    TempFolder dir;
    const QString path = makeSingleBook(dir.path(u"year.vmb"_s));
    execSql(path, u"WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 65536) "
                  "INSERT INTO 地址薄 (学号) SELECT i FROM k"_s);
    QString why;
    // The request is one string: target file, a bar, the source book, then # and its table.
    EXPECT_FALSE(exportHandOver(dir.path(u"out.xls"_s) + u"|"_s + path + u"#地址薄"_s, &why));
    EXPECT_TRUE(why.contains(u"65536 个学生"_s) && why.contains(u".xlsx"_s)) << why.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path(u"out.xls"_s)));
    // 65535 students pass where 65536 did not: an .xls sheet has 65536 rows, and one is needed
    // above the students.
    execSql(path, u"DELETE FROM 地址薄 WHERE 学号 = '1'"_s);
    EXPECT_TRUE(exportHandOver(dir.path(u"out.xls"_s) + u"|"_s + path + u"#地址薄"_s, &why)) << why.toStdString();
}
