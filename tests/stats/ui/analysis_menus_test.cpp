/*
 * Drives the statistics items of the main window menu and checks their effect in the recorded
 * prompts, the report table in state->report, the report window and the marks book on disk. A test
 * writes a small book, opens it, and then clicks a column header or settles the statistics
 * settings, because the items work from those. An answer is set before the trigger that will ask
 * for it. The report table outlives the open book, so a later analysis has to ask whether to share
 * the page, and several tests start from a table that already holds columns.
 */
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "StatsWindowFixture.h"
#include "shell/ui/Fonts.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kFinalColumn = 10;  // 期末 of a single-subject book

// Expected opening of a report's text: a line break, the padding, then the heading. The padding
// grows with the columns on the page: the single-subject tests expect 20 spaces for one column and
// 26 for four.
QString titleStart(int indent, const QString& heading) {
    return u"\r\n"_s + QString(indent, u' ') + heading;
}

// Earlier columns of a report, made by hand.
void putColumns(ReportTable& table, int count) {
    // Only rows 0 and 2 are filled, enough to recognise an old column later: column 2 is headed
    // 旧2.
    for (int c = 0; c < count; ++c) {
        table.cell(0, c) = u"旧%1"_s.arg(c);
        table.cell(2, c) = u" 07/05/07"_s;
    }
    // Columns already counted here are what the next analysis asks about. If it appends, its own
    // column lands at index count.
    table.reportColumns = count;
}

// The marks add up to 256, so the average is 85.33 and the report shows it with one decimal as
// 85.3.
QList<QVariantMap> finalMarks() {
    return {pupil(u"甲"_s, {{u"期末"_s, 85}}), pupil(u"乙"_s, {{u"期末"_s, 85}}),
            pupil(u"丙"_s, {{u"期末"_s, 86}})};
}

// An invalid QVariant leaves the mark empty, and -1 also stands for a mark that is not counted, so
// both can be mixed with real marks in one row.
QVariantMap marks(const QString& name, const QVariant& chinese, const QVariant& maths,
                  const QVariant& english, const QString& klass = u"三一班"_s) {
    return pupil(name, {{u"语文"_s, chinese}, {u"数学"_s, maths}, {u"外语"_s, english}}, klass);
}

// Students in table order E, D, C, B, A: totals 50, 224, 280, 280, 300.
QList<QVariantMap> rankingClass() {
    // Stored lowest total first, so a grid showing the highest first must have been sorted. 戊 has
    // one mark that counts, 丁 sits just around the pass marks 60 and 65, and 丙 and 乙 tie at 280.
    return {marks(u"戊"_s, {}, -1, 50), marks(u"丁"_s, 60, 64, 100), marks(u"丙"_s, 100, 80, 100),
            marks(u"乙"_s, 90, 90, 100), marks(u"甲"_s, 100, 100, 100)};
}

// Writes 总分 directly, so a class analysis can run without a ranking before it. The total is not
// the sum of the marks: with base 90 the first student has 90, 70 and 50, but a total of 270.
QList<QVariantMap> classWithTotals(const QString& klass, int base) {
    QList<QVariantMap> rows;
    for (int i = 0; i < 5; ++i) {
        QVariantMap row = marks(u"学生%1"_s.arg(i), base - 10 * i, 70, 50 + 10 * i, klass);
        row.insert(u"总分"_s, 3 * base - 20 * i);
        rows << row;
    }
    return rows;
}

}  // namespace

TEST_F(StatsWindowTest, SingleSubjectAnalysisOfAFreshReportAsksNothing) {
    open(singleBook(u"数学.vmb"_s, finalMarks()));
    clickHeader(kFinalColumn);
    // Moved off the first record, so that position 0 at the end shows the analysis itself put the
    // record set back there.
    state->data1.moveLast();
    trigger(u"tjdk");

    EXPECT_TRUE(dialogs.prompts.isEmpty());
    ASSERT_NE(form3(), nullptr);
    EXPECT_TRUE(form3()->isVisible());
    EXPECT_EQ(state->report.reportColumns, 1);
    EXPECT_EQ(state->report.cell(0, 0), u"期末"_s);
    EXPECT_EQ(state->report.cell(1, 0), u"三一班"_s);
    EXPECT_EQ(state->report.cell(3, 0), u" 3"_s);
    EXPECT_EQ(state->report.cell(5, 0), u" 85.3"_s);
    EXPECT_TRUE(form3()->text().startsWith(titleStart(20, u"学生成绩统计分析表"_s)));
    EXPECT_TRUE(form3()->buttonEnabled(kTotalKey));
    EXPECT_EQ(state->data1.position(), 0);
}

