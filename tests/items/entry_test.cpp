/*
 * Checks how typed lines become one student's scores and how a typed table becomes the paper
 * itself. A TypedItems is started for a number of questions, and each accepted line fills the next
 * ones and moves its position on, so a paper may be typed in one line or in several. Both readers
 * share a rule the tests lean on: input that is refused changes nothing, and the message names the
 * question at fault.
 */
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "items/ItemEntry.h"

using namespace velmora;
using namespace velmora::items;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// A single choice keyed B (3 marks), a multiple choice keyed ACD (6 marks, the
// default half for a correct but incomplete answer), a scored question of 10 and
// one of 4.5.
QList<Question> paper() {
    return {Question::choice(u"1"_s, 3, u"B"_s), Question::choice(u"2"_s, 6, u"ACD"_s), Question::scored(u"3"_s, 10),
            Question::scored(u"12(1)"_s, 4.5)};
}

// Each case feeds its lines into one TypedItems, so a later line goes on where the last one
// stopped. In the second case ｄａ is read as AD, which is part of ACD and earns half of 6.
TEST(ItemEntry, LinesAndSingleScoresFillThePaperInOrder) {
    struct Case {
        QStringList lines;
        std::vector<double> scores;
        QStringList responses;  // "~" for only a score
    };
    const Case cases[] = {
        {{u"B ACD 8 4.5"_s}, {3, 6, 8, 4.5}, {u"B"_s, u"ACD"_s, u"~"_s, u"~"_s}},
        // one per Enter, lower case and full-width, letters in any order
        {{u"b"_s, u"ｄａ"_s, u"１０"_s, u"0"_s}, {3, 3, 10, 0}, {u"B"_s, u"AD"_s, u"~"_s, u"~"_s}},
        // a wrong letter, a blank, commas and 、 between scores
        {{u"C,-"_s, u"7、2"_s}, {0, 0, 7, 2}, {u"C"_s, u""_s, u"~"_s, u"~"_s}},
        // a wrong letter in a multiple choice gives 0; several letters on a single choice count as chosen
        {{u"AB AB 9.5 1"_s}, {0, 0, 9.5, 1}, {u"AB"_s, u"AB"_s, u"~"_s, u"~"_s}},
        // a number for a choice question: only the score is known
        {{u"3 6 1 1"_s}, {3, 6, 1, 1}, {u"~"_s, u"~"_s, u"~"_s, u"~"_s}},
    };
    for (const Case& c : cases) {
        TypedItems typed;
        // start makes room for four questions and puts the position back to the first.
        typed.start(4);
        QString error;
        for (const QString& line : c.lines) ASSERT_TRUE(takeTypedLine(paper(), line, &typed, &error)) << error.toStdString();
        ASSERT_TRUE(typed.complete()) << c.lines.join(u'|').toStdString();
        for (int q = 0; q < 4; ++q) {
            EXPECT_DOUBLE_EQ(*typed.items.scores[q], c.scores[q]) << c.lines.join(u'|').toStdString() << " q" << q;
            // A null response means that only the score is known, an empty one that the student
            // left the question blank. QString's == takes the two as equal, so null has to be
            // asked for by name.
            if (c.responses[q] == u"~"_s) EXPECT_TRUE(typed.items.responses[q].isNull());
            else EXPECT_EQ(typed.items.responses[q], c.responses[q]) << c.lines.join(u'|').toStdString();
        }
    }
}

// The share is flat, not per letter: D alone earns the same 2.5 of 5 as AB. One wrong letter
// brings the score to 0, and 0.4 of 5 gives 2 for BD.
TEST(ItemEntry, PartialCreditFollowsTheQuestionsRule) {
    Question multiple = Question::choice(u"9"_s, 5, u"ABD"_s);
    struct Case {
        double partial;
        const char16_t* answer;
        double score;
    };
    for (const Case& c : {Case{0.5, u"ABD", 5}, Case{0.5, u"AB", 2.5}, Case{0.5, u"D", 2.5}, Case{0.5, u"ABC", 0},
                          Case{0.5, u"C", 0}, Case{0.5, u"", 0}, Case{0.4, u"BD", 2}, Case{0, u"AD", 0}}) {
        multiple.partial = c.partial;
        EXPECT_DOUBLE_EQ(scoreChoice(multiple, QString::fromUtf16(c.answer)), c.score)
            << QString::fromUtf16(c.answer).toStdString() << " at " << c.partial;
    }
}

