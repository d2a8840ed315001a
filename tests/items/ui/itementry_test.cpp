/*
 * Types a paper and then students' scores through the real windows, and checks what ends up in the
 * book. Replies to dialogs are set before the action that will ask for them, because the action
 * runs through its dialogs before it returns. The first test needs typePaper() to have stored the
 * questions, since the entry form works on them; the second leaves that out on purpose. Stored
 * scores are read through a separate connection, independent of what the form shows.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "MainWindowFixture.h"
#include "gradebook/Sqlite.h"
#include "items/Questions.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

class ItemEntryTest : public MainWindowTest {
protected:
    void SetUp() override {
        // The base class comes first: the window, the dialogs and the folder used below are its
        // own.
        MainWindowTest::SetUp();
        QList<QVariantMap> rows;
        const char16_t* names[] = {u"张一", u"张二", u"张三", u"李四"};
        for (int i = 0; i < 4; ++i)
            rows << QVariantMap{{u"学号"_s, QString::number(i + 1)}, {u"班级"_s, u"一班"_s},
                                {u"姓名"_s, QString::fromUtf16(names[i])}};
        // Only 张二 starts with a mark. Its 20 differs from the sum typed later, which brings up the
        // question about replacing it.
        rows[1].insert(u"数学"_s, 20);
        path = makeSubjectsBook(dir.path(u"初一.vmb"_s), {u"语文"_s, u"数学"_s}, rows);
        open(path);
    }

    // The scores of the book's students on 数学, by 学号, as "label:score/letters".
    QHash<QString, QStringList> stored() {
        QString error;
        auto db = Db::open(path, Db::Mode::ReadOnly, &error);
        QList<items::Question> questions;
        QHash<qint64, items::StudentItems> scores;
        EXPECT_TRUE(items::loadQuestions(*db, u"数学"_s, &questions, &error));
        EXPECT_TRUE(items::loadItemScores(*db, u"数学"_s, questions, &scores, &error));
        QHash<QString, QStringList> out;
        // The keys are the book's ids. They can stand in for the 学号 because the students are
        // numbered 1 to 4 in the order they were added. A question without a score shows as "?",
        // and one without letters ends in a bare slash, as in "3:8/".
        for (auto it = scores.begin(); it != scores.end(); ++it) {
            QStringList cells;
            for (int q = 0; q < questions.size(); ++q)
                cells << QStringLiteral("%1:%2/%3")
                             .arg(questions[q].label)
                             .arg(it->scores[q] ? QString::number(*it->scores[q]) : u"?"_s, it->responses[q]);
            out.insert(QString::number(it.key()), cells);
        }
        return out;
    }

    void typeInto(QLineEdit* box, const QString& text) {
        // With everything selected, the first key replaces the old text, so leftovers of an
        // earlier entry do not mix with the new one. Return is what submits the box.
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // The paper typed in the question table: a single choice, a multiple choice
    // and a scored question.
    void typePaper() {
        dialogs.type(u"数学"_s);
        trigger(u"ximubiao");
        auto* form = find<QWidget>(u"questionTableForm");
        // A fatal failure here leaves only this helper, so the caller wraps the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_NE(form, nullptr) << dialogs.messageTexts().join(u"\n"_s).toStdString();
        auto* table = form->findChild<QTableWidget*>(u"questionTable"_s);
        auto* add = form->findChild<QPushButton*>(u"questionAdd"_s);
        const QStringList rows[] = {{u"1"_s, u"3"_s, u"B"_s, u""_s, u"集合"_s, u"识记"_s},
                                    {u"2"_s, u"6"_s, u"ACD"_s, u""_s, u"函数"_s, u"理解"_s},
                                    {u"3"_s, u"10"_s, u""_s, u""_s, u"函数、方程"_s, u"应用"_s}};
        for (int r = 0; r < 3; ++r) {
            // The click must have created the row with its cells by the time it returns, since
            // item(r, c) is used at once.
            add->click();
            for (int c = 0; c < 6; ++c) table->item(r, c)->setText(rows[r][c]);
        }
        // A bad cell first: refused, naming the row and the question, nothing written.
        table->item(1, 2)->setText(u"AE"_s);
        form->findChild<QPushButton*>(u"questionSave"_s)->click();
        EXPECT_EQ(dialogs.last().text, u"第 2 行（第 2 题）：答案“AE”不是 A-D 中的字母"_s);
        table->item(1, 2)->setText(u"ACD"_s);
        form->findChild<QPushButton*>(u"questionSave"_s)->click();
        picture(form, u"questions"_s);
        form->close();
    }

    void picture(QWidget* w, const QString& name) {
        // The variable holds the start of a file path, so a value of "p" gives "p-questions.png".
        // Without it nothing is saved. Pending events are handled first so that the picture shows
        // the finished layout.
        if (const QString picture = qEnvironmentVariable("VELMORA_ITEMS_PICTURE"); !picture.isEmpty()) {
            QApplication::processEvents();
            w->grab().save(QStringLiteral("%1-%2.png").arg(picture, name));
        }
    }

    QString path;
};

TEST_F(ItemEntryTest, PaperTypedThenScoresEnteredByNumber) {
    ASSERT_NO_FATAL_FAILURE(typePaper());
    {
        QString error;
        // This connection ends with the block, before the entry form writes to the same book.
        auto db = Db::open(path, Db::Mode::ReadOnly, &error);
        QList<items::Question> questions;
        ASSERT_TRUE(items::loadQuestions(*db, u"数学"_s, &questions, &error));
        ASSERT_EQ(questions.size(), 3);
        EXPECT_EQ(questions[1].key, u"ACD"_s);
        EXPECT_EQ(questions[2].points, (QStringList{u"函数"_s, u"方程"_s}));
        EXPECT_EQ(questions[2].level, u"应用"_s);
    }

    dialogs.clear();
    trigger(u"xiaotiluru");  // the only subject with questions: no question asked
    auto* form = find<QWidget>(u"itemEntryForm");
    ASSERT_NE(form, nullptr) << dialogs.messageTexts().join(u"\n"_s).toStdString();
    auto* number = form->findChild<QLineEdit*>(u"itemNumber"_s);
    auto* scores = form->findChild<QLineEdit*>(u"itemScores"_s);
    auto* status = form->findChild<QLabel*>(u"itemStatus"_s);

    // A line, then one score per Enter; the sum becomes the empty subject mark.
    typeInto(number, u"1"_s);
    // Small letters count as capitals. B earns the full 3, and AC, an incomplete ACD, earns half
    // of 6. Two entries leave question 3 as the next to be asked for, and its 8 brings the sum to
    // 14.
    typeInto(scores, u"b ac"_s);
    EXPECT_TRUE(form->findChild<QLabel*>(u"itemPrompt"_s)->text().contains(u"第 3 题（满分 10）"_s));
    picture(form, u"entry"_s);
    typeInto(scores, u"8"_s);
    EXPECT_EQ(stored().value(u"1"_s), (QStringList{u"1:3/B"_s, u"2:3/AC"_s, u"3:8/"_s}));
    EXPECT_EQ(columnText(path, u"数学"_s).value(0), u"14"_s);
    // A completed student moves the form on to the next number by itself. The mark was blank, so
    // the sum went in without a question.
    EXPECT_EQ(number->text(), u"2"_s);
    EXPECT_TRUE(dialogs.prompts.isEmpty());

    // A different mark in the book: the teacher is asked and keeps it.
    dialogs.answer(Answer::No);
    typeInto(number, u"2"_s);
    // A line may hold all the scores at once: 0 + 6 + 10 = 16 against the 20 in the book.
    // Answering No protects only the mark; the question scores are stored either way.
    typeInto(scores, u"A ACD 10"_s);
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, u"张二 的数学成绩是 20，小题合计是 16。\n改为小题合计吗？选“否”则保留 20。"_s);
    EXPECT_EQ(columnText(path, u"数学"_s).value(1), u"20"_s);
    EXPECT_EQ(stored().value(u"2"_s), (QStringList{u"1:0/A"_s, u"2:6/ACD"_s, u"3:10/"_s}));

    // A refused score names the question and writes nothing.
    typeInto(number, u"3"_s);
    typeInto(scores, u"B ACD 12"_s);
    EXPECT_EQ(status->text(), u"第 3 题的得分“12”不在 0 到满分 10 之间"_s);
    // B and ACD were valid, yet they are not kept: a student's line is stored whole or not at all.
    EXPECT_FALSE(stored().contains(u"3"_s));
    // The refused line stays in the box, fully selected, so typing again replaces it.
    EXPECT_EQ(scores->selectedText(), u"B ACD 12"_s);

    // The entry is one logged change: undo takes the scores back.
    trigger(u"chexiao");
    // The refused entry for student 3 left nothing to undo, so the step taken back is student 2's.
    // Student 1 was a step of its own and stays.
    EXPECT_FALSE(stored().contains(u"2"_s));
    EXPECT_TRUE(stored().contains(u"1"_s));
}

TEST_F(ItemEntryTest, ASubjectWithoutQuestionsSaysWhereToTypeThem) {
    // typePaper() has not run here, so the book knows the subject but has no questions for it.
    dialogs.type(u"数学"_s);
    trigger(u"xiaotiluru");
    EXPECT_EQ(find<QWidget>(u"itemEntryForm"), nullptr);
    EXPECT_TRUE(dialogs.last().text.contains(u"“数学”还没有题目"_s)) << dialogs.last().text.toStdString();
}

}  // namespace
