/*
 * Writes reports, score slips, charts and student cards to real files and windows, then reads them
 * back to check what a user would get. The first tests call the writers directly and judge the
 * PDFs through the command-line tools pdfinfo and pdftotext, so both must be on the path. The
 * later ones drive the main window: they put a report or book into it, click the buttons and look
 * up the window that opens by its object name. Books come from one generator with predictable
 * marks, and reports are made for one fixed date, so expected text never depends on the day of the
 * run.
 */
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "MainWindowFixture.h"
#include "exam/ExamBook.h"
#include "outputs/Slips.h"
#include "outputs/ui/ChartDialog.h"
#include "outputs/ui/ChartPictures.h"
#include "outputs/ui/PrintDocument.h"
#include "outputs/ui/SlipPrint.h"
#include "outputs/ui/StudentCard.h"
#include "reports/HeadlessReport.h"
#include "reports/ui/ReportWindow.h"
#include "reports/ui/ReportWindows.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// Both the column order of the generated books and the keys of their rows; the student card test
// counts on 语文 being the first mark listed.
const QStringList kSubjects{u"语文"_s, u"数学"_s, u"英语"_s};

QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    // A program that cannot start, or is still running after 60 seconds, fails the test here, but
    // as this is only an EXPECT the caller goes on with whatever was printed.
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf) {
    // A line such as "Pages:          4" gives 4. Without one the result is -1, which matches no
    // expected page count.
    const QRegularExpressionMatch m =
        QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(run(u"pdfinfo"_s, {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of each page, as pdftotext gives it. The font draws some characters
// with the glyph of a look-alike radical, and the text layer names the radical
// (生 as U+2F63, 页 as U+2EDA): folded back here, the printed page is right.
QStringList pdfPageTexts(const QString& pdf) {
    // "-" sends the text to standard output. NFKC folds the Kangxi radicals (2F00 to 2FD5), but
    // most of the supplement block at 2E80 has no such mapping, hence the replacements by hand
    // below. It also turns full-width brackets and digits into ASCII, so text compared with a page
    // must be in folded form.
    QString text = run(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s}).normalized(QString::NormalizationForm_KC);
    text.replace(QChar(0x2EDA), u'页').replace(QChar(0x2EC5), u'见').replace(QChar(0x2ED3), u'长');
    QStringList pages = text.split(u'\f');
    // A form feed follows every page, the last one included: four pages split into five pieces.
    // The empty tail is dropped so that the list's size is the page count.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Pictures a person looks at: written only when VELMORA_SHOTS names a folder.
void shoot(QWidget* w, const QString& name) {
    const QString folder = qEnvironmentVariable("VELMORA_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w->grab().save(QDir(folder).filePath(name));
}

// Books of classes 1班.. with a student of the given marks each.
QStringList classBooks(const TempFolder& dir, int classes, int perClass = 3) {
    QStringList books;
    // Runs on from class to class, so no number or name occurs twice in one set of books. The slip
    // test needs this to tell one student's page from another's.
    int number = 1;
    for (int c = 1; c <= classes; ++c) {
        QList<QVariantMap> rows;
        // The marks follow from the number alone: student 4 gets 语文 40 + 28 = 68, 数学 30 + 44 = 74
        // and 英语 50 + 20 = 70. The remainders keep every mark between its base and 100.
        for (int k = 0; k < perClass; ++k, ++number)
            rows << QVariantMap{{u"学号"_s, QString::number(2026000 + number)}, {u"班级"_s, u"%1班"_s.arg(c)},
                                {u"姓名"_s, u"学生%1"_s.arg(number)}, {u"语文"_s, 40 + (number * 7) % 61},
                                {u"数学"_s, 30 + (number * 11) % 71}, {u"英语"_s, 50 + (number * 5) % 51}};
        // The file name holds only the class number, so a second set of books needs a folder of
        // its own.
        books << makeSubjectsBook(dir.path(u"%1班.vmb"_s.arg(c)), kSubjects, rows);
    }
    return books;
}

HeadlessResult report(const QStringList& arguments) {
    HeadlessOptions options;
    QString error;
    // The date is appended to the caller's arguments and is the same one source() gives the
    // printed page.
    EXPECT_TRUE(parseHeadlessArguments(arguments + QStringList{u"--today"_s, u"2026-12-15"_s}, &options, &error));
    HeadlessResult r = runHeadlessReport(options);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r;
}

PrintSource source(const HeadlessResult& r) {
    // No charts are given here; a test that wants them printed sets them itself.
    return {reportTitle(r.text), r.text, {}, {}, {}, QDate(2026, 12, 15)};
}

}  // namespace

TEST(ReportPdf, ThreeClassesOnOnePageAndTwentyOneSplitWithLabelsAndPageNumbers) {
    TempFolder dir;
    QString error;
    const HeadlessResult three = report(QStringList{u"--column"_s, u"语文"_s} + classBooks(dir, 3));
    const QString small = dir.path(u"三个班.pdf"_s);
    ASSERT_TRUE(writeReportPdf(small, source(three), &error)) << error.toStdString();
    EXPECT_EQ(pdfPages(small), 1);
    const QString page = pdfPageTexts(small).value(0);
    // The last item is the average of the third class, taken from the table and not worked out
    // again here. It is trimmed because cells carry leading spaces.
    for (const QString& expected : {u"学生成绩统计分析表"_s, u"参考人数"_s, u"3班"_s, u"2026-12-15"_s, u"第 1 页"_s, u"共 1 页"_s,
                                    three.report.cell(5, 2).trimmed()})
        EXPECT_TRUE(page.contains(expected)) << expected.toStdString() << "\n" << page.toStdString();

    TempFolder wideDir;
    // Each class is a column of the report, so it is the number of classes, not of students, that
    // makes it too wide for one page; one student per class is enough.
    const HeadlessResult wide = report(QStringList{u"--column"_s, u"语文"_s} + classBooks(wideDir, 21, 1));
    PrintSource withChart = source(wide);
    withChart.charts = reportCharts(wide.report, wide.text);
    const QString big = dir.path(u"二十一个班.pdf"_s);
    ASSERT_TRUE(writeReportPdf(big, withChart, &error)) << error.toStdString();
    EXPECT_EQ(pdfPages(big), 4);  // the text in two parts, then each chart on a page of its own
    const QStringList pages = pdfPageTexts(big);
    // Must stop the test on a mismatch, as the pages are indexed below.
    ASSERT_EQ(pages.size(), 4);
    // The row labels have to be repeated on the second part, or its figures could not be read
    // alone. The parts count to 2 while the page numbers count to 4, the charts included.
    for (int p = 0; p < 2; ++p) {
        EXPECT_TRUE(pages[p].contains(u"参考人数"_s)) << p;
        EXPECT_TRUE(pages[p].contains(u"第 %1/2 部分"_s.arg(p + 1))) << p;
        EXPECT_TRUE(pages[p].contains(u"第 %1 页"_s.arg(p + 1)) && pages[p].contains(u"共 4 页"_s)) << p;
    }
    // The leading space matters: a bare "1班" would also be found inside "11班" or "21班".
    EXPECT_TRUE(pages[0].contains(u" 1班"_s));
    EXPECT_FALSE(pages[0].contains(u"21班"_s));
    EXPECT_TRUE(pages[1].contains(u"21班"_s));
    EXPECT_TRUE(pages[2].contains(u"各分数段人数"_s));
    if (!qEnvironmentVariable("VELMORA_SHOTS").isEmpty())
        run(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"60"_s, big, QDir(qEnvironmentVariable("VELMORA_SHOTS")).filePath(u"report-pdf"_s)});
}

TEST(SlipPdf, FiftySlipsEachWithOnlyItsOwnStudentAndRankOnlyWhenTicked) {
    TempFolder dir;
    const QStringList books = classBooks(dir, 2, 25);
    SlipSet all;
    QString error;
    SlipOptions one;
    one.onePerPage = true;
    for (const QString& b : books) {
        SlipSet s;
        ASSERT_TRUE(slipsForBook(b, one, &s, &error)) << error.toStdString();
        all.slips << s.slips;
        all.subjects = s.subjects;
        // A name without digits, so that the heading adds no number to the check of each page
        // below.
        all.exam = u"期末考试"_s;
        all.hasTotal = s.hasTotal;
        all.onePerPage = true;
    }
    // Slips stay in book order, so slip i belongs to 学生 i + 1; the loops below rest on that.
    ASSERT_EQ(all.slips.size(), 50);
    const QString pdf = dir.path(u"成绩条.pdf"_s);
    ASSERT_TRUE(writeSlipsPdf(pdf, all, &error)) << error.toStdString();
    const QStringList pages = pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 50);
    const QRegularExpression numbers(u"\\d+"_s);
    for (int i = 0; i < 50; ++i) {
        const Slip& s = all.slips[i];
        // Every number on the page is one of the student's own row (学号, class, name, marks, total).
        QSet<QString> own, seen;
        // Student 1's row gives 2026001, 1, 47, 41 and 55 among others. A number found on the page
        // but not in this set would have come from somebody else's row. A decimal splits into two
        // numbers, on both sides alike.
        for (const QRegularExpressionMatch& m : numbers.globalMatch(all.row(s).join(u' '))) own << m.captured();
        for (const QRegularExpressionMatch& m : numbers.globalMatch(pages[i])) seen << m.captured();
        EXPECT_TRUE((seen - own).isEmpty()) << i << " " << pages[i].toStdString();
        for (int j = 0; j < 50; ++j) {
            // The space after the name keeps 学生1 from matching 学生10. The page gets one added too,
            // in case the name is the last thing on it.
            const QString other = u"学生%1 "_s.arg(j + 1);
            EXPECT_EQ((pages[i] + u' ').contains(other), i == j) << i << " " << j;
        }
        EXPECT_FALSE(pages[i].contains(u"名次"_s));
    }

    // Several to a page, rank ticked: the header carries it.
    SlipOptions ranked;
    // One per page is left off here, so the 25 slips of the first book must share sheets. Only
    // bounds are checked: more than one sheet, fewer than one per slip.
    ranked.rank = true;
    SlipSet set;
    ASSERT_TRUE(slipsForBook(books[0], ranked, &set, &error));
    ASSERT_TRUE(writeSlipsPdf(pdf, set, &error));
    const int sheets = pdfPages(pdf);
    EXPECT_GT(sheets, 1);
    EXPECT_LT(sheets, 25);
    EXPECT_TRUE(pdfPageTexts(pdf).join(QString()).contains(u"名次"_s));
}

TEST(ChartPicture, PngAndSvgAreWrittenAndAReadOnlyFolderIsNamed) {
    TempFolder dir;
    const HeadlessResult r = report(QStringList{u"--column"_s, u"语文"_s} + classBooks(dir, 3));
    const QList<ChartPlan> charts = reportCharts(r.report, r.text);
    QString error;
    const QString png = dir.path(u"图表.png"_s);
    ASSERT_TRUE(saveChartsPicture(png, charts, &error)) << error.toStdString();
    // The size for two charts, which is how many this report yields.
    EXPECT_EQ(QImage(png).size(), chartsPictureSize(2));
    const QString svg = dir.path(u"图表.svg"_s);
    ASSERT_TRUE(saveChartsPicture(svg, charts, &error)) << error.toStdString();
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<svg"));

    const QString locked = dir.path(u"只读"_s);
    QDir().mkpath(locked);
    // Without the write bit no file can be created inside, though the folder can still be entered.
    // This holds only for a user bound by permission bits, which root is not.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(saveChartsPicture(locked + u"/图.png"_s, charts, &error));
    // Write permission is given back before the result is checked, so the folder can be removed
    // even when the check fails.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(error.contains(u"只读"_s)) << error.toStdString();
}

class OutputWindowsTest : public MainWindowTest {
protected:
    // Places a headless result in the application as if it had been worked out there, the table in
    // the state and the text in the window, then hands back form3 for the test to drive.
    ReportWindow& analysed(const QStringList& books) {
        const HeadlessResult r = report(QStringList{u"--column"_s, u"语文"_s} + books);
        state->report = r.report;
        window->reports().showAnalysis(r.text);
        return window->reports().form3();
    }
};

TEST_F(OutputWindowsTest, ChartAndPrintButtonsFollowTheDescribedOnesAndShowTheTable) {
    ReportWindow& form3 = analysed(classBooks(dir, 3));
    auto* bar = form3.findChild<QToolBar*>(u"Toolbar1"_s);
    const QList<QAction*> actions = bar->actions();
    auto* chartButton = bar->findChild<QToolButton*>(u"tubiao"_s);
    auto* printButton = bar->findChild<QToolButton*>(u"dayin"_s);
    ASSERT_TRUE(chartButton && printButton);
    EXPECT_EQ(chartButton->text(), u"图表"_s);
    EXPECT_EQ(printButton->text(), u"打印/PDF"_s);
    // The buttons already in the bar keep their places: the sixth is still xiaoji, and the new
    // ones come after it.
    EXPECT_EQ(actions[5]->objectName(), u"xiaoji"_s);
    // The button is a widget inside the bar, so its action is found by the position it was laid
    // out at.
    EXPECT_GT(actions.indexOf(bar->actionAt(chartButton->pos())), 5);
    EXPECT_LE(chartButton->geometry().right(), bar->width());  // not pushed out of sight
    EXPECT_TRUE(printButton->isVisible());

    chartButton->click();
    auto* dialog = find<ChartDialog>(u"chartForm");
    ASSERT_NE(dialog, nullptr);
    const QList<QChartView*> views = dialog->findChildren<QChartView*>(u"chartView"_s);
    ASSERT_EQ(views.size(), 2);
    auto* bars = qobject_cast<QBarSeries*>(views[0]->chart()->series().value(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 3);
    // One bar set for each class column, labelled from row 1 of the table. The eleven score bands
    // are rows 14 to 24, so band 10 of the second class is cell (24, 1).
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(bars->barSets()[c]->label(), state->report.cell(1, c) + u" 语文"_s);
        for (int b = 0; b < 11; ++b) {
            double count = 0;
            cellNumber(state->report.cell(14 + b, c), &count);
            EXPECT_EQ(bars->barSets()[c]->at(b), count) << c << " " << b;
        }
    }
    dialog->resize(1000, 760);
    shoot(dialog, u"chart-dialog.png"_s);
    const QString png = dir.path(u"图.png"_s);
    // The answer to the file question is set before the click, because the click is what asks it.
    dialogs.choose(png);
    dialog->findChild<QPushButton*>(u"chartSave"_s)->click();
    EXPECT_TRUE(QFile::exists(png));
    dialog->close();

    printButton->click();
    auto* preview = find<QPrintPreviewDialog>(u"printPreview");
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    // Lets the preview lay itself out and paint before its picture is taken.
    QCoreApplication::processEvents();
    shoot(preview, u"print-preview.png"_s);
    const QString pdf = dir.path(u"报表.pdf"_s);
    dialogs.choose(pdf);
    preview->findChild<QAction*>(u"savePdf"_s)->trigger();
    EXPECT_EQ(pdfPages(pdf), 3);  // the text and, as a chart was made, its two charts
    preview->close();
    shoot(&form3, u"form3-toolbar.png"_s);

    // The group subtotal window has both buttons too, its own keys unchanged.
    ReportWindow& xj = window->reports().xjForm();
    xj.showReport(u"x"_s);
    EXPECT_NE(xj.findChild<QToolButton*>(u"tubiao"_s), nullptr);
    EXPECT_NE(xj.findChild<QToolButton*>(u"dayin"_s), nullptr);
}

TEST_F(OutputWindowsTest, AnEmptyReportRefusesChartAndPrintWithAMessage) {
    ReportWindow& form3 = window->reports().form3();
    form3.showReport(QString());
    form3.findChild<QToolButton*>(u"tubiao"_s)->click();
    EXPECT_EQ(dialogs.last().text, u"这份报表没有可以画成图表的统计结果。"_s);
    form3.findChild<QToolButton*>(u"dayin"_s)->click();
    EXPECT_EQ(dialogs.last().text, u"报表是空的，没有内容可以打印。"_s);
    EXPECT_EQ(find<ChartDialog>(u"chartForm"), nullptr);
}

TEST_F(OutputWindowsTest, SlipsFromTheFileMenuHonourTheBookAndTheSelection) {
    trigger(u"slips");
    EXPECT_EQ(dialogs.last().text, u"请先打开成绩册，再打印成绩条。"_s);
    const QString book = classBooks(dir, 1, 4).first();
    {
        // The inner block ends the record set's life before the window opens the same book.
        RecordSet rs;
        ASSERT_TRUE(rs.bind(book));
        ExamSettings s;
        s.hideRanks = true;
        ASSERT_TRUE(saveExamSettings(*rs.db(), s, nullptr));
    }
    open(book);
    window->grid()->view()->selectRow(1);
    trigger(u"slips");
    QWidget* form = find<QWidget>(u"slipsForm");
    ASSERT_NE(form, nullptr);
    auto* rank = form->findChild<QCheckBox*>(u"slipRank"_s);
    // With ranks hidden in the book's settings the box cannot be ticked, and its label has to tell
    // the user why.
    EXPECT_FALSE(rank->isEnabled());
    EXPECT_TRUE(rank->text().contains(u"不公布排名"_s));
    const QString xlsx = dir.path(u"成绩条.xlsx"_s);
    dialogs.choose(xlsx);
    form->findChild<QPushButton*>(u"slipXlsx"_s)->click();
    EXPECT_TRUE(QFile::exists(xlsx));
    form->findChild<QPushButton*>(u"slipPrint"_s)->click();
    auto* preview = find<QPrintPreviewDialog>(u"printPreview");
    ASSERT_NE(preview, nullptr);
    shoot(form, u"slips-dialog.png"_s);
    shoot(preview, u"slips-preview.png"_s);
    preview->close();
}

TEST_F(OutputWindowsTest, StudentCardShowsTheRowAndALineChartOnceAnEarlierExamIsLinked) {
    // Both books are named 1班.vmb and hold the same four students, so the earlier one needs
    // another folder, and its students can be matched with those of the later one.
    TempFolder earlierDir;
    const QString earlier = classBooks(earlierDir, 1, 4).first();
    const QString book = classBooks(dir, 1, 4).first();
    open(book);
    // Rows count from 0, so row 2 is 学生3, whose 语文 is 40 + 21 = 61.
    window->showStudentCard(2);
    auto* card = find<StudentCard>(u"studentCard");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->windowTitle().contains(u"学生3"_s));
    auto* marks = card->findChild<QTableWidget*>(u"cardMarks"_s);
    ASSERT_EQ(marks->rowCount(), 3);
    EXPECT_EQ(marks->item(0, 1)->text(), state->data1.textAt(2, state->data1.fieldIndex(u"语文"_s)));
    EXPECT_EQ(card->findChild<QChartView*>(u"cardChart"_s), nullptr);
    card->close();
    // A deferred delete waits for an event loop, which the test does not run. It is sent by hand
    // so that the search below cannot find the closed card, which has the same object name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    window->linkExams({book}, {earlier});
    window->showStudentCard(2);
    card = find<StudentCard>(u"studentCard");
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->findChild<QChartView*>(u"cardChart"_s), nullptr);
    // The linked exam and the open one; with only one exam there was no line to draw and so no
    // chart above.
    ASSERT_EQ(card->history().size(), 2);
    EXPECT_TRUE(card->history()[0].total.has_value());
    shoot(card, u"student-card.png"_s);
    card->close();
}
