/*
 * Drives the 等级赋分 window and the year-group analysis through the main window's menu, using two
 * small class books of five students. Fixture set-up writes the books and opens the first; each
 * test then queues dialog answers before the action that asks for them, and reads results from
 * table cells, window text, a saved CSV or the open book's database. Expected totals and ranks
 * depend on the marks in set-up, so changing one mark can shift the results of others.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>

#include "MainWindowFixture.h"
#include "../SeniorBooks.h"
#include "analysis/ui/AnalysisWindow.h"
#include "assign/ui/AssignWindow.h"
#include "exam/ExamBook.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

class AssignWindowTest : public MainWindowTest {
protected:
    QStringList books;
    // An invalid QVariant stands for "no mark", and a student's choice is read from which subjects
    // have marks.
    const QVariant none;

    void SetUp() override {
        MainWindowTest::SetUp();
        // The first three marks count raw, then 物理 or 历史 raw, and the other subjects are converted
        // against everyone in both books who took them. For 化学, the marks 90, 80 and 70 become
        // 100, 85 and 70.
        books << makeSubjectsBook(dir.path(u"一班.vmb"_s), kSeniorSubjects,
                                  {seniorStudent(u"1"_s, u"P1"_s, {120, 130, 110, 80, none, 90, 70, none, none}),
                                   seniorStudent(u"2"_s, u"P2"_s, {110, 120, 100, 70, none, 80, none, 60, none}),
                                   seniorStudent(u"3"_s, u"H1"_s, {100, 90, 100, none, 85, none, none, 75, 88})})
              << makeSubjectsBook(dir.path(u"二班.vmb"_s), kSeniorSubjects,
                                  {seniorStudent(u"11"_s, u"P3"_s, {110, 100, 100, 90, none, 70, 80, none, none}),
                                   seniorStudent(u"13"_s, u"H2"_s, {95, 95, 95, none, 70, none, 90, none, 60})});
        open(books[0]);
    }

    AssignWindow* openAssign() {
        // The answer is queued before the trigger because the file choice is asked for while the
        // menu action runs. Several files go in as one newline-separated string.
        dialogs.choose(books.join(u'\n'));
        trigger(u"dengjifufen");
        return find<AssignWindow>(u"assignForm");
    }
    QTableView* studentView(AssignWindow* w) {
        return w->findChild<QTabWidget*>(u"assignTabs"_s)->widget(0)->findChild<QTableView*>();
    }
    // A missing heading gives "?" and not an empty string, so a test expecting a blank cell still
    // fails when the column is gone.
    static QString cell(QTableView* view, int row, const QString& head) {
        const QAbstractItemModel* m = view->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == head) return m->index(row, c).data().toString();
        return u"?"_s;
    }
    // Returns -1 when no heading matches, which Qt's sortByColumn takes as no sorting.
    static int columnOf(QTableView* view, const QString& head) {
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (view->model()->headerData(c, Qt::Horizontal).toString() == head) return c;
        return -1;
    }
};

}  // namespace

TEST_F(AssignWindowTest, MenuShowsTheYearGroupSortsAndSaves) {
    AssignWindow* w = openAssign();
    ASSERT_NE(w, nullptr) << dialogs.messageTexts().join(u'\n').toStdString();
    QTableView* view = studentView(w);
    // Three students from the open book plus two from the second.
    ASSERT_EQ(view->model()->rowCount(), 5);
    // 物理类 P1 360+80+100+70 = 610, P2 330+70+85+70 = 555, P3 310+90+70+85 = 555.
    view->sortByColumn(columnOf(view, u"赋分总分"_s), Qt::DescendingOrder);
    EXPECT_EQ(cell(view, 0, u"姓名"_s), u"P1"_s);
    EXPECT_EQ(cell(view, 0, u"类内名次"_s), u"1"_s);
    // H2 comes last: 285+70+100+70 = 525, below H1 with 290+85+100+100 = 575.
    EXPECT_EQ(cell(view, 4, u"姓名"_s), u"H2"_s);

    // These books keep no platform's 赋分: asking for them changes no mark and says so.
    w->findChild<QCheckBox*>(u"assignFileMarks"_s)->click();
    EXPECT_TRUE(w->text().contains(u"成绩册中没有导入文件的赋分，全部按本次考试重算。"_s));
    // The view is looked up and sorted again, so the check does not rely on the old table or its
    // order outliving the recalculation.
    view = studentView(w);
    view->sortByColumn(columnOf(view, u"赋分总分"_s), Qt::DescendingOrder);
    EXPECT_EQ(cell(view, 0, u"赋分总分"_s), u"610"_s);

    // Writes a picture when the variable names a file; unset or empty skips it.
    if (const QByteArray shot = qgetenv("VELMORA_ASSIGN_SHOT"); !shot.isEmpty()) w->grab().save(QString::fromLocal8Bit(shot));

    const QString csv = dir.path(u"赋分.csv"_s);
    dialogs.choose(csv);
    w->findChild<QPushButton*>(u"assignSave"_s)->click();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readLine()).startsWith(u"学号,姓名,班级,选科组合,首选科目,化学原始分,化学等级,化学赋分"_s));
    // Never over a book of the year group.
    dialogs.choose(books[1]);
    w->findChild<QPushButton*>(u"assignSave"_s)->click();
    EXPECT_TRUE(dialogs.messageTexts().last().contains(u"是成绩册，不会用报表覆盖它"_s));
}

TEST_F(AssignWindowTest, TypedChoiceIsKeptThroughTheOpenBook) {
    AssignWindow* w = openAssign();
    ASSERT_NE(w, nullptr);
    QTableView* view = studentView(w);
    // Nothing is sorted here, so rows follow the order of the books and row 1 is the second
    // student of the first.
    view->setCurrentIndex(view->model()->index(1, 0));  // P2, 物化政 from the marks
    dialogs.type(u"物理 化学 生物"_s);
    w->findChild<QPushButton*>(u"assignEditChoice"_s)->click();
    view = studentView(w);
    EXPECT_EQ(cell(view, 1, u"选科组合"_s), u"物化生"_s);
    // The total stays blank instead of showing the partial sum 330+70+85 = 485.
    EXPECT_EQ(cell(view, 1, u"赋分总分"_s), QString());  // no 生物 mark
    // Reads the table through the open book's own connection, which shows the choice was stored
    // and not just displayed.
    Stmt kept(*state->data1.db(), u"SELECT au_id, choice FROM velmora_choice"_s);
    ASSERT_TRUE(kept.next());
    EXPECT_EQ(kept.integer(0), 2);
    EXPECT_EQ(kept.text(1), u"物化生"_s);

    // A combination that does not fit is refused by name, and nothing is kept.
    view->setCurrentIndex(view->model()->index(0, 0));
    dialogs.type(u"物史地"_s);
    w->findChild<QPushButton*>(u"assignEditChoice"_s)->click();
    EXPECT_EQ(dialogs.messageTexts().last(), u"选科“物史地”不合 3+1+2 方案：物理和历史都是首选科目，只能选一门。"_s);
    EXPECT_EQ(cell(studentView(w), 0, u"选科组合"_s), u"物化生"_s);
}

TEST_F(AssignWindowTest, LockedBookIsNotWritten) {
    // Protection is on and nobody is logged in before the window opens, so the edit below must be
    // refused.
    state->editProtect = u"y"_s;
    state->loggedIn = false;
    AssignWindow* w = openAssign();
    ASSERT_NE(w, nullptr);
    studentView(w)->setCurrentIndex(studentView(w)->model()->index(1, 0));
    dialogs.type(u"物化生"_s);
    w->findChild<QPushButton*>(u"assignEditChoice"_s)->click();
    EXPECT_TRUE(dialogs.messageTexts().last().contains(u"修改保护"_s)) << dialogs.messageTexts().last().toStdString();
    // The choice derived from P2's marks is still shown.
    EXPECT_EQ(cell(studentView(w), 1, u"选科组合"_s), u"物化政"_s);
}

// A 新高考 year group's analyses carry its 等级赋分 tables after their own; the same
// books without a scheme in 考试设置 show the classic tables only.
TEST_F(AssignWindowTest, YearGroupAnalysesOfANewExamShowTheAssignedTables) {
    auto tabs = [&]() {
        dialogs.choose(books.join(u'\n'));
        trigger(u"banjiduibi");
        auto* w = find<AnalysisWindow>(u"analysisForm");
        // EXPECT is used because ASSERT returns without a value, which a lambda returning QString
        // cannot do; hence the null checks after it.
        EXPECT_NE(w, nullptr) << dialogs.messageTexts().join(u'\n').toStdString();
        const QString text = w ? w->text() : QString();
        if (w && qEnvironmentVariableIsSet("VELMORA_SHOTS"))
            w->grab().save(qEnvironmentVariable("VELMORA_SHOTS") + u"/year-group-assign.png"_s);
        // Deleted so that the next call finds its own new window and not this one.
        if (w) delete w;
        return text;
    };
    const QString classic = tabs();
    EXPECT_FALSE(classic.contains(u"选科人数"_s));
    {
        QString error;
        auto db = Db::open(books[0], Db::Mode::ReadWrite, &error);
        ExamSettings settings;
        settings.assignScheme = u"3+1+2"_s;
        ASSERT_TRUE(db && saveExamSettings(*db, settings, &error)) << error.toStdString();
    }
    const QString assigned = tabs();
    // Compares the first line of the classic text. Without a line break indexOf gives -1, and
    // left(-1) returns the whole string, making the check stricter.
    EXPECT_TRUE(assigned.startsWith(classic.left(classic.indexOf(u"\r\n"_s))));
    EXPECT_TRUE(assigned.contains(u"选科人数"_s) && assigned.contains(u"化学赋分"_s) && assigned.contains(u"类内名次"_s))
        << assigned.toStdString();
}
