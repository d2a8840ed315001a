/*
 * Follows the year-group analyses from the menu item through the prompts to the result window and
 * the saved file. The fixture writes two class books and one earlier exam. Dialog answers are
 * queued before a menu item is triggered, because the prompts raised by the trigger use them up in
 * order. The window is then looked up by name, its tables are read through their view models, and
 * its save button is clicked to check the file on disk. Where no window may open, the lookup must
 * give null.
 */
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "MainWindowFixture.h"
#include "analysis/ui/AnalysisWindow.h"
#include "stats/TextForms.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

class AnalysisWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        auto row = [](const QString& number, const QString& cls, const QString& name, int chinese, int maths) {
            return QVariantMap{{u"学号"_s, number}, {u"班级"_s, cls}, {u"姓名"_s, name}, {u"语文"_s, chinese}, {u"数学"_s, maths}};
        };
        const QStringList subjects{u"语文"_s, u"数学"_s};
        // The marks give averages that are easy to tell apart: 数学 is (80 + 100) / 2 = 90 in 一班 and
        // (9 + 61) / 2 = 35 in 二班, the two ends of the sorted comparison. Changing a mark here
        // shifts the expectations of several tests.
        books << makeSubjectsBook(dir.path(u"一班.vmb"_s), subjects,
                                  {row(u"1"_s, u"一班"_s, u"张一"_s, 90, 80), row(u"2"_s, u"一班"_s, u"张二"_s, 59, 100)})
              << makeSubjectsBook(dir.path(u"二班.vmb"_s), subjects,
                                  {row(u"11"_s, u"二班"_s, u"李一"_s, 70, 9), row(u"12"_s, u"二班"_s, u"李二"_s, 84, 61)});
        // Only 张一 and 李一 sat the earlier exam. 张一 rises from 50 and 50 to 90 and 80, while 李一
        // falls from 80 and 80 to 70 and 9, so there is movement in both directions.
        earlier = makeSubjectsBook(dir.path(u"期中.vmb"_s), subjects,
                                   {row(u"1"_s, u"一班"_s, u"张一"_s, 50, 50), row(u"11"_s, u"二班"_s, u"李一"_s, 80, 80)});
    }
    // Searches afresh on each call and gives null while no such window exists, which the
    // cancelling tests rely on.
    AnalysisWindow* shown() const { return find<AnalysisWindow>(u"analysisForm"); }

    QStringList books;
    QString earlier;
};

TEST_F(AnalysisWindowTest, MenuItemsFollowTheDescribedOnes) {
    const QList<QAction*> items = window->menu(u"tj"_s)->actions();
    QStringList captions;
    // Takes what follows gaikuang in the menu. The first expected caption is empty because the
    // entry there has no text, as a separator has none.
    for (QAction* a : items.mid(items.indexOf(action(u"gaikuang")) + 1)) captions << a->text();
    // 等级赋分… (新高考) comes after the described year-group analyses.
    EXPECT_EQ(captions, (QStringList{QString(), u"班级对比…"_s, u"标准分…"_s, u"进步分析…"_s, u"重点学生…"_s, u"质量分析…"_s,
                                     u"等级赋分…"_s}));
}

TEST_F(AnalysisWindowTest, ComparisonOpensASortableTableAndSavesCsv) {
    // Several files are answered as one string with a newline between the paths.
    dialogs.choose(books.join(u'\n'));
    trigger(u"banjiduibi");
    AnalysisWindow* w = shown();
    ASSERT_NE(w, nullptr) << dialogs.messageTexts().join(u"\n"_s).toStdString();
    EXPECT_EQ(w->windowTitle(), u"班级对比"_s);
    auto* view = w->findChild<QTableView*>(u"analysisTable"_s);
    ASSERT_NE(view, nullptr);
    // Sorting by 平均分 puts 二班 数学 (35.00) last, as a number, not as text.
    view->sortByColumn(3, Qt::DescendingOrder);
    // Rows are read from the view's own model, so row 0 and the last row follow the sorted order
    // rather than the order in which the books were given.
    const int last = view->model()->rowCount() - 1;
    EXPECT_EQ(view->model()->index(last, 3).data().toString(), u"35.00"_s);
    EXPECT_EQ(view->model()->index(0, 3).data().toString(), u"90.00"_s);

    const QString csv = dir.path(u"对比.csv"_s);
    dialogs.choose(csv);
    w->findChild<QPushButton*>(u"analysisSave"_s)->click();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readLine().startsWith(u"班级,科目,实考,平均分"_s.toUtf8()));
    // VELMORA_SHOTS names a folder for screenshots; when it is unset nothing is grabbed, and the
    // checks do not depend on it.
    if (qEnvironmentVariableIsSet("VELMORA_SHOTS")) w->grab().save(qEnvironmentVariable("VELMORA_SHOTS") + u"/compare.png"_s);
}

