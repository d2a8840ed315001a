// velmora-report must give exactly the text the windows show for the same steps.
#include <QFile>
#include <QPushButton>

#include "StatsWindowFixture.h"
#include "reports/HeadlessReport.h"
#include "stats/TextForms.h"
#include "reports/ui/SubtotalDialog.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Each test takes its steps through the window, hands the same books to headless(), and compares
// the complete texts, so a difference in spacing is enough to fail.
class HeadlessMatchesWindows : public StatsWindowTest {
protected:
    // The counter goes up between the two uses: the first student of 一班 has number 3010 but is
    // named 一班1.
    QList<QVariantMap> finals(const QString& cls, std::initializer_list<int> marks) {
        QList<QVariantMap> rows;
        int i = 0;
        for (int m : marks) {
            QVariantMap values{{QStringLiteral("学号"), QString::number(3010 + i)}, {QStringLiteral("期末"), m}};
            rows << pupil(cls + QString::number(++i), values, cls);
        }
        return rows;
    }
    // The remainder keeps each mark within 0 to 100 and the same on every run, while the seed sets
    // the classes apart. With seed 1 the first student gets 7, 36 and 65.
    QList<QVariantMap> classRows(const QString& cls, int seed) {
        QList<QVariantMap> rows;
        for (int i = 0; i < 12; ++i) {
            QVariantMap values{{QStringLiteral("学号"), QString::number(100 * seed + i)}};
            for (int s = 0; s < kThreeSubjects.size(); ++s)
                values.insert(kThreeSubjects[s], (i * 17 + s * 29 + seed * 7) % 101);
            rows << pupil(cls + QString::number(i), values, cls);
        }
        return rows;
    }
    QString headless(QStringList args) {
        HeadlessOptions options;
        QString error;
        // Prepended in reverse, value first, so the arguments begin with --today 2007-05-07. It
        // has to be the day the fixture fixes for the window, or dates in the two reports would
        // differ.
        args.prepend(QStringLiteral("2007-05-07"));
        args.prepend(QStringLiteral("--today"));
        EXPECT_TRUE(parseHeadlessArguments(args, &options, &error)) << error.toStdString();
        const HeadlessResult r = runHeadlessReport(options);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.text;
    }
    // Builds up one page over several books. The page question comes only when the report already
    // has columns, so the answer is given only then. Column 10 is 期末.
    void analyseColumn(const QString& book, const char16_t* item) {
        open(book);
        clickHeader(10);
        if (state->report.reportColumns > 0) dialogs.answer(Answer::Yes);
        trigger(item);
    }
    // Needs an analysis to have run before it, since openForm3() gives nullptr while there is no
    // such window.
    QString form3Text() { return window->reports().openForm3()->text(); }
    void press(ReportWindow* w, const QString& key) { w->button(key)->trigger(); }
};

TEST_F(HeadlessMatchesWindows, SingleSubjectReportsTotalsAndTheSavedFile) {
    const QString a = singleBook(QStringLiteral("一班.vmb"), finals(QStringLiteral("一班"), {85, 85, 86, 40}));
    const QString b = singleBook(QStringLiteral("二班.vmb"), finals(QStringLiteral("二班"), {70, 95, 100, 59}));
    analyseColumn(a, u"tjdk");
    analyseColumn(b, u"tjdk");
    EXPECT_EQ(form3Text(), headless({QStringLiteral("--column"), QStringLiteral("期末"), a, b}));
    // Pressed only after the plain report has been compared, because the totals change the text of
    // the same window.
    press(window->reports().openForm3(), kTotalKey);
    const QString totalled = headless({QStringLiteral("--column"), QStringLiteral("期末"), QStringLiteral("--totals"), a, b});
    EXPECT_EQ(form3Text(), totalled);

    // 保存 writes the same bytes as -o.
    const QString saved = dir.path(QStringLiteral("report.doc"));
    // The path is supplied first, because saving asks for it as soon as the button is pressed.
    dialogs.choose(saved);
    press(window->reports().openForm3(), kSaveKey);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), savedReportBytes(totalled));
}

TEST_F(HeadlessMatchesWindows, GroupSubtotalsAndTheirTotals) {
    QStringList books;
    int k = 0;
    for (const QString& cls : {QStringLiteral("一班"), QStringLiteral("二班"), QStringLiteral("三班")}) {
        books << singleBook(cls + QStringLiteral(".vmb"), finals(cls, {60 + 10 * k, 95 - 7 * k, 81}));
        ++k;
    }
    for (const QString& book : books) analyseColumn(book, u"tjdk");
    press(window->reports().openForm3(), kSubtotalKey);
    SubtotalDialog* form8 = window->reports().openSubtotalDialog();
    ASSERT_NE(form8, nullptr);
    // The controls are found by object name, so renaming them in the dialog makes these lookups
    // return nullptr.
    auto* list1 = form8->findChild<QListWidget*>(QStringLiteral("List1"));
    auto* build = form8->findChild<QPushButton*>(QStringLiteral("Command1"));
    // Items 0 and 2 form the first group, written 13 on the command line, which counts classes
    // from 1. Item 1 alone then forms the second. Nothing unticks the first two by hand, so
    // building a group must stop them from counting in the next.
    list1->item(0)->setCheckState(Qt::Checked);
    list1->item(2)->setCheckState(Qt::Checked);
    build->click();
    list1->item(1)->setCheckState(Qt::Checked);
    build->click();
    form8->findChild<QPushButton*>(QStringLiteral("Command4"))->click();
    ReportWindow* xj = window->reports().openXjForm();
    ASSERT_NE(xj, nullptr);
    const QStringList groups = {QStringLiteral("--column"), QStringLiteral("期末"), QStringLiteral("--group"),
                                QStringLiteral("13"), QStringLiteral("--group"), QStringLiteral("2")};
    EXPECT_EQ(xj->text(), headless(groups + books));
    press(xj, kTotalKey);
    EXPECT_EQ(xj->text(), headless(groups + QStringList{QStringLiteral("--totals")} + books));
}

TEST_F(HeadlessMatchesWindows, ClassReportsWithRankingAndTotals) {
    const QString a = subjectsBook(QStringLiteral("三一.vmb"), classRows(QStringLiteral("三一"), 1));
    const QString b = subjectsBook(QStringLiteral("三二.vmb"), classRows(QStringLiteral("三二"), 2));
    const QString c = subjectsBook(QStringLiteral("三三.vmb"), classRows(QStringLiteral("三三"), 3));
    // The command line ranks copies, so that both sides start from the same books.
    QStringList copies;
    for (const QString& book : {a, b, c}) {
        copies << book + QStringLiteral(".copy.vmb");
        ASSERT_TRUE(QFile::copy(book, copies.constLast()));
    }
    // The order inside the loop matters. Settings confirmed for another book are refused, so they
    // are confirmed for each one; the ranking writes the totals before the class analysis runs;
    // and the answer is set after the ranking, so it meets the page question.
    for (const QString& book : {a, b, c}) {
        open(book);
        confirmSettings();
        trigger(u"zf");
        if (state->report.reportColumns > 0) dialogs.answer(Answer::Yes);
        trigger(u"tjgk");
    }
    const QStringList args = {QStringLiteral("--class"), QStringLiteral("--rank")};
    // The copies are listed in the order the books were opened, since that order decides the order
    // of the columns.
    EXPECT_EQ(form3Text(), headless(args + copies));
    press(window->reports().openForm3(), kTotalKey);
    EXPECT_EQ(form3Text(), headless(args + QStringList{QStringLiteral("--totals")} + copies));
}

}  // namespace