TEST_F(StatsWindowTest, SingleSubjectAnalysisAppendsOnYesAndStartsAnewOnNo) {
    open(singleBook(u"数学.vmb"_s, finalMarks()));
    clickHeader(kFinalColumn);
    // Three old columns take indexes 0 to 2, so an appended one must appear at index 3.
    putColumns(state->report, 3);
    window->reports().showAnalysis(u"旧的统计"_s);
    // Disabled by hand, so that finding it enabled later proves a new analysis switches the totals
    // button on again.
    form3()->setButtonEnabled(kTotalKey, false);

    dialogs.answer(Answer::Yes);
    trigger(u"tjdk");
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, u"要与上次的统计显示在一页吗？"_s);
    EXPECT_EQ(dialogs.last().title, u"分析统计"_s);
    EXPECT_EQ(dialogs.last().buttons, Buttons::YesNo);
    EXPECT_EQ(dialogs.last().icon, Icon::Information);
    EXPECT_EQ(state->report.reportColumns, 4);
    EXPECT_EQ(state->report.cell(0, 2), u"旧2"_s);
    EXPECT_EQ(state->report.cell(0, 3), u"期末"_s);
    EXPECT_TRUE(form3()->text().startsWith(titleStart(26, u"学生成绩统计分析表"_s)));
    EXPECT_TRUE(form3()->buttonEnabled(kTotalKey));

    // By now the page holds four columns. After No the count must fall to one and the cells of the
    // dropped columns must be blank too, or old text could show up when a column is appended
    // later.
    dialogs.answer(Answer::No);
    trigger(u"tjdk");
    EXPECT_EQ(dialogs.prompts.size(), 2);
    EXPECT_EQ(state->report.reportColumns, 1);
    EXPECT_EQ(state->report.cell(0, 0), u"期末"_s);
    EXPECT_TRUE(state->report.cell(0, 1).isEmpty());
    EXPECT_TRUE(state->report.cell(0, 3).isEmpty());
    EXPECT_TRUE(form3()->text().startsWith(titleStart(20, u"学生成绩统计分析表"_s)));
}

TEST_F(StatsWindowTest, SingleSubjectAnalysisOfASubjectOfAnAllSubjectsBook) {
    open(subjectsBook(u"三一班.vmb"_s, rankingClass()));
    putColumns(state->report, 2);
    // Column 4 is 语文 in this kind of book, which the heading of the resulting column confirms. The
    // all-subjects book is analysed through tjdk1, where the single-subject book uses tjdk.
    clickHeader(4);
    dialogs.answer(Answer::No);
    trigger(u"tjdk1");
    EXPECT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(state->report.reportColumns, 1);
    EXPECT_EQ(state->report.cell(0, 0), u"语文"_s);
    EXPECT_EQ(state->report.cell(3, 0), u" 4"_s);  // 戊 has no mark
    EXPECT_TRUE(state->report.cell(0, 1).isEmpty());
    ASSERT_NE(form3(), nullptr);
}

TEST_F(StatsWindowTest, SingleSubjectAnalysisRefusesTheIdentityColumns) {
    open(singleBook(u"数学.vmb"_s, finalMarks()));
    // The case without a click has to come first, because once a header has been clicked the
    // window cannot return to that state without opening the book again.
    for (int column : {-1, 1, 2, 3, 0}) {
        // -1 stands for no click at all since the opening.
        if (column >= 0) clickHeader(column);
        // Cleared on every pass, so the count of one below belongs to this column alone.
        dialogs.clear();
        trigger(u"tjdk");
        ASSERT_EQ(dialogs.prompts.size(), 1) << column;
        EXPECT_EQ(dialogs.last().text, u"请选定是成绩的列进行统计"_s);
        EXPECT_EQ(dialogs.last().title, u"统计"_s);
        EXPECT_EQ(dialogs.last().buttons, Buttons::Ok);
        EXPECT_EQ(dialogs.last().icon, Icon::None);
    }
    EXPECT_EQ(state->report.reportColumns, 0);
    EXPECT_EQ(form3(), nullptr);
}

