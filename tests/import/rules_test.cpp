// An import obeys the book it goes into as typing does: its 考试设置, its row key and
// the sizes of its columns in characters.
#include <gtest/gtest.h>

#include "ImportFixtures.h"
#include "TestBooks.h"
#include "exam/ExamBook.h"
#include "gradebook/Sqlite.h"
#include "import/ImportPlan.h"

using namespace velmora::import;
using namespace velmora::test;

namespace {

QString u(const char16_t* text) { return QString::fromUtf16(text); }

QVariantMap student(const QString& number, const QString& name, const QVariantMap& marks = {})
{
    QVariantMap row = marks;
    row.insert(QStringLiteral("学号"), number);
    row.insert(QStringLiteral("姓名"), name);
    return row;
}

void saveSettings(const QString& book, bool halves)
{
    QString error;
    auto db = velmora::Db::open(book, velmora::Db::Mode::ReadWrite, &error);
    ASSERT_TRUE(db) << error.toStdString();
    velmora::ExamSettings settings;
    settings.fullMarks = {{u(u"语文"), 120}, {u(u"政治"), 50}};
    settings.halfMarks = halves;
    ASSERT_TRUE(velmora::saveExamSettings(*db, settings, &error)) << error.toStdString();
}

// Plans the file into the book; the refusal, or an empty text once it is written.
QString import(const QString& file, const QString& book, const ImportOptions& options = {})
{
    Workbook workbook;
    Plan plan;
    QString error;
    if (!readWorkbook(file, &workbook, &error) || !makePlan(workbook, book, options, &plan, &error) ||
        !applyPlan(plan, &error))
        return error;
    return {};
}

QStringList exactMarks(const QString& book)
{
    QString error;
    auto db = velmora::Db::open(book, velmora::Db::Mode::ReadOnly, &error);
    velmora::Stmt select(*db, QStringLiteral("SELECT au_id, col, tenths FROM velmora_mark ORDER BY au_id, col"));
    QStringList marks;
    while (select.next()) marks << QStringLiteral("%1 %2 %3").arg(select.text(0), select.text(1), select.text(2));
    return marks;
}

}  // namespace

TEST(ImportRules, ABookWithExamSettingsRefusesWhatTypingWouldAndStaysByteIdentical)
{
    TempFolder dir;
    const QString book = dir.path(QStringLiteral("b.vmb"));
    makeSubjectsBook(book, {u(u"语文"), u(u"政治")},
                     {student(QStringLiteral("1"), u(u"甲"), {{u(u"语文"), 100}}), student(QStringLiteral("2"), u(u"乙"))});
    saveSettings(book, false);
    const QString file = dir.path(QStringLiteral("a.csv"));
    struct Case {
        const char* csv;
        const char16_t* refusal;
    } cases[] = {
        {"学号,语文,政治\n1,130,40\n2,90,51\n", u"  工作表“a”第 2 行 语文：130（满分 120）\n  工作表“a”第 3 行 政治：51（满分 50）"},
        {"学号,语文\n1,90\n2,88.5\n", u"有成绩不合考试设置，没有导入任何成绩：\n  工作表“a”第 3 行 语文：成绩 88.5 不是整数"},
        {"学号,政治\n1,-3\n", u"工作表“a”第 2 行 政治：成绩 -3 不能为负数。"},
    };
    const QByteArray before = fileBytes(book);
    for (const Case& c : cases) {
        writeBytes(file, QByteArray(c.csv));
        const QString refusal = import(file, book);
        EXPECT_TRUE(refusal.contains(u(c.refusal))) << c.csv << "\n" << refusal.toStdString();
        EXPECT_EQ(fileBytes(book), before) << c.csv;
    }
    // Within the rules the file goes in, -1 (the classic 缺考) included.
    writeBytes(file, QByteArray("学号,语文,政治\n1,120,-1\n2,缺考,50\n"));
    EXPECT_EQ(import(file, book), QString());
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"120|"));
    EXPECT_EQ(columnText(book, u(u"政治")), bars(u"-1|50"));
}

