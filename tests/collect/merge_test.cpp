/*
 * Makes small gradebooks, sends marks out as .vmb or .xlsx packets, changes either side and checks
 * what merging does to the book. The usual path is makeOne to write the packet, execSql or
 * rewritten to play the teacher, merge to run the command with its output captured, and maths to
 * read the book again. A packet keeps the marks and exam rules as they stood when it was made, and
 * the merge compares both sides with those marks, so setExam has to come before makeOne when the
 * packet should carry the rules.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cstdio>
#include <functional>

#include "../import/ImportFixtures.h"
#include "../import/ZipFixtures.h"
#include "TestBooks.h"
#include "collect/MergeCommand.h"
#include "collect/Packet.h"
#include "exam/ExamBook.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/Sqlite.h"
#include "import/SheetReader.h"

using namespace velmora;
using namespace velmora::collect;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

QVariantMap student(const QString& number, const QString& cls, const QString& name, const QVariant& chinese,
                    const QVariant& maths) {
    return {{u"学号"_s, number}, {u"班级"_s, cls}, {u"姓名"_s, name}, {u"语文"_s, chinese}, {u"数学"_s, maths}};
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text a command wrote to a stream.
QString drained(FILE* stream) {
    // The stream stands at the end of what was written, so without this the first fread would
    // return 0. C also requires repositioning between writing and reading the same stream.
    std::rewind(stream);
    QByteArray bytes;
    char buffer[4096];
    // The bytes are gathered first and decoded once, because a Chinese character takes several
    // bytes in UTF-8 and could be split between two 4096-byte reads.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) bytes.append(buffer, qsizetype(n));
    std::fclose(stream);
    return QString::fromUtf8(bytes);
}

// The status is 0 when everything is settled, kConflictStatus when something waits for a choice,
// and 1 when the packet is refused.
struct Merged {
    int status = 0;
    QString out, err;
};

// Under the default Undecided, conflicts are listed on out and not written, while the other
// changes go in. Ours or Theirs settles all of them alike.
Merged merge(const QString& packet, const QString& book, Choice choice = Choice::Undecided) {
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    Merged m;
    m.status = runMerge(packet, book, choice, false, out, err);
    m.out = drained(out);
    m.err = drained(err);
    return m;
}

// A class book of five students and the packets made from it.
struct Room {
    Room() {
        book = makeSubjectsBook(dir.path(u"一班.vmb"_s), {u"语文"_s, u"数学"_s},
                                {student(u"1"_s, u"一班"_s, u"甲"_s, 90, 80), student(u"2"_s, u"一班"_s, u"乙"_s, 91, 70),
                                 student(u"3"_s, u"一班"_s, u"丙"_s, 92, 60), student(u"4"_s, u"一班"_s, u"丁"_s, 93, 50),
                                 student(u"5"_s, u"一班"_s, u"戊"_s, 94, 40)});
    }
    // ASSERT_TRUE needs a void function, so the path is handed back through the member packet. A
    // failure returns from here only, and the calling test runs on. The empty second list sets no
    // limit on classes, so all five students go out.
    void makeOne(const QString& name, const QStringList& columns = {u"数学"_s}) {
        packet = dir.path(name);
        QString error;
        ASSERT_TRUE(makePacket({book}, packet, {columns, {}}, &error)) << error.toStdString();
    }
    // Only 数学 gets full marks. The connection closes on return, before a packet is made from the
    // book. A packet that is already written keeps the earlier rules.
    void setExam(double fullMarks, bool halves) {
        QString error;
        auto db = Db::open(book, Db::Mode::ReadWrite, &error);
        ExamSettings settings;
        settings.halfMarks = halves;
        settings.fullMarks.insert(u"数学"_s, fullMarks);
        ASSERT_TRUE(saveExamSettings(*db, settings, &error)) << error.toStdString();
    }
    QStringList maths() const { return columnText(book, u"数学"_s); }

    TempFolder dir;
    QString book, packet;
};

// Room is a base of its own so that a test can also build plain Rooms, as the refusal cases do to
// start each one from a fresh book.
class Collect : public ::testing::Test, public Room {};

// An .xlsx packet as read, written again with its marks sheet changed (or only that sheet).
QString rewritten(Room& room, const QString& name, const std::function<void(QList<QStringList>&)>& edit,
                  bool keepIdentity = true) {
    import::Workbook w;
    QString error;
    // EXPECT is used because ASSERT cannot return from a function that yields a QString. The size
    // check below then keeps the sheets from being indexed when the workbook did not load.
    EXPECT_TRUE(import::readWorkbook(room.packet, &w, &error)) << error.toStdString();
    if (w.sheets.size() != 2) {
        ADD_FAILURE() << "the packet has " << w.sheets.size() << " sheets";
        return {};
    }
    edit(w.sheets[0].rows);
    const QString path = room.dir.path(name);
    QList<FixtureSheet> sheets{{kMarksSheet, w.sheets[0].rows, {}}};
    if (keepIdentity) sheets.append({kIdentitySheet, w.sheets[1].rows, {}});
    writeXlsx(path, sheets);
    return path;
}

// The teacher's edits of a .vmb packet, as her grid would write them.
void editVmb(const QString& packet) {
    execSql(packet, u"UPDATE 地址薄 SET 数学 = 85 WHERE 学号 = '1'"_s);  // only in the packet
    execSql(packet, u"UPDATE 地址薄 SET 数学 = 65 WHERE 学号 = '3'"_s);  // both alike
    execSql(packet, u"UPDATE 地址薄 SET 数学 = 55 WHERE 学号 = '4'"_s);  // both, differently
    execSql(packet, u"DELETE FROM 地址薄 WHERE 学号 = '5'"_s);             // left out
    execSql(packet, u"INSERT INTO 地址薄 (学号, 班级, 姓名, 数学) VALUES ('6', '一班', '己', 77)"_s);  // new
    execSql(packet, u"UPDATE 地址薄 SET 班级 = '三班' WHERE 学号 = '2'"_s);  // moved, as the teacher knows it
}

// Read with editVmb, this gives the three-way cases. Student 3 goes from 60 to 65 on both sides,
// which agrees; student 4 goes from 50 to 58 here but to 55 in the packet, which conflicts.
// Student 1 changes class only here, so the packet's 85 must still find that student although the
// classes now differ.
void editBook(const QString& book) {
    execSql(book, u"UPDATE 地址薄 SET 数学 = 72 WHERE 学号 = '2'"_s);  // only in the book
    execSql(book, u"UPDATE 地址薄 SET 数学 = 65 WHERE 学号 = '3'"_s);
    execSql(book, u"UPDATE 地址薄 SET 数学 = 58 WHERE 学号 = '4'"_s);
    execSql(book, u"UPDATE 地址薄 SET 班级 = '二班' WHERE 学号 = '1'"_s);  // moved after the packet went out
}

}  // namespace

// An undecided merge is not all or nothing: what needs no choice is written at once and the rest
// is reported. The second merge of the same packet finds that work already in the book and has
// only the conflicts left.
TEST_F(Collect, EachKindOfChangeMergesThreeWaysAndConflictsWaitForTheTeacher) {
    makeOne(u"数学.vmb"_s);
    editVmb(packet);
    editBook(book);
    const Merged first = merge(packet, book);
    EXPECT_EQ(first.status, kConflictStatus) << first.err.toStdString();
    // The packet's change reaches the moved student; the book's own change stays;
    // the conflict and the new student wait; the left-out student keeps the book's mark.
    EXPECT_EQ(maths(), bars(u"85|72|65|58|40"));
    EXPECT_TRUE(first.out.contains(u"冲突：4 丁（一班） 数学（两边都改了）：发出时 50 → 成绩册 58 / 收集表 55"_s))
        << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(u"冲突：6 己（一班） 成绩册中没有的学生"_s)) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(u"冲突：2 乙（一班） 班级（换了班级）：发出时 一班 → 成绩册 一班 / 收集表 三班"_s))
        << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(u"收集表中删去了 1 名学生"_s));
    // The three are student 4's mark, the new student 6 and student 2's class. Student 3's equal
    // edits and the missing student 5 do not count.
    EXPECT_EQ(first.out.count(u"冲突："_s), 3);
    EXPECT_EQ(columnText(book, u"班级"_s), bars(u"二班|一班|一班|一班|一班"));

    // Merged again with the packet's side taken: the rest, once.
    const Merged second = merge(packet, book, Choice::Theirs);
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(u"已于"_s)) << second.out.toStdString();
    // 55 replaces 58 and student 6 is appended with 77. Student 5 keeps 40 even under Theirs,
    // since a row missing from the packet deletes nobody.
    EXPECT_EQ(maths(), bars(u"85|72|65|55|40|77"));
    EXPECT_EQ(columnText(book, u"姓名"_s).last(), u"己"_s);
    // The packet's class wins only where the packet changed it. Student 1 went out and came back
    // as 一班, so the book's own move to 二班 stands.
    EXPECT_EQ(columnText(book, u"班级"_s), bars(u"二班|三班|一班|一班|一班|一班"));
}

TEST_F(Collect, OursKeepsTheBookAndUndoTakesTheMergeBackWhole) {
    makeOne(u"数学.vmb"_s);
    editVmb(packet);
    editBook(book);
    const QStringList before = maths();
    ASSERT_EQ(merge(packet, book, Choice::Ours).status, 0);
    // Ours decides conflicts only. Student 1's 85 still comes in because the book had not touched
    // that mark, while student 4 keeps 58 and student 6 is not added.
    EXPECT_EQ(maths(), bars(u"85|72|65|58|40"));
    QString error;
    auto db = Db::open(book, Db::Mode::ReadWrite, &error);
    ChangeLog log(*db);
    const LoggedOperation last = log.lastDone();
    EXPECT_EQ(last.name, u"收回成绩收集表 数学.vmb（数学）"_s);
    ASSERT_TRUE(log.undo(&error)) << error.toStdString();
    db.reset();
    EXPECT_EQ(maths(), before);
}

TEST_F(Collect, XlsxPacketRoundTripsStatusesAndHalvesUnderTheBooksRules) {
    setExam(120, true);
    makeOne(u"数学.xlsx"_s);
    // The teacher fills in the workbook and sorts it: lines move, 编号 goes with them.
    const QString returned = rewritten(*this, u"数学-已填.xlsx"_s, [](QList<QStringList>& rows) {
        EXPECT_EQ(rows.value(0), bars(u"编号|学号|班级|姓名|数学"));
        rows[1][4] = u"112.5"_s;
        rows[2][4] = u"缺"_s;
        // Student 1's line, now holding 112.5, trades places with student 3's. Matching by
        // position would give the mark to student 3.
        std::swap(rows[1], rows[3]);
    });
    const Merged m = merge(returned, book);
    ASSERT_EQ(m.status, 0) << m.err.toStdString();
    // The column holds whole numbers: 112.5 becomes 112 here and 71.5 becomes 72 in the year-group
    // test, each the even neighbour. The absent student's cell is empty.
    EXPECT_EQ(maths(), bars(u"112||60|50|40"));
    ExamBook exam;
    QString error;
    auto db = Db::open(book, Db::Mode::ReadOnly, &error);
    ASSERT_TRUE(ExamBook::load(*db, &exam, &error));
    EXPECT_EQ(exam.cellText(1, u"数学"_s, 112), u"112.5"_s);
    EXPECT_EQ(exam.cellText(2, u"数学"_s, QVariant()), u"缺考"_s);
}

// Excel checks what the teacher types by the book's own rules: its full marks and
// halves where it has 考试设置, any whole mark where it has none (语文 may be out of 150).
TEST_F(Collect, XlsxPacketValidatesMarksByTheBooksRules) {
    // Makes a packet under the book's current settings and returns its first validation formula.
    // The text is raw XML, so comparison signs appear as entities in the checks below.
    auto rule = [this](const QString& name) {
        makeOne(name);
        for (const ZipMember& m : zipMembers(packet))
            if (m.name == "xl/worksheets/sheet1.xml") {
                const QString xml = QString::fromUtf8(m.bytes);
                const qsizetype at = xml.indexOf(u"<formula1>"_s);
                return xml.mid(at, xml.indexOf(u"</formula1>"_s, at) - at);
            }
        return QString();
    };
    const QString plain = rule(u"a.xlsx"_s);
    EXPECT_TRUE(plain.contains(u"E2&gt;=0,INT(E2)=E2"_s)) << plain.toStdString();
    EXPECT_FALSE(plain.contains(u"&lt;="_s)) << plain.toStdString();
    setExam(150, true);
    const QString set = rule(u"b.xlsx"_s);
    // ROUND(E2,1)=E2 lets 84.5 through, which INT(E2)=E2 would stop. The limit of 150 comes from
    // setExam.
    EXPECT_TRUE(set.contains(u"E2&lt;=150,ROUND(E2,1)=E2"_s)) << set.toStdString();
}

TEST_F(Collect, RefusalsNameTheCauseAndLeaveTheBookByteIdentical) {
    struct Case {
        const char* name;
        std::function<QString(Room&)> spoil;  // the packet to merge
        const char16_t* says;
    };
    const QList<Case> cases = {
        {"above full marks",
         [](Room& r) {
             r.setExam(150, false);
             r.makeOne(u"a.vmb"_s);
             execSql(r.packet, u"UPDATE 地址薄 SET 数学 = 160 WHERE 学号 = '2'"_s);
             return r.packet;
         },
         u"第 2 行（2 乙（一班））的“数学”：成绩 160 超过满分 150"},
        {"a half in a book without halves",
         [](Room& r) {
             r.makeOne(u"b.xlsx"_s);
             return rewritten(r, u"b2.xlsx"_s, [](QList<QStringList>& rows) { rows[1][4] = u"84.5"_s; });
         },
         u"不是整数"},
        {"identity sheet gone",
         [](Room& r) {
             r.makeOne(u"c.xlsx"_s);
             return rewritten(r, u"c2.xlsx"_s, [](QList<QStringList>&) {}, false);
         },
         u"缺少识别信息"},
        {"identity altered",
         [](Room& r) {
             r.makeOne(u"d.vmb"_s);
             // Turns the recorded 80 of student 1 into 81. Measured from that false starting
             // point, the untouched 80 in the packet would look like the teacher's change.
             execSql(r.packet, u"UPDATE velmora_packet SET value = replace(value, '\"80\"', '\"81\"')"_s);
             return r.packet;
         },
         u"识别信息被改动过"},
        {"student number repeated",
         [](Room& r) {
             r.makeOne(u"e.vmb"_s);
             execSql(r.packet, u"INSERT INTO 地址薄 (学号, 班级, 姓名, 数学) VALUES ('3', '一班', '丙', 99)"_s);
             return r.packet;
         },
         u"学号 3 出现了两次"},
        {"another book's packet",
         [](Room& r) {
             const QString other = makeSubjectsBook(r.dir.path(u"二班.vmb"_s), {u"数学"_s},
                                                    {{{u"学号"_s, u"9"_s}, {u"班级"_s, u"二班"_s}, {u"姓名"_s, u"庚"_s}}});
             const QString p = r.dir.path(u"f.vmb"_s);
             QString e;
             EXPECT_TRUE(makePacket({other}, p, {{u"数学"_s}, {}}, &e)) << e.toStdString();
             return p;
         },
         u"不是从这本成绩册发出的"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Room room;
        const QString spoiled = c.spoil(room);
        // Read after spoil, which may itself save exam settings to the book, so the comparison
        // covers the merge alone.
        const QByteArray before = bytesOf(room.book);
        // Theirs leaves no conflict waiting, so a failing status here has to come from the
        // refusal.
        const Merged m = merge(spoiled, room.book, Choice::Theirs);
        EXPECT_EQ(m.status, 1);
        EXPECT_TRUE(m.err.contains(QString::fromUtf16(c.says))) << m.err.toStdString();
        EXPECT_EQ(bytesOf(room.book), before);
    }
}

TEST_F(Collect, PacketsAreNeverWrittenOverABook) {
    QString error;
    EXPECT_FALSE(makePacket({book}, book, {{u"数学"_s}, {}}, &error));
    const QString other = makeSubjectsBook(dir.path(u"别的.vmb"_s), {u"数学"_s});
    // The link is named like a packet but leads to a book, so the refusal must rest on what the
    // target is and not on its extension.
    const QString link = dir.path(u"别的.xlsx"_s);
    ASSERT_TRUE(QFile::link(other, link));
    const QByteArray before = bytesOf(other);
    EXPECT_FALSE(makePacket({book}, link, {{u"数学"_s}, {}}, &error));
    EXPECT_TRUE(error.contains(u"是成绩册"_s)) << error.toStdString();
    EXPECT_EQ(bytesOf(other), before);
    EXPECT_FALSE(makePacket({book}, dir.path(u"x.vmb"_s), {{u"物理"_s}, {}}, &error));
    EXPECT_TRUE(error.contains(u"没有“物理”"_s)) << error.toStdString();
}

TEST(CollectYearGroup, OnePacketForTwoClassBooksGoesBackToEachBooksOwnStudents) {
    TempFolder dir;
    // Each class numbers its students from 1; only 二班 takes half marks.
    const QString first = makeSubjectsBook(dir.path(u"一班.vmb"_s), {u"语文"_s, u"数学"_s},
                                           {student(u"1"_s, u"一班"_s, u"甲"_s, 90, 80),
                                            student(u"2"_s, u"一班"_s, u"丙"_s, 92, 60)});
    const QString second = makeSubjectsBook(dir.path(u"二班.vmb"_s), {u"语文"_s, u"数学"_s},
                                            {student(u"1"_s, u"二班"_s, u"乙"_s, 91, 70)});
    {
        QString error;
        auto db = Db::open(second, Db::Mode::ReadWrite, &error);
        ExamSettings settings;
        settings.halfMarks = true;
        ASSERT_TRUE(saveExamSettings(*db, settings, &error)) << error.toStdString();
    }
    const QString packet = dir.path(u"数学.vmb"_s);
    QString error;
    // 二班 first: the packet takes its rules, halves.
    ASSERT_TRUE(makePacket({second, first}, packet, {{u"数学"_s}, {}}, &error)) << error.toStdString();
    execSql(packet, u"UPDATE 地址薄 SET 数学 = 数学 + 1"_s);
    // A half 一班 would refuse, for 二班's student; and a student new to 二班 whose
    // 学号 一班 also has.
    execSql(packet, u"UPDATE 地址薄 SET 数学 = 72 WHERE 学号 = '1' AND 班级 = '二班'"_s);
    // The exact mark is stored in tenths, 715 for 71.5, beside the cell's 72. Row 1 is 二班's
    // student because that book was listed first.
    execSql(packet, u"INSERT INTO velmora_mark VALUES (1, '数学', 715)"_s);
    execSql(packet, u"INSERT INTO 地址薄 (学号, 班级, 姓名, 数学) VALUES ('2', '二班', '丁', 66)"_s);

    const Merged intoFirst = merge(packet, first, Choice::Theirs);
    EXPECT_EQ(intoFirst.status, 0) << intoFirst.err.toStdString();
    EXPECT_EQ(columnText(first, u"数学"_s), bars(u"81|61")) << "二班's new 2 is not 一班's 2";
    EXPECT_EQ(columnText(first, u"姓名"_s), bars(u"甲|丙"));
    // The student sent out from 二班 is counted under that book's name. The row the teacher added
    // was never sent out, so it is counted apart, as a line.
    EXPECT_TRUE(intoFirst.out.contains(u"另有 1 名学生属于其他成绩册（二班.vmb 1 名），没有收回到这本"_s))
        << intoFirst.out.toStdString();
    EXPECT_TRUE(intoFirst.out.contains(u"另有 1 行属于其他成绩册"_s)) << intoFirst.out.toStdString();

    const Merged intoSecond = merge(packet, second, Choice::Theirs);
    EXPECT_EQ(intoSecond.status, 0) << intoSecond.err.toStdString();
    EXPECT_EQ(columnText(second, u"姓名"_s), bars(u"乙|丁"));
    EXPECT_EQ(columnText(second, u"数学"_s), bars(u"72|66"));  // 71.5 kept exactly beside its rounded cell
    EXPECT_TRUE(intoSecond.out.contains(u"另有 2 名学生属于其他成绩册（一班.vmb 2 名）"_s)) << intoSecond.out.toStdString();
    ExamBook exam;
    auto db = Db::open(second, Db::Mode::ReadOnly, &error);
    ASSERT_TRUE(ExamBook::load(*db, &exam, &error));
    EXPECT_EQ(exam.cellText(1, u"数学"_s, 72), u"71.5"_s);
}