TEST_F(StatsWindowTest, SingleSubjectAnalysisWithNobodyCountedEndsSilently) {
    // One student has no mark and the other has -1. Neither is counted, so there is nothing to put
    // in a column and no window is opened.
    open(singleBook(u"数学.vmb"_s, {pupil(u"甲"_s), pupil(u"乙"_s, {{u"期末"_s, -1}})}));
    clickHeader(kFinalColumn);
    trigger(u"tjdk");
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    EXPECT_EQ(state->report.reportColumns, 0);
    EXPECT_EQ(form3(), nullptr);
}

TEST_F(StatsWindowTest, RankingAsksAboutTheOtherPassMarkOnEveryRun) {
    const QString path = subjectsBook(u"三一班.vmb"_s, rankingClass());
    open(path);
    StatsSettingsDialog* dialog = showSettings();
    ASSERT_NE(dialog, nullptr);
    // Any pass mark other than 60 makes the ranking ask first. 65 also changes the result, since 丁
    // has 60 and 64.
    dialog->passBox()->setText(u"65"_s);
    dialog->confirmButton()->click();

    const QChar cr(13);
    // Compared letter for letter: two spaces stand before 65, and the lines are parted by a bare
    // carriage return, not by a CR LF pair.
    const QString question = u"你想将按  65分来确定不及格的科目数吗？"_s + cr + u"是 请按确定"_s +
                             cr + u"不想 请按取消，并在菜单 设置/设置及格分数 "_s + cr +
                             u"中重新设置及格分数,重新进行部分排名"_s;
    // Cancel must leave the book untouched: all five totals stay empty and the records stay
    // unsorted.
    dialogs.answer(Answer::Cancel);
    trigger(u"zf");
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, question);
    EXPECT_EQ(dialogs.last().title, u"请注意"_s);
    EXPECT_EQ(dialogs.last().buttons, Buttons::OkCancel);
    EXPECT_EQ(dialogs.last().icon, Icon::None);
    EXPECT_EQ(columnText(path, u"总分"_s), QStringList(5, QString()));
    EXPECT_FALSE(state->data1.isSorted());

    // Widened beforehand, so the width check at the end fails if the ranking does not reset this
    // column.
    window->grid()->view()->setColumnWidth(2, 300);
    // The second run ranks a book that is already ranked. It must ask again and must arrive at the
    // same numbers.
    for (int run = 0; run < 2; ++run) {
        dialogs.answer(Answer::Ok);
        trigger(u"zf");
        // The cancelled run already recorded one prompt, so the first accepted run brings the
        // count to two and the second to three.
        EXPECT_EQ(dialogs.prompts.size(), 2 + run);
        EXPECT_EQ(dialogs.last().text, question);
    }
    // columnText gives the values in table order, 戊 to 甲, however the grid is sorted. The empty
    // mark and the -1 of 戊 add nothing, which leaves 50.
    EXPECT_EQ(columnText(path, u"总分"_s),
              QStringList({u"50"_s, u"224"_s, u"280"_s, u"280"_s, u"300"_s}));
    // At 65 both the 60 and the 64 of 丁 fail. 戊 fails with 50 only; the empty mark and the -1 are
    // not failures.
    EXPECT_EQ(columnText(path, u"不及科目"_s),
              QStringList({u"1"_s, u"2"_s, u"0"_s, u"0"_s, u"0"_s}));
    // Equal totals share a rank and no rank is skipped after them: 300, 280, 280, 224, 50 become
    // 1, 2, 2, 3, 4.
    EXPECT_EQ(columnText(path, u"名次"_s), QStringList({u"4"_s, u"3"_s, u"2"_s, u"2"_s, u"1"_s}));

    // The grid shows the book by total, highest first, every column 700 twips.
    QAbstractItemModel* model = window->grid()->view()->model();
    const int name = state->data1.fieldIndex(u"姓名"_s);
    const int total = state->data1.fieldIndex(u"总分"_s);
    EXPECT_EQ(model->data(model->index(0, name)).toString(), u"甲"_s);
    EXPECT_EQ(model->data(model->index(4, name)).toString(), u"戊"_s);
    // Not strictly falling, because the two totals of 280 stand next to each other.
    for (int row = 1; row < 5; ++row)
        EXPECT_GE(model->data(model->index(row - 1, total)).toInt(),
                  model->data(model->index(row, total)).toInt());
    for (int c = 0; c < model->columnCount(); ++c)
        EXPECT_EQ(window->grid()->view()->columnWidth(c), twips(700)) << c;
    EXPECT_EQ(state->data1.position(), 0);
}