// Where the settings keep halves, a half goes in exactly beside the rounded classic
// cell, a second decimal is refused, and a whole mark over a half forgets the half.
TEST(ImportRules, HalvesAreKeptExactlyWhereTheSettingsAllowThem)
{
    TempFolder dir;
    const QString book = dir.path(QStringLiteral("b.vmb"));
    makeSubjectsBook(book, {u(u"语文")}, {student(QStringLiteral("1"), u(u"甲")), student(QStringLiteral("2"), u(u"乙"))});
    saveSettings(book, true);
    const QString file = dir.path(QStringLiteral("a.csv"));
    writeBytes(file, QByteArray("学号,语文\n1,88.5\n2,89.5\n"));
    EXPECT_EQ(import(file, book), QString());
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"88|90"));
    EXPECT_EQ(exactMarks(book), (QStringList{u(u"1 语文 885"), u(u"2 语文 895")}));

    writeBytes(file, QByteArray("学号,语文\n1,88\n2,89.25\n"));
    EXPECT_TRUE(import(file, book).contains(u(u"第 3 行 语文：成绩 89.25 多于一位小数")));
    writeBytes(file, QByteArray("学号,语文\n1,88\n2,90.5\n"));
    EXPECT_EQ(import(file, book), QString());
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"88|90"));
    EXPECT_EQ(exactMarks(book), (QStringList{u(u"2 语文 905")}));
}

// A book another program wrote without Au_ID: its rows are told apart by SQLite's
// own row number, and its students are matched and added by it.
TEST(ImportRules, ABookKeyedByRowidTakesTheImport)
{
    TempFolder dir;
    const QString book = dir.path(QStringLiteral("b.vmb"));
    execSql(book, QStringLiteral("CREATE TABLE mtable (Au_ID INTEGER PRIMARY KEY, mtext TEXT, otext TEXT, etext TEXT);"
                                 "INSERT INTO mtable (mtext, otext, etext) VALUES ('nomima', 'y', 'n')"));
    execSql(book, u(u"CREATE TABLE 地址薄 (学号 TEXT, 班级 TEXT, 姓名 TEXT, 语文 INTEGER, 数学 INTEGER, "
                    u"总分 INTEGER, 名次 INTEGER, 不及科目 INTEGER, 正式否 TEXT)"));
    execSql(book, u(u"INSERT INTO 地址薄 (学号, 班级, 姓名, 语文) VALUES ('2', '一班', '乙', 70), ('1', '一班', '甲', 60)"));
    const QString file = dir.path(QStringLiteral("a.csv"));
    writeBytes(file, QByteArray("学号,姓名,语文,数学\n1,甲,61,81\n2,乙,,82\n3,丙,63,83\n"));
    ImportOptions options;
    options.newStudents = true;
    EXPECT_EQ(import(file, book, options), QString());
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"70|61|63"));
    EXPECT_EQ(columnText(book, u(u"数学")), bars(u"82|81|83"));
    EXPECT_EQ(columnText(book, u(u"姓名")), bars(u"乙|甲|丙"));
}

// 姓名 holds eight characters; 𠮷 is one of them although it takes two UTF-16 units.
TEST(ImportRules, NameSizesAreCountedInCharacters)
{
    TempFolder dir;
    const QString book = dir.path(QStringLiteral("b.vmb"));
    makeSubjectsBook(book, {u(u"语文")});
    const QString file = dir.path(QStringLiteral("a.csv"));
    writeBytes(file, u(u"学号,姓名,语文\n1,𠮷田一二三四五六,90\n2,𠮷田一二三四五六七,80\n").toUtf8());
    Workbook workbook;
    Plan plan;
    QString error;
    ASSERT_TRUE(readWorkbook(file, &workbook, &error) && makePlan(workbook, book, {}, &plan, &error)) << error.toStdString();
    ASSERT_EQ(plan.summary.problems.size(), 1);
    EXPECT_EQ(plan.summary.problems[0].where, u(u"工作表“a”第 3 行"));
    ASSERT_TRUE(applyPlan(plan, &error)) << error.toStdString();
    EXPECT_EQ(columnText(book, u(u"姓名")), bars(u"𠮷田一二三四五六"));
}
