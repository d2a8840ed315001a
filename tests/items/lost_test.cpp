/*
 * Checks which questions a student lost against the class mean, and how that list reaches the
 * printed slips. Two books with the same students are built: one gets a paper and scores written
 * straight through the storage functions, the other has no questions at all. The first test
 * follows the scores into the per-student lists and their one-line text. The second compares slips
 * made with and without the option, on both books, down to the rows of the written workbook.
 */
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "gradebook/Sqlite.h"
#include "import/SheetReader.h"
#include "items/ItemReport.h"
#include "outputs/Slips.h"

using namespace velmora;
using namespace velmora::items;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// Returns the cell text of the first sheet. value(0) gives an empty sheet when there is none, so a
// failed read ends in a mismatch and not in an index out of range.
QList<QStringList> sheetRows(const QString& path) {
    import::Workbook workbook;
    QString error;
    EXPECT_TRUE(import::readWorkbook(path, &workbook, &error)) << error.toStdString();
    return workbook.sheets.value(0).rows;
}

// One class of four on a paper of three questions (full marks 2, 4, 4). Class
// means 1.5, 3, 2: 张二 lost question 1, 张三 questions 2 and 3 (2 the more),
// 张一 and 张四 nothing against the class.
const double kScores[4][3] = {{2, 4, 4}, {0, 4, 2}, {2, 0, 0}, {2, 4, 2}};

// Every student has the 数学 mark 10, which is not the sum of the scores for most (张二 has 6), so the
// expected lists can only come from the question scores.
class LostQuestions : public ::testing::Test {
protected:
    void SetUp() override {
        QList<QVariantMap> rows;
        const char16_t* names[] = {u"张一", u"张二", u"张三", u"张四"};
        for (int i = 0; i < 4; ++i)
            rows << QVariantMap{{u"学号"_s, QString::number(i + 1)}, {u"班级"_s, u"一班"_s},
                                {u"姓名"_s, QString::fromUtf16(names[i])}, {u"数学"_s, 10}};
        plain = makeSubjectsBook(dir.path(u"无小题.vmb"_s), {u"语文"_s, u"数学"_s}, rows);
        path = makeSubjectsBook(dir.path(u"初一.vmb"_s), {u"语文"_s, u"数学"_s}, rows);
        QString error;
        auto db = Db::open(path, Db::Mode::ReadWrite, &error);
        const QList<Question> paper{Question::scored(u"1"_s, 2), Question::scored(u"2"_s, 4),
                                    Question::scored(u"3"_s, 4)};
        // The paper is stored before the scores, which are saved against the same question list. A
        // failed ASSERT in SetUp keeps the test body from running on a half-built book.
        ASSERT_TRUE(saveQuestions(*db, u"数学"_s, paper, &error)) << error.toStdString();
        for (int s = 0; s < 4; ++s) {
            StudentItems items;
            for (double v : kScores[s]) items.scores.push_back(v);
            // One response per question, in step with the scores; they are null because none of
            // these questions is a choice.
            items.responses = {QString(), QString(), QString()};
            ASSERT_TRUE(saveStudentItems(*db, u"数学"_s, paper, s + 1, items, &error)) << error.toStdString();
        }
    }
    TempFolder dir;
    QString path, plain;
};

TEST_F(LostQuestions, LargestLossAgainstTheClassFirst) {
    QList<LostInSubject> lost;
    QString error;
    ASSERT_TRUE(lostQuestionsOfBook(path, 5, &lost, &error)) << error.toStdString();
    // 语文 has no questions and therefore no entry, although the book has the subject.
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lostLine(lost, 1), QString());
    EXPECT_EQ(lostLine(lost, 2), u"数学 1"_s);
    EXPECT_EQ(lostLine(lost, 3), u"数学 2、3"_s);
    // 张四 has 2 on question 3 where the mean is also 2: a score equal to the mean is not a loss.
    EXPECT_EQ(lostLine(lost, 4), QString());
    const LostQuestion second = lost[0].byStudent.value(3).value(1);
    // The stored number is an index from 0, so 2 is the question labelled 3. It comes second
    // because 张三 lost 3 marks against the mean on question 2 and 2 marks here.
    EXPECT_EQ(second.question, 2);
    EXPECT_DOUBLE_EQ(second.classMean, 2);
    // Every student at once agrees with one at a time.
    ItemGroup group;
    ASSERT_TRUE(loadItemGroup(u"数学"_s, {path}, &group, &error));
    const QList<QList<LostQuestion>> all = lostQuestionsOfAll(group.data, 1);
    for (int s = 0; s < group.data.students; ++s) {
        // The group is addressed by position from 0, unlike lostLine above, which takes the book's
        // ids from 1.
        const QList<LostQuestion> one = lostQuestions(group.data, s, 1);
        ASSERT_EQ(all[s].size(), one.size());
        for (int i = 0; i < one.size(); ++i) EXPECT_EQ(all[s][i].question, one[i].question);
    }
    // A book without questions has no 错题 and no error.
    ASSERT_TRUE(lostQuestionsOfBook(plain, 5, &lost, &error));
    // The list still held the 数学 entry from the first book, so this also shows that the call
    // empties its output.
    EXPECT_TRUE(lost.isEmpty());
}

TEST_F(LostQuestions, SlipsCarryThemOnlyWhenAskedAndTheBookHasThem) {
    SlipOptions options;
    options.lostQuestions = true;
    SlipSet set;
    QString error;
    ASSERT_TRUE(slipsForBook(path, options, &set, &error)) << error.toStdString();
    EXPECT_TRUE(set.showLost);
    QStringList lost;
    for (const Slip& s : set.slips) lost << s.lost;
    EXPECT_EQ(lost, (QStringList{u""_s, u"数学 1"_s, u"数学 2、3"_s, u""_s}));
    // The header and the rows stay as they were: 错题 is a line of its own.
    SlipSet without;
    ASSERT_TRUE(slipsForBook(path, {}, &without, &error));
    EXPECT_FALSE(without.showLost);
    EXPECT_EQ(set.header(), without.header());
    EXPECT_EQ(set.row(set.slips[2]), without.row(without.slips[2]));
    const QString written = dir.path(u"错题.xlsx"_s);
    ASSERT_TRUE(writeSlipsXlsx(written, set, &error)) << error.toStdString();
    // The text has a row to itself, with the label in the first cell and the questions in the
    // fourth.
    EXPECT_TRUE(sheetRows(written).contains(QStringList{u"错题"_s, u""_s, u""_s, u"数学 2、3"_s}));

    // A book without questions: ticked or not, the same slips, and a word why.
    SlipSet ticked, plainSet;
    ASSERT_TRUE(slipsForBook(plain, options, &ticked, &error));
    ASSERT_TRUE(slipsForBook(plain, {}, &plainSet, &error));
    // showLost tells what the slips will carry, not what was asked for; the request stays unmet
    // here and the note gives the reason.
    EXPECT_FALSE(ticked.showLost);
    EXPECT_EQ(ticked.note, u"成绩册中没有小题分，成绩条上不印错题。"_s);
    const QString a = dir.path(u"a.xlsx"_s), b = dir.path(u"b.xlsx"_s);
    ASSERT_TRUE(writeSlipsXlsx(a, ticked, &error)) << error.toStdString();
    ASSERT_TRUE(writeSlipsXlsx(b, plainSet, &error)) << error.toStdString();
    // Compares cells and not file bytes. Equal rows also mean that the note does not get into the
    // printed sheet.
    EXPECT_EQ(sheetRows(a), sheetRows(b));
}

}  // namespace