TEST_F(StatsWindowTest, RankingAtPassMarkSixtyAsksNothing) {
    const QString path = subjectsBook(u"三一班.vmb"_s, rankingClass());
    open(path);
    confirmSettings();
    trigger(u"zf");
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    // A mark equal to the pass mark passes, so 丁 with exactly 60 has no failed subject here,
    // against two at 65.
    EXPECT_EQ(columnText(path, u"不及科目"_s),
              QStringList({u"1"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s}));
    EXPECT_EQ(columnText(path, u"名次"_s), QStringList({u"4"_s, u"3"_s, u"2"_s, u"2"_s, u"1"_s}));
}

TEST_F(StatsWindowTest, RankingRightAfterOpeningTheSettingsTakesTheTickedSubjectsAndKeepsAFittedBookFitted) {
    const QString path = subjectsBook(u"三一班.vmb"_s, rankingClass());
    open(path);
    // Shown, every subject ticked, and left without 确定: those ticks are what the ranking uses.
    StatsSettingsDialog* dialog = showSettings();
    ASSERT_NE(dialog, nullptr);
    // Hidden rather than confirmed or cancelled, so the dialog stays loaded with its ticks.
    dialog->hide();
    trigger(u"shiyingliekuan");
    const int name = state->data1.fieldIndex(u"姓名"_s);
    const int fitted = window->grid()->view()->columnWidth(name);
    trigger(u"zf");
    EXPECT_EQ(columnText(path, u"名次"_s), QStringList({u"4"_s, u"3"_s, u"2"_s, u"2"_s, u"1"_s}));
    // Guards the check after it: if the fitted width happened to be 700 twips, an unchanged width
    // would prove nothing.
    EXPECT_NE(fitted, twips(700));
    EXPECT_EQ(window->grid()->view()->columnWidth(name), fitted);
}

TEST_F(StatsWindowTest, RankingRefusesSettingsMadeForAnotherBook) {
    open(subjectsBook(u"三一班.vmb"_s, rankingClass()));
    confirmSettings();
    // This book has other subjects than the one the settings were confirmed for, which is what
    // makes them unusable here.
    const QString other =
        subjectsBook(u"理科.vmb"_s, {pupil(u"甲"_s, {{u"物理"_s, 90}})}, {u"物理"_s, u"化学"_s});
    open(other);
    // Read after opening, so the comparison covers the refused ranking alone.
    const QByteArray before = fileBytes(other);
    trigger(u"zf");
    EXPECT_EQ(fileBytes(other), before);  // not even an empty change log
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, u"请先进行统计设置后再统计"_s);
    EXPECT_EQ(dialogs.last().title, u"提示"_s);
    EXPECT_EQ(columnText(other, u"总分"_s), QStringList({QString()}));
    EXPECT_FALSE(state->data1.isSorted());
}

