/*
 * Drives an import from file to saved marks: a small spreadsheet is written, readWorkbook loads
 * it, makePlan matches it against a book, and applyPlan changes the book, which is then read back
 * by column. Planning and applying are separate steps, so the tests can check a plan's summary
 * before anything is written and can make a write fail under a finished plan. planFor is for files
 * that should be accepted and refusalFor for those that should not. The tests run from new books
 * and sheet shapes through updates, statuses and failed writes to full marks.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FullDisk.h"
#include "ImportFixtures.h"
#include "TestBooks.h"
#include "gradebook/Sqlite.h"
#include "exam/ExamBook.h"
#include "import/ImportPlan.h"

using namespace velmora::import;
using namespace velmora::test;

namespace {

QString u(const char16_t* text) { return QString::fromUtf16(text); }

// The marks a year-group platform exports: two title rows, merged title, 考号,
// subjects, 总分, 班级排名, a 缺考 cell, a decimal and a mark with a remark.
FixtureSheet yearGroup()
{
    // Two classes of two students let a class filter split the table in half. The title is merged
    // over all eight columns, and the header is the third row, so the first student, 1001, is at
    // row 4 in messages. The missing 语文 of 2002 is left as a truly empty cell.
    return {u(u"成绩总表"),
            rowsOf({u"2026学年第一学期高一期中考试|||||||", u"导出时间 2026-11-20|||||||",
                    u"考号|姓名|班级|语文|数学|英语|总分|班级排名", u"1001|张三|一班|98|缺考|80.5|178.5|1",
                    u"1002|李四|一班|90|88|-|178|2", u"2001|王五|二班|70|8，不计排名|60|138|1",
                    u"2002|赵六|二班||95|92|187|1"}),
            {{0, 0, 0, 7}}};
}

Plan planFor(const QString& file, const QString& book, const ImportOptions& options = {})
{
    Workbook workbook;
    QString error;
    Plan plan;
    // EXPECT is used because ASSERT cannot leave a function that returns a value; after a failed
    // read the plan is still attempted and the test is already marked as failed.
    EXPECT_TRUE(readWorkbook(file, &workbook, &error)) << error.toStdString();
    EXPECT_TRUE(makePlan(workbook, book, options, &plan, &error)) << error.toStdString();
    return plan;
}

QString refusalFor(const QString& file, const QString& book, const ImportOptions& options = {})
{
    Workbook workbook;
    QString error;
    Plan plan;
    // A refusal can come from the reader or from the planner. A reader error is returned at once;
    // if the planner accepts the file, the test fails here.
    if (!readWorkbook(file, &workbook, &error)) return error;
    EXPECT_FALSE(makePlan(workbook, book, options, &plan, &error)) << file.toStdString();
    return error;
}

void apply(const Plan& plan)
{
    QString error;
    ASSERT_TRUE(applyPlan(plan, &error)) << error.toStdString();
}

QVariantMap student(const QString& number, const QString& cls, const QString& name, const QVariantMap& marks = {})
{
    QVariantMap row = marks;
    // insert replaces an existing key, so these three fields win over an entry of the same name in
    // marks.
    row.insert(QStringLiteral("学号"), number);
    row.insert(QStringLiteral("班级"), cls);
    row.insert(QStringLiteral("姓名"), name);
    return row;
}

}  // namespace

TEST(ImportNewBook, YearGroupSheetMakesAnAllSubjectsBook)
{
    TempFolder dir;
    const QString file = dir.path(QStringLiteral("exam.xlsx"));
    writeXlsx(file, {yearGroup()});
    const QString book = dir.path(QStringLiteral("高一.vmb"));
    const Plan plan = planFor(file, book);
    EXPECT_TRUE(plan.newBook);
    EXPECT_EQ(plan.subjects, (QStringList{u(u"语文"), u(u"数学"), u(u"英语")}));
    const Summary& s = plan.summary;
    EXPECT_EQ(s.keyName, u(u"学号"));
    EXPECT_EQ(s.fileStudents, 4);
    EXPECT_EQ(s.added, 4);
    // The one rounded mark is 80.5 in 英语. The total 178.5 has a fraction too, but 总分 is not
    // imported and so does not count.
    EXPECT_EQ(s.rounded, 1);
    // 缺考 is the one status. The "-" in 英语 and the empty 语文 cell are plain gaps and are not listed.
    ASSERT_EQ(s.statuses.size(), 1);
    EXPECT_EQ(s.statuses[0].where, u(u"工作表“成绩总表”第 4 行 数学"));
    // The note belongs to "8，不计排名", the one cell that joins a mark with a remark; its 8 is still
    // stored as the mark.
    ASSERT_EQ(s.notes.size(), 1);
    EXPECT_TRUE(s.leftOut.contains(u(u"总分（不是科目）")) && s.leftOut.contains(u(u"班级排名（不是科目）")));
    EXPECT_FALSE(QFileInfo::exists(book)) << "nothing is written before the plan is applied";

    apply(plan);
    EXPECT_EQ(columnText(book, u(u"学号")), bars(u"1001|1002|2001|2002"));
    EXPECT_EQ(columnText(book, u(u"班级")), bars(u"一班|一班|二班|二班"));
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"98|90|70|"));
    EXPECT_EQ(columnText(book, u(u"数学")), bars(u"|88|8|95")) << "缺考 stays empty, never 0";
    EXPECT_EQ(columnText(book, u(u"英语")), bars(u"80||60|92")) << "80.5 rounds half to even; - stays empty";
    EXPECT_EQ(columnText(book, u(u"正式否")), bars(u"正式|正式|正式|正式"));
}

TEST(ImportNewBook, ClassFilterTakesOneClass)
{
    TempFolder dir;
    const QString file = dir.path(QStringLiteral("exam.xlsx"));
    writeXlsx(file, {yearGroup()});
    ImportOptions options;
    options.classFilter = u(u"二班");
    const QString book = dir.path(QStringLiteral("二班.vmb"));
    apply(planFor(file, book, options));
    EXPECT_EQ(columnText(book, u(u"姓名")), bars(u"王五|赵六"));
    // The file has no 九班. A filter that leaves nobody is refused, not turned into an empty plan.
    options.classFilter = u(u"九班");
    EXPECT_TRUE(refusalFor(file, dir.path(QStringLiteral("x.vmb")), options).contains(u(u"没有学生")));
}

TEST(ImportShapes, SheetPerSubjectMergedByKey)
{
    TempFolder dir;
    const QString file = dir.path(QStringLiteral("subjects.xlsx"));
    // The mark column is called just 得分, so the subject has to come from the sheet's name. 班次 and
    // 校次 hold numbers as well and must not be taken for marks. Student 1 is on the first sheet
    // alone, 3 on the second alone, and 2 on both.
    writeXlsx(file, {{u(u"语文"), rowsOf({u"考号|姓名|班级|得分|班次|校次", u"1|张三|一班|90|1|5", u"2|李四|一班|80|2|9"}), {}},
                     {u(u"数学"), rowsOf({u"考号|姓名|班级|得分|班次|校次", u"2|李四|一班|70|2|9", u"3|王五|一班|60|3|12"}), {}},
                     {u(u"临界生"), rowsOf({u"考号|姓名|总分", u"1|张三|170"}), {}}});
    const QString book = dir.path(QStringLiteral("b.vmb"));
    const Plan plan = planFor(file, book);
    EXPECT_EQ(plan.subjects, (QStringList{u(u"语文"), u(u"数学")}));
    EXPECT_EQ(plan.summary.sheets, (QStringList{u(u"语文"), u(u"数学")}));
    // The third sheet has students and a total but is a list of names, so it is reported as
    // skipped while the other two are still imported.
    ASSERT_EQ(plan.summary.skippedSheets.size(), 1);
    EXPECT_TRUE(plan.summary.skippedSheets[0].contains(u(u"临界生名单")));
    apply(plan);
    // The two sheets are joined by 考号 into three students, and a student who is missing from one
    // sheet has an empty mark for that subject.
    EXPECT_EQ(columnText(book, u(u"学号")), bars(u"1|2|3"));
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"90|80|"));
    EXPECT_EQ(columnText(book, u(u"数学")), bars(u"|70|60"));
}

TEST(ImportShapes, PerQuestionSheetTakesOnlyTheSubjectTotal)
{
    TempFolder dir;
    const QString file = dir.path(QStringLiteral("q.xlsx"));
    // The header does not name the subject; 物理 stands in the sheet name and in the title row. The
    // question headers 1 and 2 are written as number cells, since the fixture writer turns such
    // text into numbers.
    writeXlsx(file, {{u(u"物理小题分"),
                      rowsOf({u"物理 小题得分明细|||||", u"考号|姓名|1|2|13(1)|总分|客观分", u"1|张三|3|3|5|88|40"}),
                      {}}});
    const Plan plan = planFor(file, dir.path(QStringLiteral("b.vmb")));
    EXPECT_EQ(plan.subjects, QStringList{u(u"物理")});
    ASSERT_EQ(plan.writes.size(), 1);
    // 总分 is the subject's own mark here, so 88 is imported. In the year-group sheet, where it
    // stands beside several subjects, the same heading is left out.
    EXPECT_EQ(plan.writes[0].values.value(u(u"物理")).toInt(), 88);
}

TEST(ImportShapes, ListsAndTablesWithoutMarksAreRefusedSayingWhatTheyAre)
{
    TempFolder dir;
    // The first two cases have a student key and a subject in their header, just as a mark sheet
    // does, so the sheet name or the title row has to give them away. The last two fail on their
    // columns: one has none that is usable, the other has 语文 but nothing to identify a student by.
    const struct {
        const char16_t* sheet;
        std::initializer_list<const char16_t*> rows;
        const char16_t* reason;
    } cases[] = {
        {u"临界生", {u"考号|姓名|语文", u"1|张三|90"}, u"临界生名单"},
        {u"名单", {u"优秀生名单||", u"考号|姓名|语文", u"1|张三|90"}, u"优秀生/学困生名单"},
        {u"Sheet1", {u"缺考学生||", u"考号|姓名|科目", u"1|张三|数学"}, u"缺考学生名单"},
        {u"需关注学生", {u"考号|姓名|语文", u"1|张三|90"}, u"需关注学生名单"},
        {u"分数段", {u"分数段|语文|数学", u"90-100|3|4"}, u"成绩分布表"},
        {u"班级对比", {u"班级|语文|数学", u"一班|80|70"}, u"班级对比表"},
        {u"小题", {u"题号|得分率|难度", u"1|0.8|0.2"}, u"统计表"},
        {u"Sheet1", {u"备注|其他", u"a|b"}, u"没有可用的列"},
        {u"Sheet1", {u"备注|语文", u"a|1"}, u"没有学号、考号或姓名列"},
    };
    for (const auto& c : cases) {
        const QString file = dir.path(QStringLiteral("l.xlsx"));
        // The cases share one file name, so the old file goes first; if a write failed, the loop
        // would carry on, and a leftover sheet would be read as this case.
        QFile::remove(file);
        writeXlsx(file, {{u(c.sheet), rowsOf(c.rows), {}}});
        const QString error = refusalFor(file, dir.path(QStringLiteral("b.vmb")));
        EXPECT_TRUE(error.startsWith(u(u"l.xlsx：")) && error.contains(u(c.reason))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("b.vmb"))));
    }
}

TEST(ImportUpdate, MatchesByNumberCountsAndListsOverwrites)
{
    TempFolder dir;
    const QString book = dir.path(QStringLiteral("一班.vmb"));
    // Student 1001 has a mark that the file changes, 1002 has none yet, and 1003 is not in the
    // file. With the filter set to 一班, the file contributes 1001 and 1002.
    makeSubjectsBook(book, {u(u"语文"), u(u"数学"), u(u"外语")},
                     {student(QStringLiteral("1001"), u(u"一班"), u(u"张三"), {{u(u"语文"), 95}}),
                      student(QStringLiteral("1002"), u(u"一班"), u(u"李四")),
                      student(QStringLiteral("1003"), u(u"一班"), u(u"钱七"), {{u(u"语文"), 50}})});
    const QString file = dir.path(QStringLiteral("exam.xlsx"));
    writeXlsx(file, {yearGroup()});
    ImportOptions options;
    options.classFilter = u(u"一班");
    Plan plan = planFor(file, book, options);
    const Summary& s = plan.summary;
    EXPECT_EQ(s.matched, 2);
    EXPECT_EQ(s.newNotAdded, 0);
    EXPECT_EQ(s.missing, 1);
    // Only 95 → 98 counts as an overwrite. Student 1002 also gets a mark, 90, but into an empty
    // cell.
    ASSERT_EQ(s.overwrites.size(), 1);
    EXPECT_EQ(s.overwrites[0].student, u(u"1001 一班 张三"));
    EXPECT_EQ(s.overwrites[0].before, QStringLiteral("95"));
    EXPECT_EQ(s.overwrites[0].after, QStringLiteral("98"));
    EXPECT_TRUE(summaryText(plan).contains(u(u"1001 一班 张三 语文：95 → 98")));
    // The student the file does not have is named, not only counted.
    EXPECT_TRUE(summaryText(plan).contains(u(u"成绩册中有、文件中没有的学生：1\n  1003 一班 钱七\n")))
        << summaryText(plan).toStdString();
    apply(plan);
    // Student 1003 keeps 50: being absent from the file does not clear a mark.
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"98|90|50"));
    EXPECT_EQ(columnText(book, u(u"外语")), bars(u"80||")) << "英语 goes into the book's 外语";

    options.classFilter.clear();
    // The plan is made again because both the options and the book have changed. Without the
    // filter, 2001 and 2002 are in the file too, but newStudents is off, so they are listed and
    // not added.
    plan = planFor(file, book, options);
    EXPECT_EQ(plan.summary.newNotAdded, 2);
    EXPECT_EQ(plan.summary.notAdded.size(), 2);
    EXPECT_TRUE(plan.summary.notAdded.value(0).startsWith(u(u"2001 二班 王五（"))) << plan.summary.notAdded.value(0).toStdString();
    apply(plan);
    EXPECT_EQ(columnText(book, u(u"学号")), bars(u"1001|1002|1003"));
    options.newStudents = true;
    apply(planFor(file, book, options));
    EXPECT_EQ(columnText(book, u(u"学号")), bars(u"1001|1002|1003|2001|2002"));
}

TEST(ImportUpdate, NameWithinClassWhenTheBookHasNoNumbers)
{
    TempFolder dir;
    const QString book = dir.path(QStringLiteral("b.vmb"));
    // Both students are called 张三 and have no number, so the class is all that tells them apart.
    makeSubjectsBook(book, {u(u"语文")},
                     {student(QString(), u(u"一班"), u(u"张三")), student(QString(), u(u"二班"), u(u"张三"))});
    const QString file = dir.path(QStringLiteral("a.csv"));
    writeBytes(file, u(u"考号,班级,姓名,语文\n7,二班,张三,61\n8,一班,张三,62\n").toUtf8());
    const Plan plan = planFor(file, book);
    EXPECT_EQ(plan.summary.keyName, u(u"班级+姓名"));
    apply(plan);
    // The file lists 二班 first and the book lists 一班 first. Matching by position or by name alone
    // could give 61|62; matching by class and name puts 62 on the first record.
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"62|61"));
}

TEST(ImportUpdate, DuplicatesAreListedAndNotWritten)
{
    TempFolder dir;
    const QString book = dir.path(QStringLiteral("b.vmb"));
    // Number 3 occurs twice in this book, and number 1 occurs twice in the file below, so there is
    // a duplicate on either side.
    makeSubjectsBook(book, {u(u"语文")},
                     {student(QStringLiteral("1"), QString(), u(u"甲")), student(QStringLiteral("2"), QString(), u(u"乙")),
                      student(QStringLiteral("3"), QString(), u(u"丙")), student(QStringLiteral("3"), QString(), u(u"丁"))});
    const QString file = dir.path(QStringLiteral("a.csv"));
    writeBytes(file, QByteArray("学号,语文\n1,10\n2,20\n1,11\n3,30\n"));
    const Plan plan = planFor(file, book);
    EXPECT_EQ(plan.summary.duplicates.size(), 2);
    apply(plan);
    // Neither ambiguous number is written: student 1 does not even get the first value, 10, and
    // both records numbered 3 stay empty. Student 2 is unaffected and gets 20.
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"|20||"));
}

TEST(ImportUpdate, SingleSubjectBookByNameAndByMapping)
{
    TempFolder dir;
    const QString book = dir.path(QStringLiteral("s.vmb"));
    makeSingleBook(book, {student(QStringLiteral("1"), QString(), u(u"甲"))});
    const QString file = dir.path(QStringLiteral("a.csv"));
    writeBytes(file, QByteArray("学号,平时1,中期,得分,班次\n1,70,75,80,3\n"));
    ImportOptions options;
    // The map goes from a file column to a book column. 平时1 and 中期 find their columns by name,
    // while 得分 has no namesake and is sent to 期末.
    options.map.insert(u(u"得分"), u(u"期末"));
    apply(planFor(file, book, options));
    EXPECT_EQ(columnText(book, u(u"平时1")), bars(u"70"));
    EXPECT_EQ(columnText(book, u(u"中期")), bars(u"75"));
    EXPECT_EQ(columnText(book, u(u"期末")), bars(u"80"));

    // The map is checked at both ends: 总平 is refused as a target, and 物理 below is refused as a
    // source because the file has no such column.
    options.map = {{u(u"得分"), u(u"总平")}};
    EXPECT_TRUE(refusalFor(file, book, options).contains(u(u"成绩册没有可以导入的“总平”列")));
    options.map = {{u(u"物理"), u(u"期末")}};
    EXPECT_TRUE(refusalFor(file, book, options).contains(u(u"没有名为“物理”的列")));
    // A target of "-" leaves the column out on request, and the summary gives that as the reason.
    options.map = {{u(u"平时1"), QStringLiteral("-")}};
    const Plan plan = planFor(file, book, options);
    EXPECT_TRUE(plan.summary.leftOut.contains(u(u"平时1（不导入）")));
}

TEST(ImportWrite, OneTransactionLeavesTheBookUnchangedOnFailure)
{
    TempFolder dir;
    const QString book = dir.path(QStringLiteral("b.vmb"));
    makeSubjectsBook(book, {u(u"语文")},
                     {student(QStringLiteral("1"), QString(), u(u"甲")), student(QStringLiteral("2"), QString(), u(u"乙"))});
    const QString file = dir.path(QStringLiteral("a.csv"));
    writeBytes(file, QByteArray("学号,语文\n1,10\n2,20\n"));
    const Plan plan = planFor(file, book);
    // The trigger aborts the update of student 2 alone. RAISE(ABORT) undoes just that statement,
    // so if student 1 has already been given 10, the mark goes away only when the whole
    // transaction is rolled back. Both marks must be empty at the end.
    execSql(book, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON \"地址薄\" WHEN NEW.\"学号\"='2' "
                                 "BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    QString error;
    EXPECT_FALSE(applyPlan(plan, &error));
    EXPECT_TRUE(error.contains(u(u"成绩册没有改动"))) << error.toStdString();
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"|"));
}

TEST(ImportRefusals, HeaderWithoutUsableColumnsAndBadSheetNames)
{
    TempFolder dir;
    const QString file = dir.path(QStringLiteral("a.csv"));
    writeBytes(file, QByteArray("foo,bar\n1,2\n"));
    EXPECT_TRUE(refusalFor(file, dir.path(QStringLiteral("b.vmb"))).contains(u(u"没有可用的列")));
    writeXlsx(dir.path(QStringLiteral("w.xlsx")), {{u(u"成绩"), rowsOf({u"学号|语文", u"1|2"}), {}}});
    ImportOptions options;
    // Asking for a sheet that the file lacks is an error that lists the sheets it does have.
    options.sheets = {u(u"成绩2")};
    EXPECT_TRUE(refusalFor(dir.path(QStringLiteral("w.xlsx")), dir.path(QStringLiteral("b.vmb")), options)
                    .contains(u(u"没有名为“成绩2”的工作表（有：成绩）")));
}

namespace {

// (学号, column, status) of every status the book records, in that order.
QStringList statusRows(const QString& book)
{
    QStringList rows;
    auto db = velmora::Db::open(book, velmora::Db::Mode::ReadOnly, nullptr);
    // The status table knows students by Au_ID, so the join supplies the number. Within one
    // student 数学 sorts before 语文, because SQLite compares text by its bytes by default; the
    // expected lists follow that order.
    velmora::Stmt read(*db, QStringLiteral("SELECT g.\"学号\", s.col, s.status FROM velmora_status s JOIN \"地址薄\" g "
                                           "ON g.Au_ID = s.au_id ORDER BY g.\"学号\", s.col"));
    while (read.next()) rows.append(QStringList{read.text(0), read.text(1), read.text(2)}.join(QLatin1Char(' ')));
    return rows;
}

}  // namespace

TEST(ImportStatuses, StatusWordsBecomeTheBooksStatusesOtherTextsStayEmpty)
{
    TempFolder dir;
    const QString book = dir.path(QStringLiteral("b.vmb"));
    makeSubjectsBook(book, {u(u"语文"), u(u"数学")},
                     {student(QStringLiteral("1"), QString(), u(u"甲"), {{u(u"语文"), 70}}),
                      student(QStringLiteral("2"), QString(), u(u"乙")), student(QStringLiteral("3"), QString(), u(u"丙"))});
    const QString file = dir.path(QStringLiteral("a.csv"));
    // Six cells hold words. 缓 and 缺 are accepted as short forms of 缓考 and 缺考, which makes five
    // statuses with the three full words; 未扫 is not one and is not stored.
    writeBytes(file, u(u"学号,语文,数学\n1,缺考,免考\n2,缓,作弊\n3,未扫,缺\n").toUtf8());
    Plan plan = planFor(file, book);
    EXPECT_EQ(plan.summary.storedStatuses, 5);
    EXPECT_EQ(plan.summary.marks, 0);
    EXPECT_EQ(plan.summary.statuses.size(), 6) << "未扫 is listed too, and left empty";
    // A status that replaces a mark counts as an overwrite, so 70 → 缺考 is reported like a changed
    // mark.
    ASSERT_EQ(plan.summary.overwrites.size(), 1);
    EXPECT_EQ(plan.summary.overwrites[0].before + u(u"→") + plan.summary.overwrites[0].after, u(u"70→缺考"));
    EXPECT_TRUE(summaryText(plan).contains(u(u"记为缺考、免考、缓考或作弊的单元格：5")));
    apply(plan);
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"||")) << "a status never counts as 0";
    EXPECT_EQ(columnText(book, u(u"数学")), bars(u"||"));
    EXPECT_EQ(statusRows(book), (QStringList{u(u"1 数学 免考"), u(u"1 语文 缺考"), u(u"2 数学 作弊"),
                                             u(u"2 语文 缓考"), u(u"3 数学 缺考")}));

    // The same file again changes nothing; a later file's marks replace the statuses.
    EXPECT_TRUE(planFor(file, book).writes.isEmpty());
    // The new file holds student 1 alone. 85 replaces 缺考 and is the one overwrite, since 免考 is
    // what the book already has. Students 2 and 3 are absent and keep their statuses.
    writeBytes(file, u(u"学号,语文,数学\n1,85,免考\n").toUtf8());
    plan = planFor(file, book);
    ASSERT_EQ(plan.summary.overwrites.size(), 1);
    EXPECT_EQ(plan.summary.overwrites[0].before + u(u"→") + plan.summary.overwrites[0].after, u(u"缺考→85"));
    apply(plan);
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"85||"));
    // The row for student 1 in 语文 is gone: storing a mark removes the status it replaces, so a
    // cell does not hold both.
    EXPECT_EQ(statusRows(book), (QStringList{u(u"1 数学 免考"), u(u"2 数学 作弊"), u(u"2 语文 缓考"), u(u"3 数学 缺考")}));
}

TEST(ImportStatuses, NewStudentsOfANewBookKeepTheirStatuses)
{
    TempFolder dir;
    const QString file = dir.path(QStringLiteral("exam.xlsx"));
    writeXlsx(file, {yearGroup()});
    const QString book = dir.path(QStringLiteral("高一.vmb"));
    const Plan plan = planFor(file, book);
    // Of the year-group sheet's odd cells, 缺考 alone is stored as a status; "-", the empty cell and
    // the mark with a remark are not.
    EXPECT_EQ(plan.summary.storedStatuses, 1);
    apply(plan);
    EXPECT_EQ(statusRows(book), QStringList{u(u"1001 数学 缺考")});
}

TEST(ImportWrite, AReadOnlyBookIsRefusedNamingItAndStaysAsItWas)
{
    TempFolder dir;
    const QString book = dir.path(QStringLiteral("只读.vmb"));
    makeSubjectsBook(book, {u(u"语文")}, {student(QStringLiteral("1"), QString(), u(u"甲"))});
    const QString file = dir.path(QStringLiteral("a.csv"));
    writeBytes(file, u(u"学号,语文\n1,缺考\n").toUtf8());
    // The plan is made while the book can still be written, so the refusal has to come from
    // applyPlan.
    const Plan plan = planFor(file, book);
    ASSERT_TRUE(QFile::setPermissions(book, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QFile original(book);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The raw bytes are compared, which would also show a change that no column reveals. The file
    // is closed and opened again so that the second read starts from the beginning.
    const QByteArray before = original.readAll();
    original.close();
    QString error;
    EXPECT_FALSE(applyPlan(plan, &error));
    EXPECT_TRUE(error.startsWith(u(u"只读.vmb：")) && error.contains(u(u"只读"))) << error.toStdString();
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
}

// On a full disk an import says so, naming the book: a new book is not made at all
// (no empty book, no temporary file), an existing one keeps its marks.
TEST(ImportWrite, AFullDiskIsToldAndLeavesNoBookOrChange)
{
    TempFolder dir;
    const QString file = dir.path(QStringLiteral("exam.xlsx"));
    writeXlsx(file, {yearGroup()});
    const QString existing = dir.path(QStringLiteral("旧.vmb"));
    makeSubjectsBook(existing, {u(u"语文")}, {student(QStringLiteral("1001"), u(u"一班"), u(u"张三"))});
    // Both plans are made before the disk fills up and are then used in both rounds. That works
    // because a failed import must leave the book and the folder as the plan found them.
    const Plan update = planFor(file, existing);
    const QString fresh = dir.path(QStringLiteral("新.vmb"));
    const Plan create = planFor(file, fresh);
    // Two amounts of room are tried, so the import is stopped under different conditions, and
    // refusedAWrite confirms that a write really was turned down.
    for (const long long room : {0LL, 4000LL}) {
        SCOPED_TRACE(room);
        for (const Plan* plan : {&create, &update}) {
            QString error;
            {
                // The inner block ends the full disk before the checks that follow and before the
                // next plan is tried.
                FullDisk full(room);
                EXPECT_FALSE(applyPlan(*plan, &error));
                EXPECT_TRUE(full.refusedAWrite());
            }
            EXPECT_TRUE(error.startsWith(QFileInfo(plan->bookPath).fileName() + u(u"："))) << error.toStdString();
            EXPECT_TRUE(error.contains(u(u"磁盘已满"))) << error.toStdString();
        }
        EXPECT_EQ(columnText(existing, u(u"语文")), QStringList{QString()});
        // Hidden files are listed as well, so a leftover temporary file with a leading dot would
        // be noticed. The new book must be missing and the old one still there.
        EXPECT_EQ(QDir(dir.root()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{QStringLiteral("exam.xlsx"), u(u"旧.vmb")}));
    }
    // The plan that failed twice succeeds once there is room, and all four students arrive.
    apply(create);
    EXPECT_EQ(columnText(fresh, u(u"姓名")).size(), 4);
}

// libfreexl reports no merged ranges: a subject over its 得分 and 班次 arrives as
// one filled cell and an empty one, and the header row under it says what each is.
TEST(ImportShapes, XlsMergedSubjectHeadersWithoutMergeRecords)
{
    TempFolder dir;
    const QString file = dir.path(QStringLiteral("exam.xls"));
    // Columns 2 and 3 belong to 语文 and columns 4 and 5 to 数学, although the second cell of each
    // pair is empty in the subject row. The row below marks the first of each pair as 得分 and the
    // second as 班次, so 98 is a mark and the 1 beside it is a rank.
    writeXls(file, {u(u"成绩"), rowsOf({u"高一期中考试|||||", u"考号|姓名|语文||数学|", u"||得分|班次|得分|班次",
                                       u"1001|张三|98|1|缺考|", u"1002|李四|90|2|88|1"}), {}});
    const Plan plan = planFor(file, dir.path(QStringLiteral("b.vmb")));
    EXPECT_EQ(plan.subjects, (QStringList{u(u"语文"), u(u"数学")}));
    apply(plan);
    EXPECT_EQ(columnText(dir.path(QStringLiteral("b.vmb")), u(u"语文")), bars(u"98|90"));
    // Student 1001 has 缺考 in 数学, so the first value is empty and not the rank from a neighbouring
    // column.
    EXPECT_EQ(columnText(dir.path(QStringLiteral("b.vmb")), u(u"数学")), bars(u"|88"));
}

namespace {

double savedFullMarks(const QString& book, const QString& column)
{
    QString error;
    auto db = velmora::Db::open(book, velmora::Db::Mode::ReadOnly, &error);
    velmora::ExamBook exam;
    EXPECT_TRUE(db && velmora::ExamBook::load(*db, &exam, &error)) << error.toStdString();
    // A result of 0 means that the book has no saved settings at all. Once it has them, a subject
    // that was given no value reads as 100, as 政治 does in the test below.
    return exam.hasSettings ? exam.settings.fullMarksOf(column) : 0;
}

}  // namespace

// Full marks come from the teacher, a 满分 row or the book's 考试设置, else are proposed from
// marks above 100; a mark above them refuses the whole file, naming the cell.
TEST(ImportFullMarks, ReadGivenOrProposedThenSavedAndObeyed)
{
    TempFolder dir;
    const QString file = dir.path(QStringLiteral("a.csv"));

    // Marks above 100 and nothing else: proposed, shown, saved with the marks.
    writeBytes(file, QByteArray("学号,姓名,语文,政治\n1,甲,138,45\n2,乙,90,50\n"));
    const QString fresh = dir.path(QStringLiteral("new.vmb"));
    Plan plan = planFor(file, fresh);
    // Only 语文 goes above 100, so it alone gets a proposal: its highest mark, 138, leads to 150. 政治
    // stays at 50 or less and is not mentioned.
    EXPECT_EQ(plan.proposedFrom, (QHash<QString, double>{{u(u"语文"), 138}}));
    EXPECT_EQ(plan.fullMarks, (QHash<QString, double>{{u(u"语文"), 150}}));
    EXPECT_TRUE(summaryText(plan).contains(u(u"满分：语文 150（按成绩推定：最高 138）"))) << summaryText(plan).toStdString();
    apply(plan);
    EXPECT_EQ(savedFullMarks(fresh, u(u"语文")), 150);
    EXPECT_EQ(savedFullMarks(fresh, u(u"政治")), 100);

    // The book now has 考试设置: a later file obeys them.
    writeBytes(file, QByteArray("学号,语文\n1,151\n2,150\n"));
    // A mark equal to the full marks passes, so 150 is accepted and 151 is refused. The whole
    // message is compared, which shows that the second student is not listed.
    EXPECT_EQ(refusalFor(file, fresh),
              u(u"a.csv：有成绩超过满分，没有导入任何成绩（满分在考试设置中改，或用表中的“满分”行给出）：\n"
                u"  工作表“a”第 2 行 语文：151（满分 150）"));

    // A 满分 row (not a student) and --full both beat the book's settings; --full beats the row.
    writeBytes(file, QByteArray("学号,姓名,语文,政治\n满分,,160,50\n1,甲,155,51\n"));
    // The 满分 row is row 2 of the file, so the student is at row 3. Its 50 for 政治 applies here, and
    // 51 is too high.
    EXPECT_TRUE(refusalFor(file, fresh).contains(u(u"第 3 行 政治：51（满分 50）")));
    ImportOptions options;
    options.fullMarks = {{u(u"政治"), 60}};
    plan = planFor(file, fresh, options);
    // The option raises 政治 to 60, so 51 now passes. 语文 has no option and takes 160 from the row in
    // place of the book's saved 150, which lets 155 in.
    EXPECT_EQ(plan.fullMarks, (QHash<QString, double>{{u(u"语文"), 160}, {u(u"政治"), 60}}));
    EXPECT_EQ(plan.summary.fileStudents, 1);
    apply(plan);
    EXPECT_EQ(savedFullMarks(fresh, u(u"语文")), 160);
    // Student 2 is not in this file and still has the 90 of the first import, while student 1 goes
    // from 138 to 155.
    EXPECT_EQ(columnText(fresh, u(u"语文")), bars(u"155|90"));

    // The book has 语文 and 政治 only. Full marks for a subject it lacks are refused, not ignored.
    options.fullMarks = {{u(u"英语"), 150}};
    EXPECT_TRUE(refusalFor(file, fresh, options).contains(u(u"给了“英语”的满分，但成绩册没有这个成绩列"))) ;

    // A book that never set full marks and marks within 100: nothing new is said or saved.
    const QString classic = dir.path(QStringLiteral("classic.vmb"));
    makeSubjectsBook(classic, {u(u"语文")}, {student(QStringLiteral("1"), QString(), u(u"甲"))});
    writeBytes(file, QByteArray("学号,语文\n1,99\n"));
    plan = planFor(file, classic);
    EXPECT_TRUE(plan.fullMarks.isEmpty());
    EXPECT_FALSE(summaryText(plan).contains(u(u"满分")));
    apply(plan);
    // The 0 comes from hasSettings being false, so importing a mark of 99 must not create settings
    // as a side effect.
    EXPECT_EQ(savedFullMarks(classic, u(u"语文")), 0) << "no 考试设置 made";
}
