/*
 * Takes a small score sheet through the menu import and then looks at it in three places: the
 * analysis window, the student card and the slips form. Both tests start with the same import,
 * because the later windows have nothing to show until question scores are in the book. The book
 * has six students in two classes and no 数学 marks, so every mark in it afterwards is a sum from
 * the sheet. Pictures are saved only when an environment variable names a place for them.
 */
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "MainWindowFixture.h"
#include "gradebook/Sqlite.h"
#include "items/Questions.h"
#include "outputs/Slips.h"
#include "outputs/ui/SlipPrint.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// A class of six, a paper of four questions (two of them choices) with two
// knowledge points.
const QString kSheet = uR"(学号,姓名,数学_1,数学_2,数学_3,数学_4
满分,,5,5,10,20
答案,,B,AD,,
1,张一,B,AD,9,18
2,张二,B,A,7,15
3,张三,C,AD,6,12
4,李四,A,B,3,8
5,李五,B,AD,8,16
6,李六,D,,2,4
)"_s;

class ItemWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        QList<QVariantMap> rows;
        const char16_t* names[] = {u"张一", u"张二", u"张三", u"李四", u"李五", u"李六"};
        // The first three students form 一班 and the rest 二班. The split matters for the card, which
        // compares a student with their own class and not with all six.
        for (int i = 0; i < 6; ++i)
            rows << QVariantMap{{u"学号"_s, QString::number(i + 1)}, {u"班级"_s, i < 3 ? u"一班"_s : u"二班"_s},
                                {u"姓名"_s, QString::fromUtf16(names[i])}};
        path = makeSubjectsBook(dir.path(u"初一.vmb"_s), {u"语文"_s, u"数学"_s}, rows);
        sheet = dir.path(u"数学小题分.csv"_s);
        QFile file(sheet);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kSheet.toUtf8());
        // Closing writes out the buffered text, so the import finds a complete file.
        file.close();
        open(path);
    }
    QString path, sheet;
};

TEST_F(ItemWindowTest, ImportedThroughTheMenuThenAnalysed) {
    // File, subject and reply are all set beforehand, since the action asks for them while it
    // runs.
    dialogs.choose(sheet);
    dialogs.type(u"数学"_s);
    dialogs.answer(Answer::Ok);
    trigger(u"xiaoti");
    ASSERT_FALSE(dialogs.prompts.isEmpty());
    EXPECT_TRUE(dialogs.last().text.contains(u"写入小题分的学生：6"_s)) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.contains(u"填入空白科目成绩（小题合计）：6"_s));
    // The sums follow from the key: 张二 has 5 + 2.5 + 7 + 15 = 29.5, shown as 30, and 李六 has 0 + 0
    // + 2 + 4 = 6, with the blank answer counting 0.
    EXPECT_EQ(columnText(path, u"数学"_s), (QStringList{u"37"_s, u"30"_s, u"23"_s, u"11"_s, u"34"_s, u"6"_s}));
    // The points are set in the book, as the 双向细目表 would.
    {
        QString error;
        auto db = Db::open(path, Db::Mode::ReadWrite, &error);
        QList<items::Question> questions;
        // The whole list is loaded, changed and saved again, so keys and full marks go back as
        // they were. Questions 1 and 2 are left without points.
        ASSERT_TRUE(items::loadQuestions(*db, u"数学"_s, &questions, &error));
        questions[2].points = {u"方程"_s};
        questions[3].points = {u"方程"_s, u"函数"_s};
        ASSERT_TRUE(items::saveQuestions(*db, u"数学"_s, questions, &error)) << error.toStdString();
    }

    dialogs.clear();
    dialogs.answer(Answer::Yes);  // only the open book
    trigger(u"shijuan");
    auto* shown = find<QWidget>(u"itemAnalysisForm");
    ASSERT_NE(shown, nullptr) << dialogs.messageTexts().join(u"\n"_s).toStdString();
    auto* tabs = shown->findChild<QTabWidget*>(u"itemTabs"_s);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{u"概况"_s, u"逐题分析"_s, u"选择题选项"_s, u"分数段"_s, u"各班"_s, u"知识点得分率"_s,
                                   u"图表"_s}));
    EXPECT_TRUE(shown->findChild<QPlainTextEdit*>(u"itemSummary"_s)->toPlainText().contains(u"学生：6"_s));

    const QString saved = dir.path(u"试卷分析.csv"_s);
    // Saving writes the tab in front. Index 1 is 逐题分析, hence the per-question columns expected in
    // the file.
    tabs->setCurrentIndex(1);
    dialogs.choose(saved);
    shown->findChild<QPushButton*>(u"itemSave"_s)->click();
    QFile csv(saved);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The line is compared as raw bytes from the start of the file, so a byte order mark before
    // the header would fail here too.
    EXPECT_TRUE(csv.readLine().startsWith("题号,满分,平均分,难度,区分度,相关系数,删除后信度"));

    // A picture of the window for looking at it (under Xvfb), when asked for.
    if (const QString picture = qEnvironmentVariable("VELMORA_ITEMS_PICTURE"); !picture.isEmpty()) {
        shown->resize(1100, 680);
        for (int i : {0, 1, 6}) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            shown->grab().save(QStringLiteral("%1-%2.png").arg(picture).arg(i));
        }
    }
}

