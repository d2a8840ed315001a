/*
 * Exercises undo and redo of changes to a grade book through the log kept inside the book itself.
 * Writes are made through a RecordSet, or by SQL on its connection, while a ChangeLog::Operation
 * is in scope, and all writes of that scope form one step. A ChangeLog on the same connection then
 * takes the step back, applies it again or lists it, and the columns are read back through the
 * book's path. Later tests turn to damaged and oversized logs, two connections on one book, and
 * clearing the log.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "TestBooks.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/ExamTables.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// The third student has no 期末, so the column reads 70|80| with an empty last value, and the tests
// can tell a missing mark from a zero.
QList<QVariantMap> pupils() {
    return {{{u"学号"_s, u"1"_s}, {u"姓名"_s, u"甲"_s}, {u"期末"_s, 70}},
            {{u"学号"_s, u"2"_s}, {u"姓名"_s, u"乙"_s}, {u"期末"_s, 80}},
            {{u"学号"_s, u"3"_s}, {u"姓名"_s, u"丙"_s}}};
}

class ChangeLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = makeSingleBook(dir.path(u"log.vmb"_s), pupils());
        ASSERT_TRUE(records.bind(path));
    }
    // Makes a new object for each call, so what one call knows of an earlier one has to come from
    // the book. It needs a bound record set, since it dereferences the connection.
    ChangeLog log() { return ChangeLog(*records.db()); }
    QStringList finals() const { return columnText(path, u"期末"_s); }
    QStringList names() const { return columnText(path, u"姓名"_s); }

    // Declared before records and so destroyed after it: the record set lets go of the book before
    // the folder object goes.
    TempFolder dir;
    QString path;
    RecordSet records;
};

}  // namespace

TEST_F(ChangeLogTest, OpeningAndReadingLeaveTheBookAsItWas) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    EXPECT_FALSE(log().lastDone().valid());
    EXPECT_TRUE(log().history(kGradeTable, 1, {}).isEmpty());
    // Unbound before the second reading, so that anything written while the connection closes
    // would count as a change too.
    records.unbind();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(ChangeLogTest, AnOperationThatWritesNothingLeavesTheBookByteForByte) {
    const auto bytes = [this] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    const int final = records.fieldIndex(u"期末"_s);
    { ChangeLog::Operation refused(records.db(), u"总分排名"_s); }
    {
        ChangeLog::Operation op(records.db(), u"粘贴"_s);
        // Declared after the operation, the batch is destroyed first and so ends while the
        // operation is still open.
        RecordSet::Batch batch(records);
        ASSERT_TRUE(records.setValueAt(0, final, 99));
        // The mark had been accepted by then, so all that the log wrote for it has to vanish
        // together with the mark, its table included.
        batch.abandon();
    }
    {
        ChangeLog::Operation op(records.db(), u"修改"_s);
        EXPECT_FALSE(records.setValueAt(0, final, u"abc"_s));
        // Refused by the file itself, outside any transaction.
        EXPECT_FALSE(records.db()->exec(u"INSERT INTO 地址薄 (Au_ID) VALUES (1)"_s));
    }
    EXPECT_FALSE(hasTable(*records.db(), kChangesTable));
    records.unbind();
    EXPECT_EQ(bytes(), before);

    // The first write makes the log, with or without a transaction around it.
    ASSERT_TRUE(records.bind(path));
    {
        ChangeLog::Operation op(records.db(), u"修改"_s);
        ASSERT_TRUE(records.setValueAt(0, final, 71));
        // Plain SQL on the connection is logged like a write through the record set: both belong
        // to the operation above, and the single undo below takes both back.
        ASSERT_TRUE(records.db()->exec(u"UPDATE 地址薄 SET 期末 = 81 WHERE 期末 = 80"_s));
    }
    EXPECT_EQ(finals(), bars(u"71|81|"));
    ASSERT_TRUE(log().undo(nullptr));
    EXPECT_EQ(finals(), bars(u"70|80|"));
}

TEST_F(ChangeLogTest, EachKindOfWriteIsUndoneAndRedoneAsOneOperation) {
    {
        ChangeLog::Operation op(records.db(), u"粘贴"_s);
        ASSERT_TRUE(op.started());
        RecordSet::Batch batch(records);
        ASSERT_TRUE(records.setValueAt(0, records.fieldIndex(u"期末"_s), 71));
        ASSERT_TRUE(records.setValueAt(2, records.fieldIndex(u"期末"_s), 95));
        ASSERT_TRUE(batch.commit(nullptr));
    }
    {
        ChangeLog::Operation op(records.db(), u"添加"_s);
        ASSERT_TRUE(records.addNew({{records.fieldIndex(u"姓名"_s), u"丁"_s}}));
    }
    {
        ChangeLog::Operation op(records.db(), u"删除学生"_s);
        // Row 1 is 乙 with key 2. She is deleted last, so hers is the first step to be undone.
        records.moveTo(1);
        ASSERT_TRUE(records.deleteCurrent());
    }
    EXPECT_EQ(finals(), bars(u"71|95|"));
    EXPECT_EQ(names(), bars(u"甲|丙|丁"));

    struct Step {
        bool undo;
        const char16_t* name;  // the operation taken back or applied again
        const char16_t* finals;
        const char16_t* names;
    };
    // Three steps back, newest first, then three forward, oldest first. Each row names the step
    // and gives both columns as they stand after it, so the last row equals the state before the
    // first undo.
    const Step steps[] = {
        {true, u"删除学生", u"71|80|95|", u"甲|乙|丙|丁"}, {true, u"添加", u"71|80|95", u"甲|乙|丙"},
        {true, u"粘贴", u"70|80|", u"甲|乙|丙"},           {false, u"粘贴", u"71|80|95", u"甲|乙|丙"},
        {false, u"添加", u"71|80|95|", u"甲|乙|丙|丁"},    {false, u"删除学生", u"71|95|", u"甲|丙|丁"},
    };
    for (const Step& s : steps) {
        // Read before the step is made, as undo() and redo() move on to the next operation.
        const LoggedOperation next = s.undo ? log().lastDone() : log().nextRedo();
        EXPECT_EQ(next.name, QString::fromUtf16(s.name));
        QString why;
        ASSERT_TRUE(s.undo ? log().undo(&why) : log().redo(&why)) << why.toStdString();
        EXPECT_EQ(finals(), bars(s.finals)) << QString::fromUtf16(s.name).toStdString();
        EXPECT_EQ(names(), bars(s.names)) << QString::fromUtf16(s.name).toStdString();
    }
    // Undoing and redoing logged nothing new, and the deleted student came back
    // under the key she had.
    EXPECT_EQ(columnText(path, u"Au_ID"_s), bars(u"1|3|4"));
    EXPECT_FALSE(log().nextRedo().valid());
}

TEST_F(ChangeLogTest, UndoSurvivesReopeningAndANewChangeEndsTheRedoBranch) {
    const int final = records.fieldIndex(u"期末"_s);
    // Two separate operations on 乙: 80 to 50, then 50 to 60. One undo therefore leads to 50, not
    // to 80.
    for (int mark : {50, 60}) {
        ChangeLog::Operation op(records.db(), u"修改"_s);
        ASSERT_TRUE(records.setValueAt(1, final, mark));
    }
    ASSERT_TRUE(records.bind(path));  // closed and opened again
    ASSERT_TRUE(log().undo(nullptr));
    EXPECT_EQ(finals(), bars(u"70|50|"));
    EXPECT_TRUE(log().nextRedo().valid());

    {
        // Made while the step to 60 waits to be redone. That step built on a state which has now
        // moved on, so it can no longer be applied.
        ChangeLog::Operation op(records.db(), u"修改"_s);
        ASSERT_TRUE(records.setValueAt(0, final, 1));
    }
    EXPECT_FALSE(log().nextRedo().valid());
    EXPECT_FALSE(log().redo(nullptr));
    // The history keeps every line, newest first, with what was undone marked.
    const QList<LoggedChange> lines = log().history(kGradeTable, {}, u"期末"_s);
    // Newest first these are 70 to 1, 50 to 60 and 80 to 50. The middle one was undone, and its
    // state 2 says so.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].newValue.toInt(), 1);
    EXPECT_EQ(lines[1].oldValue.toInt(), 50);
    EXPECT_EQ(lines[1].state, 2);
    EXPECT_EQ(log().history(kGradeTable, 2, {}).size(), 2);
    // Takes back the 1. The next undo passes over the step to 60, which is undone already, and
    // takes back the 50, giving 70|80| again.
    ASSERT_TRUE(log().undo(nullptr));
    ASSERT_TRUE(log().undo(nullptr));
    EXPECT_EQ(finals(), bars(u"70|80|"));
}

TEST_F(ChangeLogTest, WritesOutsideAnOperationAndReadOnlyBooksAreNotLogged) {
    ASSERT_TRUE(records.setValueAt(0, records.fieldIndex(u"期末"_s), 10));
    EXPECT_FALSE(log().lastDone().valid());
    {
        ChangeLog::Operation outer(records.db(), u"外"_s);
        ChangeLog::Operation inner(records.db(), u"内"_s);  // part of the outer one
        // An operation begun inside another does not start one of its own, so the write below is
        // logged under the outer name.
        EXPECT_FALSE(inner.started());
        ASSERT_TRUE(records.setValueAt(0, records.fieldIndex(u"期末"_s), 11));
    }
    EXPECT_EQ(log().lastDone().name, u"外"_s);

    // The third argument opens the book for reading only. The step logged above is still there, so
    // the undo is refused for that reason and not for want of something to undo.
    ASSERT_TRUE(records.bind(path, nullptr, true));
    ChangeLog::Operation op(records.db(), u"修改"_s);
    EXPECT_FALSE(op.started());
    QString why;
    EXPECT_FALSE(log().undo(&why));
    EXPECT_FALSE(why.isEmpty());
}

TEST_F(ChangeLogTest, ExamStatusesAreLoggedBesideTheMarks) {
    QString why;
    ASSERT_TRUE(ensureExamTables(*records.db(), &why)) << why.toStdString();
    {
        ChangeLog::Operation op(records.db(), u"缺考"_s);
        // A status and the blanked mark go together in one operation. Taking back just one of them
        // would leave a student with both a mark and a status, or with neither.
        ASSERT_TRUE(records.db()->exec(u"INSERT INTO velmora_status VALUES (1, '期末', '缺考')"_s, &why));
        ASSERT_TRUE(records.setValueAt(0, records.fieldIndex(u"期末"_s), QVariant()));
    }
    ASSERT_TRUE(log().undo(&why)) << why.toStdString();
    EXPECT_EQ(finals(), bars(u"70|80|"));
    Stmt count(*records.db(), u"SELECT count(*) FROM velmora_status"_s);
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.integer(0), 0);
}

namespace {

// The whole of a table as text, for "left as it was".
QString tableText(Db& db, const QString& table) {
    // Ordered by rowid, so that equal contents give equal text whatever order the rows would
    // otherwise come in.
    Stmt read(db, u"SELECT * FROM %1 ORDER BY rowid"_s.arg(quoteIdentifier(table)));
    QStringList rows;
    while (read.next()) {
        QStringList cells;
        for (int i = 0; i < read.columnCount(); ++i) cells << read.text(i);
        rows << cells.join(u'|');
    }
    return rows.join(u'\n');
}

}  // namespace

TEST_F(ChangeLogTest, CraftedLinesAreSkippedAndToldWhileTheRestIsTakenBack) {
    QString why;
    ASSERT_TRUE(ensureExamTables(*records.db(), &why)) << why.toStdString();
    const int final = records.fieldIndex(u"期末"_s);
    {
        ChangeLog::Operation op(records.db(), u"较早"_s);
        ASSERT_TRUE(records.setValueAt(0, final, 71));
    }
    {
        // The newest operation, 80 to 85 for 乙, is the one the crafted lines are added to. The
        // older one, 70 to 71, shows at the end that it can still be reached.
        ChangeLog::Operation op(records.db(), u"修改"_s);
        ASSERT_TRUE(records.setValueAt(1, final, 85));
    }
    Db& db = *records.db();
    // Written outside any operation, so this status is not logged and no undo may touch it.
    ASSERT_TRUE(db.exec(u"INSERT INTO velmora_status VALUES (2, '期末', '缺考')"_s, &why));
    const QString protection = tableText(db, kProtectionTable);
    const QString statuses = tableText(db, kStatusTable);

    struct Case {
        const char* what;
        const char16_t* lines;  // VALUES of (tbl, row_key, kind, col, old_value, new_value)
        // Counts lines, not rows: a student or mark brought back takes one line for each column,
        // and when the row is refused all its lines count as skipped.
        int skipped;
    };
    // Undo works each line backwards: an update would put old_value back, an insert would delete
    // the row, and a delete would bring the row back from its old values. Read that way, the first
    // line would change the password and the second remove the protection record.
    const Case cases[] = {
        {"the password", u"('mtable', 1, 'update', 'mtext', 'nomima', 'x')", 1},
        {"the protection record deleted", u"('mtable', 1, 'insert', 'mtext', NULL, 'nomima')", 1},
        {"a student renumbered", u"('地址薄', 1, 'update', 'Au_ID', 9, 1)", 1},
        {"the key in other letters", u"('地址薄', 1, 'update', 'au_id', 9, 1)", 1},
        {"the row number", u"('地址薄', 1, 'update', 'rowid', 9, 1)", 1},
        {"a column not there", u"('地址薄', 1, 'update', '总分', 1, 2)", 1},
        {"the schema", u"('sqlite_master', 1, 'update', 'sql', 'x', 'y')", 1},
        {"a kind not known", u"('地址薄', 1, 'drop', '期末', 1, 2)", 1},
        {"a word in a mark column", u"('地址薄', 1, 'update', '期末', '很好', 71)", 1},
        {"a blob", u"('地址薄', 1, 'update', '姓名', x'00ff', '甲')", 1},
        {"a status not known", u"('velmora_status', 1, 'update', 'status', '睡觉', '缺考')", 1},
        {"an exam line's key", u"('velmora_status', 1, 'update', 'au_id', 3, 2)", 1},
        {"a mark the table refuses", u"('velmora_mark', 5, 'delete', 'au_id', 1, NULL),"
                                     u"('velmora_mark', 5, 'delete', 'col', '期末', NULL),"
                                     u"('velmora_mark', 5, 'delete', 'tenths', 'abc', NULL)", 3},
        {"a student under another key", u"('地址薄', 7, 'delete', 'Au_ID', 1, NULL),"
                                        u"('地址薄', 7, 'delete', '姓名', '戊', NULL)", 2},
        {"a student brought back over one", u"('地址薄', 1, 'delete', 'Au_ID', 1, NULL),"
                                            u"('地址薄', 1, 'delete', '姓名', '戊', NULL)", 2},
        {"a cell of a student not there", u"('地址薄', 99, 'update', '期末', 1, 2)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The crafted lines join the newest operation, beside its own good line; a
        // crafted file need not keep the log table's own checks.
        const qint64 op = log().lastDone().id;
        ASSERT_TRUE(db.exec(u"PRAGMA ignore_check_constraints = 1;"
                            u"INSERT INTO velmora_changes (op, op_name, at, tbl, row_key, kind, col, old_value, "
                            u"new_value) SELECT %1, '修改', 'x', * FROM (VALUES %2);"
                            u"PRAGMA ignore_check_constraints = 0"_s.arg(op).arg(QString::fromUtf16(c.lines)),
                            &why))
            << why.toStdString();
        ChangeLog::StepReport report;
        ASSERT_TRUE(log().undo(&why, &report)) << why.toStdString();
        // The one line applied is the operation's own, which takes 85 back to 80. A bad line next
        // to it must not stop it.
        EXPECT_EQ(report.applied, 1);
        EXPECT_EQ(report.skipped, c.skipped);
        EXPECT_FALSE(report.reasons.isEmpty());
        EXPECT_EQ(finals(), bars(u"71|80|"));
        EXPECT_EQ(tableText(db, kProtectionTable), protection);
        EXPECT_EQ(tableText(db, kStatusTable), statuses);
        EXPECT_EQ(columnText(path, u"Au_ID"_s), bars(u"1|2|3"));
        EXPECT_EQ(names(), bars(u"甲|乙|丙"));
        // The line with the lowest id is the operation's own, so this removes just the crafted
        // ones. Left in place, they would be met again by the redo and would add to the next
        // case's count.
        ASSERT_TRUE(db.exec(u"DELETE FROM velmora_changes WHERE op = %1 AND id > (SELECT min(id) FROM velmora_changes "
                            u"WHERE op = %1)"_s.arg(op),
                            &why));
        // Makes the operation the newest done one again, so the next case finds it through
        // lastDone() and starts from 71|85|.
        ASSERT_TRUE(log().redo(&why, &report)) << why.toStdString();
        EXPECT_EQ(finals(), bars(u"71|85|"));
    }
    // Nothing held back the older operation.
    ASSERT_TRUE(log().undo(&why)) << why.toStdString();
    ASSERT_TRUE(log().undo(&why)) << why.toStdString();
    EXPECT_EQ(finals(), bars(u"70|80|"));
    Stmt check(db, u"PRAGMA integrity_check"_s);
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.text(0), u"ok"_s);
}

TEST_F(ChangeLogTest, AnOperationTooLargeToTakeBackIsRefusedSayingSoAndLeavesTheBook) {
    {
        // The first operation of a new log has number 1. The SQL below adds kMaxStepLines rows
        // under that same number, which together with this one line is one more than a step may
        // have.
        ChangeLog::Operation op(records.db(), u"修改"_s);
        ASSERT_TRUE(records.setValueAt(0, records.fieldIndex(u"期末"_s), 71));
    }
    QString why;
    // A million and one lines in the newest operation, as a damaged or crafted log might hold.
    ASSERT_TRUE(records.db()->exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        u"INSERT INTO velmora_changes (op, op_name, at, tbl, row_key, kind, col, old_value, new_value) "
        u"SELECT 1, '修改', 'x', '地址薄', 1, 'update', '期末', 70, 71 FROM n"_s.arg(ChangeLog::kMaxStepLines),
        &why));
    records.unbind();
    // Taken after the oversized log is in place and the connection closed, so the comparison
    // covers the refused undo alone.
    const QByteArray before = fileBytes(path);
    ASSERT_TRUE(records.bind(path));
    EXPECT_FALSE(log().undo(&why));
    EXPECT_TRUE(why.contains(u"超过"_s)) << why.toStdString();
    records.unbind();
    EXPECT_EQ(fileBytes(path), before);
}

TEST_F(ChangeLogTest, TwoWritersOfOneBookNeverShareAnOperation) {
    // Both begin before either writes: the number is taken by the first write of
    // each, inside its own transaction.
    RecordSet other;
    ASSERT_TRUE(other.bind(path));
    const int final = records.fieldIndex(u"期末"_s);
    {
        ChangeLog::Operation first(records.db(), u"导入一"_s);
        ChangeLog::Operation second(other.db(), u"导入二"_s);
        ASSERT_TRUE(first.started() && second.started());
        ASSERT_TRUE(records.setValueAt(0, final, 71));
        ASSERT_TRUE(other.setValueAt(1, final, 81));
        // Comes after the second writer has taken number 2, yet must still be logged under 1, the
        // number its operation got with its first write.
        ASSERT_TRUE(records.setValueAt(2, final, 91));
    }
    // The inner query leaves one row for each pair of name and number. An operation split over two
    // numbers would show as a list such as 1,3 behind its name.
    Stmt ops(*records.db(), u"SELECT op_name, group_concat(op) FROM (SELECT DISTINCT op_name, op FROM velmora_changes) "
                            u"GROUP BY op_name ORDER BY op_name"_s);
    QStringList seen;
    while (ops.next()) seen << ops.text(0) + u':' + ops.text(1);
    EXPECT_EQ(seen, QStringList({u"导入一:1"_s, u"导入二:2"_s}));
    QString why;
    // The newest operation is the other connection's, so 81 goes back to 80 first. The next undo
    // takes back both marks of the first writer, 71 and 91, in one step.
    ASSERT_TRUE(log().undo(&why)) << why.toStdString();
    EXPECT_EQ(finals(), bars(u"71|80|91"));
    ASSERT_TRUE(log().undo(&why)) << why.toStdString();
    EXPECT_EQ(finals(), bars(u"70|80|"));
}

TEST_F(ChangeLogTest, ClearingTheLogForgetsEarlierMarksAndDeletedStudents) {
    // SQLite keeps text in UTF-8 unless told otherwise, so these are the bytes to look for in the
    // raw file.
    const QByteArray secret = u"欧阳秘密"_s.toUtf8();
    const int name = records.fieldIndex(u"姓名"_s);
    {
        ChangeLog::Operation op(records.db(), u"添加"_s);
        ASSERT_TRUE(records.addNew({{name, u"欧阳秘密"_s}}));
    }
    {
        ChangeLog::Operation op(records.db(), u"删除学生"_s);
        records.moveTo(3);
        ASSERT_TRUE(records.deleteCurrent());
    }
    ASSERT_TRUE(log().undo(nullptr));  // one step waiting to be redone as well
    QString why;
    // The undo wrote to the table behind the record set's back. The rows have to be read again
    // before the student is found at position 3.
    ASSERT_TRUE(records.requery(&why)) << why.toStdString();
    {
        ChangeLog::Operation op(records.db(), u"删除学生"_s);
        records.moveTo(3);
        ASSERT_TRUE(records.deleteCurrent());
    }
    records.unbind();
    // Shows that the name of a deleted student does remain in the file; otherwise its absence
    // after clearing would prove nothing.
    ASSERT_TRUE(fileBytes(path).contains(secret));

    // A book whose editing is guarded keeps its log until the password is given.
    execSql(path, u"UPDATE mtable SET etext = 'y'"_s);
    ASSERT_TRUE(records.bind(path));
    EXPECT_FALSE(log().clear(&why));
    EXPECT_TRUE(log().lastDone().valid());
    // Written through the path while the record set is bound, hence the new bind below before
    // clearing is tried again.
    execSql(path, u"UPDATE mtable SET etext = 'n'"_s);

    ASSERT_TRUE(records.bind(path));
    ASSERT_TRUE(log().clear(&why)) << why.toStdString();
    EXPECT_FALSE(log().lastDone().valid());
    EXPECT_FALSE(log().nextRedo().valid());
    EXPECT_FALSE(log().undo(&why));
    EXPECT_EQ(names(), bars(u"甲|乙|丙"));
    // Writes go on after it, logged or not, and a second clear without a log writes nothing.
    ASSERT_TRUE(records.setValueAt(0, records.fieldIndex(u"期末"_s), 10));
    {
        ChangeLog::Operation op(records.db(), u"修改"_s);
        ASSERT_TRUE(records.setValueAt(0, records.fieldIndex(u"期末"_s), 11));
    }
    // The 10 was written outside an operation, so undo goes back to it and not to 70.
    ASSERT_TRUE(log().undo(&why)) << why.toStdString();
    EXPECT_EQ(finals(), bars(u"10|80|"));
    ASSERT_TRUE(log().clear(&why));
    records.unbind();
    // The whole file is searched, not the tables: SQLite can leave deleted content in its free
    // pages, where no query would find it.
    EXPECT_FALSE(fileBytes(path).contains(secret));
    const QByteArray cleared = fileBytes(path);
    ASSERT_TRUE(records.bind(path));
    ASSERT_TRUE(log().clear(&why));
    records.unbind();
    EXPECT_EQ(fileBytes(path), cleared);
}