TEST_F(AnalysisWindowTest, WatchListsOfferTheOpenBooksClassAloneWithTheNumbersFirst) {
    open(books[0]);
    dialogs.clear();
    // Three answers are used in this order: No to working with the open book alone, the second
    // book for the file dialog, and Yes to listing just the open book's class. Queuing them
    // differently would answer the wrong question.
    dialogs.answer(Answer::No);  // more books than the open one
    dialogs.choose(books[1]);
    dialogs.answer(Answer::Yes);  // 一班 only
    trigger(u"zhongdian");
    AnalysisWindow* w = shown();
    ASSERT_NE(w, nullptr) << dialogs.messageTexts().join(u"\n"_s).toStdString();
    EXPECT_TRUE(dialogs.messageTexts().last().startsWith(u"只列出本班（一班）的重点学生吗？"_s));
    auto* tabs = w->findChild<QTabWidget*>(u"analysisTabs"_s);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), u"重点学生人数"_s);
    EXPECT_EQ(tabs->currentIndex(), 0);
    auto* list = tabs->widget(1)->findChild<QTableView*>(u"analysisTable"_s)->model();
    // 张一's 数学 80 is near 优秀, 张二's 语文 59 near 及格, 张一 the year's top total;
    // 二班's 李二 (语文 84) is not listed.
    QStringList rows;
    // Joins class, subject and name into one string per row. The row for the total has a dash as
    // its subject, hence 一班-张一.
    for (int r = 0; r < list->rowCount(); ++r)
        rows << list->index(r, 0).data().toString() + list->index(r, 2).data().toString() + list->index(r, 4).data().toString();
    EXPECT_EQ(rows, (QStringList{u"一班语文张二"_s, u"一班数学张一"_s, u"一班-张一"_s})) << rows.join(u' ').toStdString();
    if (qEnvironmentVariableIsSet("VELMORA_SHOTS")) w->grab().save(qEnvironmentVariable("VELMORA_SHOTS") + u"/watch.png"_s);
}

TEST_F(AnalysisWindowTest, DraftIsEditedAndSavedWithTheTables) {
    dialogs.choose(books.join(u'\n'));
    dialogs.choose(earlier);
    trigger(u"zhiliang");
    AnalysisWindow* w = shown();
    ASSERT_NE(w, nullptr) << dialogs.messageTexts().join(u"\n"_s).toStdString();
    auto* draft = w->findChild<QPlainTextEdit*>(u"analysisDraft"_s);
    ASSERT_NE(draft, nullptr);
    EXPECT_TRUE(draft->toPlainText().contains(u"跨越及格线"_s)) << draft->toPlainText().toStdString();
    // Typed in before saving, so finding this line in the file shows that the edited draft is
    // written and not the text first generated.
    draft->appendPlainText(u"下阶段重点抓数学。"_s);
    if (qEnvironmentVariableIsSet("VELMORA_SHOTS")) w->grab().save(qEnvironmentVariable("VELMORA_SHOTS") + u"/draft.png"_s);
    const QString saved = dir.path(u"质量分析.txt"_s);
    dialogs.choose(saved);
    w->findChild<QPushButton*>(u"analysisSave"_s)->click();
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file must equal the window's whole text in GBK plus a closing CRLF. The two checks after
    // it show that this text holds a table as well as the draft.
    EXPECT_EQ(bytes, toGbk(w->text()) + "\r\n");
    EXPECT_TRUE(bytes.contains(toGbk(u"班级对比\r\n"_s)));
    EXPECT_TRUE(bytes.contains(toGbk(u"下阶段重点抓数学。"_s)));
}

TEST_F(AnalysisWindowTest, RefusalsAndCancelling) {
    trigger(u"jinbu");  // no books chosen: nothing happens beyond the prompt
    EXPECT_EQ(shown(), nullptr);
    dialogs.clear();
    dialogs.choose(books.join(u'\n'));
    // The first answer gives this exam's books and the second the earlier exam's, so books[0]
    // lands in both roles and the analysis must refuse.
    dialogs.choose(books[0]);
    trigger(u"jinbu");
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(dialogs.last().text, books[0] + u": 同一成绩册给了两次（既是本次也是上次考试）"_s);
    EXPECT_EQ(dialogs.last().title, u"进步分析-提示"_s);
}

TEST_F(AnalysisWindowTest, TheYearGroupStartsFromTheOpenBookAndIsOfferedAgain) {
    open(books[0]);
    // Collects the distinct values of the first column in the order they appear. It uses shown()
    // without a null check, so the window must be open when it is called.
    auto classesShown = [this] {
        QStringList classes;
        auto* model = shown()->findChild<QTableView*>(u"analysisTable"_s)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (!classes.contains(model->index(r, 0).data().toString())) classes << model->index(r, 0).data().toString();
        return classes;
    };
    // Counts the file dialogs recorded since the prompts were last cleared.
    auto filesAsked = [this] {
        return std::count_if(dialogs.prompts.begin(), dialogs.prompts.end(),
                             [](const Prompt& p) { return p.kind == u"open"_s; });
    };

    // Esc on the question: no file dialog, no window.
    dialogs.clear();
    dialogs.answer(Answer::Cancel);
    trigger(u"banjiduibi");
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(filesAsked(), 0);
    EXPECT_EQ(dialogs.last().buttons, Buttons::YesNoCancel);

    // More books: the open one stays in without being chosen again.
    dialogs.answer(Answer::No);
    // Only the second book is chosen here, so 一班 can reach the table only through the open book.
    dialogs.choose(books[1]);
    trigger(u"banjiduibi");
    ASSERT_NE(shown(), nullptr) << dialogs.messageTexts().join(u"\n"_s).toStdString();
    EXPECT_TRUE(classesShown().contains(u"一班"_s) && classesShown().contains(u"二班"_s)) << classesShown().join(u' ').toStdString();
    EXPECT_EQ(dialogs.last().title, u"请选择本次考试全年级的成绩册（可一次选择多个）"_s);
    // Closing a widget need not destroy it, so it is deleted as well; otherwise the next shown()
    // could find this old window and pass without a new one.
    shown()->close();
    delete shown();

    // The next analysis offers the same books, without a file dialog.
    dialogs.clear();
    // The prompts were just cleared, so the first one recorded is the question itself, and it must
    // name 二班.vmb from the previous run.
    dialogs.answer(Answer::Yes);
    trigger(u"banjiduibi");
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(filesAsked(), 0);
    EXPECT_TRUE(dialogs.prompts.first().text.contains(u"二班.vmb"_s)) << dialogs.prompts.first().text.toStdString();
    EXPECT_TRUE(classesShown().contains(u"二班"_s));
}

}  // namespace