TEST_F(ItemWindowTest, StudentCardListsTheQuestionsLostAgainstTheClass) {
    dialogs.choose(sheet);
    dialogs.type(u"数学"_s);
    dialogs.answer(Answer::Ok);
    trigger(u"xiaoti");
    // 李六 in 二班 (李四, 李五, 李六): the two choices lost most, then 4 before 3.
    window->showStudentCard(5);
    auto* card = find<QWidget>(u"studentCard");
    ASSERT_NE(card, nullptr);
    auto* lost = card->findChild<QLabel*>(u"cardLost"_s);
    ASSERT_NE(lost, nullptr);
    // Losses are ranked by their share of the full marks. Questions 1 and 2 lose 1.67 of 5, a
    // third; question 4 loses 5.33 of 20, about 0.27; question 3 loses 2.33 of 10, about 0.23. By
    // plain marks question 4 would have come first.
    EXPECT_EQ(lost->text(), u"错题（比本班平均失分最多的题）\n数学：第 1 题 0/5（班均 1.7）、第 2 题 0/5（班均 1.7）、"
                            u"第 4 题 4/20（班均 9.3）、第 3 题 2/10（班均 4.3）"_s);
    if (const QString picture = qEnvironmentVariable("VELMORA_ITEMS_PICTURE"); !picture.isEmpty()) {
        QApplication::processEvents();
        card->grab().save(picture + u"-card.png"_s);
    }
    card->close();
    // Carries out pending deferred deletions now, so that a closed card still waiting for its own
    // cannot be found under the same object name by the next lookup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A student with every question at least the class's mean has no line.
    window->showStudentCard(0);
    card = find<QWidget>(u"studentCard");
    ASSERT_NE(card, nullptr);
    // The label is not created at all in this case, so code that looks it up must expect null. 张一
    // beats the 一班 mean on all four questions, for example 18 against 15 on the last.
    EXPECT_EQ(card->findChild<QLabel*>(u"cardLost"_s), nullptr);
    card->close();

    // The slips offer 错题 for a book with question scores.
    trigger(u"slips");
    auto* slips = find<QWidget>(u"slipsForm");
    ASSERT_NE(slips, nullptr);
    auto* lostBox = slips->findChild<QCheckBox*>(u"slipLost"_s);
    ASSERT_NE(lostBox, nullptr);
    EXPECT_TRUE(lostBox->isEnabled());
    if (const QString picture = qEnvironmentVariable("VELMORA_ITEMS_PICTURE"); !picture.isEmpty()) {
        QApplication::processEvents();
        slips->grab().save(picture + u"-slips.png"_s);
        // The PDF is written only along with the pictures, so an ordinary run does not go through
        // writeSlipsPdf.
        SlipOptions options;
        options.lostQuestions = true;
        SlipSet set;
        QString error;
        ASSERT_TRUE(slipsForBook(path, options, &set, &error));
        EXPECT_TRUE(writeSlipsPdf(picture + u"-slips.pdf"_s, set, &error)) << error.toStdString();
    }
}

}  // namespace
