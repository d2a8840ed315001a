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
    ChangeLog log() { return ChangeLog(*records.db()); }
    QStringList finals() const { return columnText(path, u"期末"_s); }
    QStringList names() const { return columnText(path, u"姓名"_s); }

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
    records.unbind();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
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
    const Step steps[] = {
        {true, u"删除学生", u"71|80|95|", u"甲|乙|丙|丁"}, {true, u"添加", u"71|80|95", u"甲|乙|丙"},
        {true, u"粘贴", u"70|80|", u"甲|乙|丙"},           {false, u"粘贴", u"71|80|95", u"甲|乙|丙"},
        {false, u"添加", u"71|80|95|", u"甲|乙|丙|丁"},    {false, u"删除学生", u"71|95|", u"甲|丙|丁"},
    };
    for (const Step& s : steps) {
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
    for (int mark : {50, 60}) {
        ChangeLog::Operation op(records.db(), u"修改"_s);
        ASSERT_TRUE(records.setValueAt(1, final, mark));
    }
    ASSERT_TRUE(records.bind(path));  // closed and opened again
    ASSERT_TRUE(log().undo(nullptr));
    EXPECT_EQ(finals(), bars(u"70|50|"));
    EXPECT_TRUE(log().nextRedo().valid());

    {
        ChangeLog::Operation op(records.db(), u"修改"_s);
        ASSERT_TRUE(records.setValueAt(0, final, 1));
    }
    EXPECT_FALSE(log().nextRedo().valid());
    EXPECT_FALSE(log().redo(nullptr));
    // The history keeps every line, newest first, with what was undone marked.
    const QList<LoggedChange> lines = log().history(kGradeTable, {}, u"期末"_s);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].newValue.toInt(), 1);
    EXPECT_EQ(lines[1].oldValue.toInt(), 50);
    EXPECT_EQ(lines[1].state, 2);
    EXPECT_EQ(log().history(kGradeTable, 2, {}).size(), 2);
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
        EXPECT_FALSE(inner.started());
        ASSERT_TRUE(records.setValueAt(0, records.fieldIndex(u"期末"_s), 11));
    }
    EXPECT_EQ(log().lastDone().name, u"外"_s);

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
        ASSERT_TRUE(records.db()->exec(u"INSERT INTO velmora_status VALUES (1, '期末', '缺考')"_s, &why));
        ASSERT_TRUE(records.setValueAt(0, records.fieldIndex(u"期末"_s), QVariant()));
    }
    ASSERT_TRUE(log().undo(&why)) << why.toStdString();
    EXPECT_EQ(finals(), bars(u"70|80|"));
    Stmt count(*records.db(), u"SELECT count(*) FROM velmora_status"_s);
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.integer(0), 0);
}