TEST_F(StatsWindowTest, ClassAnalysesOfTwoClassesStandSideBySide) {
    open(subjectsBook(u"三一班.vmb"_s, classWithTotals(u"三一班"_s, 90)));
    confirmSettings();
    trigger(u"tjgk");
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    ASSERT_NE(form3(), nullptr);
    EXPECT_EQ(state->report.reportColumns, 1);
    EXPECT_EQ(state->report.cell(0, 0), u"三一班"_s);
    EXPECT_EQ(state->report.cell(2, 0), u" 5"_s);
    // Disabled so that the second class analysis has to enable it again.
    form3()->setButtonEnabled(kTotalKey, false);

    // Opening another book keeps the report table, so the first class is still in column 0 when
    // the second is added.
    open(subjectsBook(u"三二班.vmb"_s, classWithTotals(u"三二班"_s, 80)));
    dialogs.answer(Answer::Yes);
    trigger(u"tjgk");
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, u"要与上次的统计显示在一页吗？"_s);
    EXPECT_EQ(dialogs.last().icon, Icon::Information);
    EXPECT_EQ(state->report.reportColumns, 2);
    EXPECT_EQ(state->report.cell(0, 1), u"三二班"_s);
    const QString text = form3()->text();
    EXPECT_TRUE(text.startsWith(u"\r\n"_s + QString(30, u' ') + u"班级成绩统计分析表"_s));
    EXPECT_TRUE(text.contains(u"三一班"_s));
    EXPECT_TRUE(text.contains(u"三二班"_s));
    EXPECT_TRUE(form3()->buttonEnabled(kTotalKey));

    // Saves a picture of the window when the variable names a folder, which is created if needed.
    // Unset or empty, the step is skipped and the test needs no place to write.
    const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(form3()->grab().save(QDir(folder).filePath(u"form3-classes.png"_s)));
    }

    dialogs.answer(Answer::No);
    trigger(u"tjgk");
    EXPECT_EQ(state->report.reportColumns, 1);
    EXPECT_EQ(state->report.cell(0, 0), u"三二班"_s);
    EXPECT_TRUE(state->report.cell(0, 1).isEmpty());
}

TEST_F(StatsWindowTest, AClassColumnIsNeverPutBesideASingleSubjectColumn) {
    open(subjectsBook(u"三一班.vmb"_s, classWithTotals(u"三一班"_s, 90)));
    confirmSettings();
    clickHeader(4);
    trigger(u"tjdk1");
    ASSERT_EQ(state->report.reportColumns, 1);
    ASSERT_NE(form3(), nullptr);
    // Kept to show that the refused class analysis leaves the shown page exactly as it was.
    const QString singleReport = form3()->text();

    // Yes answers the page question, and the refusal follows as a second prompt. The mix is
    // therefore detected only after the user has chosen to append.
    dialogs.answer(Answer::Yes);
    trigger(u"tjgk");
    ASSERT_EQ(dialogs.prompts.size(), 2);
    EXPECT_EQ(dialogs.last().text, u"单科成绩和各科成绩不能统计在一起！"_s);
    EXPECT_EQ(dialogs.last().title, kAppTitle);
    EXPECT_EQ(dialogs.last().icon, Icon::None);
    EXPECT_EQ(state->report.reportColumns, 1);
    EXPECT_EQ(state->report.cell(0, 0), u"语文"_s);
    EXPECT_EQ(form3()->text(), singleReport);
}

TEST_F(StatsWindowTest, ClassAnalysisChecksTheSettingsBeforeAskingToAppend) {
    open(subjectsBook(u"三一班.vmb"_s, classWithTotals(u"三一班"_s, 90)));
    // With a column on the page the append question would be due, so a single prompt shows that
    // the settings are checked before it.
    putColumns(state->report, 1);
    // Subjects this book does not have, so the settings no longer fit it.
    state->settings.subjectNames = u"物理化学"_s;
    trigger(u"tjgk");
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.last().text, u"请先设置再统计"_s);
    EXPECT_EQ(dialogs.last().title, u"提示"_s);
    EXPECT_EQ(state->report.reportColumns, 1);
    EXPECT_EQ(state->report.cell(0, 0), u"旧0"_s);
    // putColumns fills the table without opening a window, so a window here could only come from
    // the refused analysis.
    EXPECT_EQ(form3(), nullptr);
}