TEST(ItemEntry, RefusalsNameTheQuestionAndTakeNothingOfTheLine) {
    struct Case {
        const char16_t* line;
        const char16_t* says;
    };
    // What a word may be depends on the question it falls on: "-" is a blank answer to a choice
    // question but no score for question 3.
    const Case cases[] = {
        {u"B ACD 11", u"第 3 题的得分“11”不在 0 到满分 10 之间"},
        {u"B ACD A", u"第 3 题不是选择题，不能填字母“A”"},
        {u"B E", u"第 2 题应填选项字母 A-D 或得分，“E”不是"},
        {u"B ACD 8 四", u"第 12(1) 题应填得分，“四”不是数"},
        {u"B ACD 8 -1", u"第 12(1) 题的得分“-1”不在 0 到满分 4.5 之间"},
        {u"B ACD 8 4 5", u"第 12(1) 题已是最后一题，“5”没有对应的题"},
        {u"B ACD - 3", u"第 3 题应填得分，“-”不是数"},
    };
    for (const Case& c : cases) {
        TypedItems typed;
        typed.start(4);
        QString error;
        EXPECT_FALSE(takeTypedLine(paper(), QString::fromUtf16(c.line), &typed, &error)) << QString::fromUtf16(c.line).toStdString();
        EXPECT_EQ(error, QString::fromUtf16(c.says));
        // B was a good answer to question 1, yet it is not kept, because a later word of the same
        // line was refused.
        EXPECT_EQ(typed.next, 0);
        EXPECT_FALSE(typed.items.scores[0]);
    }
    // A refused line after accepted ones leaves those.
    TypedItems typed;
    typed.start(4);
    QString error;
    ASSERT_TRUE(takeTypedLine(paper(), u"B"_s, &typed, &error));
    // ACD fits question 2, but 12 is over the 10 marks of question 3, so the whole line is dropped
    // and the next question is still the second.
    EXPECT_FALSE(takeTypedLine(paper(), u"ACD 12"_s, &typed, &error));
    EXPECT_EQ(typed.next, 1);
    EXPECT_FALSE(typed.items.scores[1]);
}

TEST(ItemEntry, SumIsTheSubjectMark) {
    TypedItems typed;
    typed.start(4);
    QString error;
    ASSERT_TRUE(takeTypedLine(paper(), u"B AC 0.1 0.2"_s, &typed, &error));
    // AC is part of ACD and earns 3 of 6. The comparison is exact on purpose.
    EXPECT_EQ(itemSum(typed.items), 6.3);  // 3 + 3 + 0.1 + 0.2 without a binary tail
    typed.start(4);
    // With scores still open there is no sum at all, not a sum of 0.
    EXPECT_FALSE(itemSum(typed.items));
}

TEST(QuestionTable, TypedRowsBecomeThePaper) {
    // The cells are number, full marks, key, share for an incomplete answer, knowledge points and
    // level. The blank row in the middle is skipped, so four rows give three questions.
    const QList<QStringList> rows = {
        {u"1"_s, u"3"_s, u"b"_s, u""_s, u"集合"_s, u"识记"_s},
        {u""_s, u""_s, u""_s, u""_s, u""_s, u""_s},
        {u"2"_s, u"6"_s, u"A C D"_s, u"40%"_s, u"函数、 方程，不等式"_s, u"理解"_s},
        {u"12(1)"_s, u"4.5"_s, u""_s, u""_s, u""_s, u""_s},
    };
    QList<Question> qs;
    QString error;
    ASSERT_TRUE(questionsFromTable(rows, &qs, &error)) << error.toStdString();
    ASSERT_EQ(qs.size(), 3);
    // The key decides the kind: one letter makes a single choice, several a multiple choice, none
    // a scored question.
    EXPECT_EQ(qs[0].kind, QuestionKind::Single);
    EXPECT_EQ(qs[0].key, u"B"_s);
    EXPECT_EQ(qs[1].kind, QuestionKind::Multiple);
    EXPECT_EQ(qs[1].key, u"ACD"_s);
    EXPECT_DOUBLE_EQ(qs[1].partial, 0.4);
    EXPECT_EQ(qs[1].points, (QStringList{u"函数"_s, u"方程"_s, u"不等式"_s}));
    EXPECT_EQ(qs[2].kind, QuestionKind::Score);
    EXPECT_EQ(qs[2].fullMarks, 4.5);
    // and back: the table shows what it read
    QList<Question> again;
    ASSERT_TRUE(questionsFromTable(questionTableRows(qs), &again, &error)) << error.toStdString();
    EXPECT_EQ(again, qs);

    struct Case {
        QStringList row;
        const char16_t* says;
    };
    // Each row is placed under the good first row, hence "第 2 行" throughout, and the repeated
    // number 1 clashes with that row. Cells left off the end count as blank.
    const Case bad[] = {
        {{u"3"_s, u"x"_s}, u"第 2 行（第 3 题）：满分“x”须是大于 0 的数"},
        {{u"3"_s, u"0"_s}, u"第 2 行（第 3 题）：满分“0”须是大于 0 的数"},
        {{u"3"_s, u"5"_s, u"E"_s}, u"第 2 行（第 3 题）：答案“E”不是 A-D 中的字母"},
        {{u"3"_s, u"5"_s, u"A"_s, u"0.5"_s}, u"第 2 行（第 3 题）：只有多选题有少选得分"},
        {{u"3"_s, u"5"_s, u"AB"_s, u"2"_s}, u"第 2 行（第 3 题）：少选得分“2”须是 0 到 1 之间的比例"},
        {{u"3"_s, u"5"_s, u""_s, u""_s, u""_s, u"掌握"_s}, u"第 2 行（第 3 题）：能力层次“掌握”不是识记、理解、应用、综合之一"},
        {{u"1"_s, u"5"_s}, u"第 2 行（第 1 题）：题号与前面的题重复"},
        {{u""_s, u"5"_s}, u"第 2 行（第 ? 题）：没有题号"},
    };
    for (const Case& c : bad) {
        // The list starts with the good paper, so the last check shows that a refused table leaves
        // the caller's questions as they were.
        QList<Question> kept = qs;
        EXPECT_FALSE(questionsFromTable({rows[0], c.row}, &kept, &error)) << c.row.join(u',').toStdString();
        EXPECT_EQ(error, QString::fromUtf16(c.says));
        EXPECT_EQ(kept, qs);
    }
}

}  // namespace
