/*
 * Drives the item-score import from CSV text to a stored book. Each test writes text to a
 * temporary CSV, reads it back as a workbook and turns it into a plan, which is checked before it
 * is applied. The results are then read from the book through fresh connections, so the assertions
 * see what was stored and not the plan's own figures. The book holds three students, of whom the
 * first has no 数学 mark, and the expected sums and messages follow from that.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "TestBooks.h"
#include "exam/ExamBook.h"
#include "gradebook/ExamTables.h"
#include "gradebook/ItemTables.h"
#include "gradebook/Sqlite.h"
#include "items/ItemImport.h"

using namespace velmora;
using namespace velmora::items;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// A marking platform's 小题分 export: a title, the subject in each question's
// header, a 满分 and an 答案 row, and another subject's column to leave alone.
const QString kPlatformSheet = uR"(高一（1）班 数学 小题分
考号,姓名,班级,总分,数学_1,数学_2,数学_12(1),数学_13,语文_1
满分,,,,5,5,6,10,10
答案,,,,B,AC,,,
1001,张一,一班,120,B,AC,6,9.5,8
1002,张二,一班,99,a,A,4,7,9
1003,张三,一班,88,,C,0,3.5,7
1009,外校,一班,77,B,B,1,1,1
)"_s;

ItemImportOptions subject(const QString& name) {
    ItemImportOptions options;
    options.subject = name;
    return options;
}

// The three students cover the three outcomes for a mark: 1001 has none and gets the sum, 1002 has
// 13 against a sum of 13.5, and 1003 has 6, which equals its sum and so raises no difference.
struct ItemImportFixture : ::testing::Test {
    TempFolder dir;
    QString book;

    void SetUp() override {
        book = makeSubjectsBook(dir.path(u"一班.vmb"_s), {u"语文"_s, u"数学"_s},
                                {{{u"学号"_s, u"1001"_s}, {u"班级"_s, u"一班"_s}, {u"姓名"_s, u"张一"_s}},
                                 {{u"学号"_s, u"1002"_s}, {u"班级"_s, u"一班"_s}, {u"姓名"_s, u"张二"_s}, {u"数学"_s, 13}},
                                 {{u"学号"_s, u"1003"_s}, {u"班级"_s, u"一班"_s}, {u"姓名"_s, u"张三"_s}, {u"数学"_s, 6}}});
    }

    import::Workbook sheet(const QString& text) {
        // The file name matters: the expected messages speak of 工作表“小题分” even for text without a
        // title line. The same path is used again on every call, hence Truncate.
        const QString path = dir.path(u"小题分.csv"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        // QFile buffers its writes, so the file is closed before readWorkbook opens the same path;
        // otherwise the reader could find it empty or cut short.
        file.close();
        import::Workbook workbook;
        QString error;
        EXPECT_TRUE(import::readWorkbook(path, &workbook, &error)) << error.toStdString();
        return workbook;
    }

    // Returns the mark as the exam resolves it, from the student's id and the raw cell together.
    // The row counts from 0 in Au_ID order, so row 1 is 张二.
    std::optional<double> mark(int row) {
        QString error;
        auto db = Db::open(book, Db::Mode::ReadOnly, &error);
        ExamBook exam;
        EXPECT_TRUE(ExamBook::load(*db, &exam, &error));
        Stmt read(*db, u"SELECT Au_ID, 数学 FROM 地址薄 ORDER BY Au_ID LIMIT 1 OFFSET ?"_s);
        read.bindInt(1, row);
        EXPECT_TRUE(read.next());
        return exam.markAt(read.integer(0), u"数学"_s, read.value(1));
    }
};

TEST_F(ItemImportFixture, PlatformSheetWithFullMarksAndKey) {
    ItemImportPlan plan;
    QString error;
    ASSERT_TRUE(makeItemImportPlan(sheet(kPlatformSheet), book, subject(u"数学"_s), &plan, &error)) << error.toStdString();
    // The sheet heads its number column 考号 and the book calls it 学号; the plan reports the book's
    // name.
    EXPECT_EQ(plan.keyName, u"学号"_s);
    EXPECT_EQ(plan.fileStudents, 4);
    EXPECT_EQ(plan.notInBook, QStringList{u"1009 一班 外校"_s});
    EXPECT_EQ(plan.filled, 1);  // 张一 had no 数学 mark
    // 1002 adds up to 0 + 2.5 + 4 + 7 = 13.5 against 13 in the book. 1003 gives 0 + 2.5 + 0 + 3.5
    // = 6, the mark already there, so it is not listed.
    EXPECT_EQ(plan.differences, QStringList{u"1002 一班 张二：成绩册 13，小题合计 13.5"_s});
    ASSERT_TRUE(applyItemImportPlan(plan, &error)) << error.toStdString();

    QString why;
    auto db = Db::open(book, Db::Mode::ReadOnly, &why);
    QList<Question> questions;
    ASSERT_TRUE(loadQuestions(*db, u"数学"_s, &questions, &why));
    ASSERT_EQ(questions.size(), 4);
    // A letter in the 答案 row makes a question a choice and an empty cell makes it a scored one.
    // The 语文_1 column adds no question, which leaves four.
    EXPECT_EQ(questions[0], (Question::choice(u"1"_s, 5, u"B"_s)));
    EXPECT_EQ(questions[1], (Question::choice(u"2"_s, 5, u"AC"_s)));
    EXPECT_EQ(questions[2], (Question::scored(u"12(1)"_s, 6)));
    EXPECT_EQ(questions[3], (Question::scored(u"13"_s, 10)));
    QHash<qint64, StudentItems> scores;
    ASSERT_TRUE(loadItemScores(*db, u"数学"_s, questions, &scores, &why));
    // Only the three students of the book are stored; 1009 was reported in the plan and then
    // passed over. The keys are the book's ids 1 to 3, not the school numbers.
    ASSERT_EQ(scores.size(), 3);
    // 张二 answered A to both: wrong on the single choice, incomplete on the multiple (half).
    EXPECT_EQ(scores[2].scores, (std::vector<std::optional<double>>{0.0, 2.5, 4.0, 7.0}));
    EXPECT_EQ(scores[2].responses, (QStringList{u"A"_s, u"A"_s, QString(), QString()}));
    // 张三 left question 1 empty: unanswered, not missing.
    EXPECT_EQ(scores[3].scores, (std::vector<std::optional<double>>{0.0, 2.5, 0.0, 3.5}));
    EXPECT_EQ(scores[3].responses[0], u""_s);
    // QString treats a null and an empty string as equal, so the comparison above cannot tell them
    // apart; isNull can.
    EXPECT_FALSE(scores[3].responses[0].isNull());
    // Lets go of this connection before mark() opens the book again and the second import writes
    // to it.
    db.reset();

    EXPECT_EQ(mark(0), 25.5);  // the sum, kept exact beside the classic cell
    // The column itself shows a whole number: 5 + 5 + 6 + 9.5 = 25.5 appears as 26. That is why
    // mark() goes through the exam instead of reading the cell alone.
    EXPECT_EQ(columnText(book, u"数学"_s), (QStringList{u"26"_s, u"13"_s, u"6"_s}));
    EXPECT_EQ(mark(1), 13);    // the teacher's own mark stays unless told otherwise

    ItemImportOptions replace = subject(u"数学"_s);
    replace.replaceMarks = true;
    ASSERT_TRUE(makeItemImportPlan(sheet(kPlatformSheet), book, replace, &plan, &error)) << error.toStdString();
    // The first import gave 张一 a mark, so no blank is left to fill; the only change to a mark is
    // 张二's, from 13 to 13.5.
    EXPECT_EQ(plan.filled, 0);
    ASSERT_TRUE(applyItemImportPlan(plan, &error)) << error.toStdString();
    EXPECT_EQ(mark(1), 13.5);
}

TEST_F(ItemImportFixture, BadSheetsRefusedNamingThePlace) {
    // Each case swaps one fragment of the good sheet for a faulty one and gives a part of the
    // message it must cause. Rows in the messages count from 1 with the title line included, so
    // student 1001 stands in row 5.
    struct Case {
        QString from, to;
        const char16_t* error;
    } cases[] = {
        {u"1001,张一,一班,120,B,AC,6,"_s, u"1001,张一,一班,120,B,AC,7,"_s,
         u"工作表“小题分”第 5 行“数学_12(1)”列：得分 7 超过本题满分 6"},
        {u"1003,张三,一班,88,,C,0,"_s, u"1003,张三,一班,88,,C,B,"_s,
         u"工作表“小题分”第 7 行“数学_12(1)”列：“B”是字母，但本题不是选择题"},
        {u"答案,,,,B,AC"_s, u"答案,,,,E,AC"_s, u"工作表“小题分”第 4 行“数学_1”列：答案“E”不是 A-D 中的字母"},
        {u"满分,,,,5,5,6,10,10\n"_s, u""_s, u"工作表“小题分”：没有第一格为“满分”的行"},
        {u"满分,,,,5,5,"_s, u"满分,,,,5,五,"_s, u"工作表“小题分”第 3 行“数学_2”列：满分“五”不是大于 0 的数"},
        {u"数学_13,"_s, u"数学_12(1),"_s, u"题号“12(1)”重复"},
        {u"1002,张二,一班,99,a,"_s, u"1002,张二,一班,99,x,"_s, u"第 6 行“数学_1”列：“x”既不是得分，也不是选项字母"},
    };
    // Taken before the first case, so that the comparison at the end covers all the refusals
    // together.
    const QByteArray before = [&] {
        QFile f(book);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    for (const Case& c : cases) {
        QString text = kPlatformSheet;
        // Without a match the replacement would do nothing and the sheet would import normally, so
        // a fragment that no longer fits kPlatformSheet is reported as such.
        ASSERT_TRUE(text.contains(c.from)) << c.from.toStdString();
        text.replace(c.from, c.to);
        ItemImportPlan plan;
        QString error;
        EXPECT_FALSE(makeItemImportPlan(sheet(text), book, subject(u"数学"_s), &plan, &error)) << c.to.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf16(c.error))) << error.toStdString();
    }
    QFile after(book);
    after.open(QIODevice::ReadOnly);
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(ItemImportFixture, BlueprintSetsPointsAndLevels) {
    ItemImportPlan plan;
    QString error, summary;
    ASSERT_TRUE(makeItemImportPlan(sheet(kPlatformSheet), book, subject(u"数学"_s), &plan, &error));
    ASSERT_TRUE(applyItemImportPlan(plan, &error)) << error.toStdString();
    const QString blueprint = u"题号,知识点,能力层次\n1,集合,识记\n2,\"函数、集合\",理解\n12(1),函数,应用\n"_s;
    // The blueprint has a header and three rows, so an appended line is row 5. Question 13 is on
    // the paper, which leaves its level as the only fault of the second line.
    for (const auto& [bad, why] : {std::pair{u"99,数列,应用\n"_s, u"工作表“小题分”第 5 行：试卷没有第 99 题"_s},
                                   std::pair{u"13,数列,背诵\n"_s, u"第 5 行：能力层次“背诵”不是识记、理解、应用、综合之一"_s}}) {
        EXPECT_FALSE(importBlueprint(sheet(blueprint + bad), book, u"数学"_s, &summary, &error));
        EXPECT_TRUE(error.contains(why)) << error.toStdString();
    }
    ASSERT_TRUE(importBlueprint(sheet(blueprint), book, u"数学"_s, &summary, &error)) << error.toStdString();
    auto db = Db::open(book, Db::Mode::ReadOnly, &error);
    QList<Question> questions;
    ASSERT_TRUE(loadQuestions(*db, u"数学"_s, &questions, &error));
    EXPECT_EQ(questions[1].points, (QStringList{u"函数"_s, u"集合"_s}));
    EXPECT_EQ(questions[1].level, u"理解"_s);
    EXPECT_EQ(questions[2].points, QStringList{u"函数"_s});
    // No accepted line mentions question 13. The refused one gave it 数列, so empty points also show
    // that the refusal stored nothing for it.
    EXPECT_TRUE(questions[3].points.isEmpty());
    EXPECT_EQ(questions[0].key, u"B"_s);  // the rest of the paper is untouched
}

TEST_F(ItemImportFixture, BookWithoutTheSubjectOrStudents) {
    ItemImportPlan plan;
    QString error;
    EXPECT_FALSE(makeItemImportPlan(sheet(kPlatformSheet), book, subject(u"英语"_s), &plan, &error));
    EXPECT_EQ(error, u"一班.vmb：成绩册没有科目“英语”"_s);
    QString others = kPlatformSheet;
    // The line break ties the match to the start of a line, turning 1001 into 2001 and so on for
    // all four students. Names and classes stay as they were, so agreement in those alone does not
    // make a match.
    others.replace(u"\n100"_s, u"\n200"_s);
    EXPECT_FALSE(makeItemImportPlan(sheet(others), book, subject(u"数学"_s), &plan, &error));
    EXPECT_TRUE(error.contains(u"表中没有成绩册“一班.vmb”的学生"_s)) << error.toStdString();
}

}  // namespace
