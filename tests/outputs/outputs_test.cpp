/*
 * Checks what is made from finished reports and books: chart plans, text cut to page width, score
 * slips, safe writing of output files and one student's history over several exams. Small books
 * with chosen marks are written to a temporary folder and run through the real report or analysis
 * code, and the result is compared with figures that can be worked out by hand. The chart tests
 * depend on the order of score bands, highest first, so a band is named by its index. The slip
 * tests share a fixture whose book must be loaded again after its settings change.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cmath>

#include "TestBooks.h"
#include "analysis/AnalysisReport.h"
#include "exam/ExamBook.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Sqlite.h"
#include "import/SheetReader.h"
#include "outputs/Charts.h"
#include "outputs/PagedText.h"
#include "outputs/Slips.h"
#include "outputs/StudentHistory.h"
#include "outputs/WriteTarget.h"
#include "reports/HeadlessReport.h"
#include "stats/SingleSubjectAnalysis.h"
#include "stats/TextForms.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

const QStringList kSubjects{u"语文"_s, u"数学"_s};

// The keys are the column names of the book. Without a maths mark the value is an invalid
// QVariant.
QVariantMap student(const QString& number, const QString& cls, const QString& name, const QVariant& chinese,
                    const QVariant& maths = {}) {
    return {{u"学号"_s, number}, {u"班级"_s, cls}, {u"姓名"_s, name}, {u"语文"_s, chinese}, {u"数学"_s, maths}};
}

// The date is fixed, so a report does not depend on the day the test runs. The checks are EXPECTs
// because the function returns a value.
HeadlessResult report(const QStringList& arguments) {
    HeadlessOptions options;
    QString error;
    EXPECT_TRUE(parseHeadlessArguments(arguments + QStringList{u"--today"_s, u"2026-12-15"_s}, &options, &error))
        << error.toStdString();
    HeadlessResult result = runHeadlessReport(options);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    return result;
}

// Books of one class each, 语文 and 数学 marks as given.
QStringList classBooks(const TempFolder& dir, const QList<QPair<QString, QList<int>>>& classes) {
    QStringList books;
    // Numbers run on from one class to the next, so no two students share one: classes of three
    // and two get 1 to 3 and 4 to 5.
    int number = 1;
    for (const auto& [cls, marks] : classes) {
        QList<QVariantMap> rows;
        for (int m : marks) {
            // Both subjects get the same mark, so a student's total is twice the number given.
            rows << student(QString::number(number), cls, u"生%1"_s.arg(number), m, m);
            ++number;
        }
        // One file per class, named after it, in the order given; the charts below list their
        // series in that order.
        books << makeSubjectsBook(dir.path(cls + u".vmb"_s), kSubjects, rows);
    }
    return books;
}

// The expected bars of a class with one student: bandsWithOne(2) is 0, 0, 1 and then zeros. There
// are 11 bands for one subject and 15 for class totals, and band must be below count.
QList<double> bandsWithOne(int band, int count = 11) {
    QList<double> v(count, 0.0);
    v[band] = 1;
    return v;
}

}  // namespace

TEST(ReportCharts, SingleSubjectBandsAverageAndPassRateFollowTheTable) {
    TempFolder dir;
    const QStringList books =
        classBooks(dir, {{u"一班"_s, {95, 85, 55}}, {u"二班"_s, {72, 64}}, {u"三班"_s, {100}}});
    const HeadlessResult r = report(QStringList{u"--column"_s, u"语文"_s} + books);
    const QList<ChartPlan> charts = reportCharts(r.report, r.text);
    // One chart for the score bands and one for average and pass rate.
    ASSERT_EQ(charts.size(), 2);
    const ChartPlan& bands = charts[0];
    EXPECT_TRUE(bands.title.startsWith(u"学生成绩统计分析表(按 60分及格 80优秀统计)"_s)) << bands.title.toStdString();
    EXPECT_EQ(bands.categories.first(), u"130--150"_s);
    EXPECT_EQ(bands.categories.last(), u"0---29"_s);
    ASSERT_EQ(bands.series.size(), 3);
    EXPECT_EQ(bands.series[0].name, u"一班 语文"_s);
    // Band 0 is 130--150, 2 is 100--109 and 3 is 90 to 99, so 95, 85 and 55 fall into bands 3, 4
    // and 7.
    EXPECT_EQ(bands.series[0].values, (QList<double>{0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(bands.series[1].values, (QList<double>{0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(bands.series[2].values, bandsWithOne(2));
    const ChartPlan& rates = charts[1];
    EXPECT_EQ(rates.categories, (QStringList{u"一班 语文"_s, u"二班 语文"_s, u"三班 语文"_s}));
    ASSERT_EQ(rates.series.size(), 2);
    EXPECT_EQ(rates.series[0].name, u"平均分"_s);
    // As the table prints them: 78.33... cut to " 78.3", 66.67% of 一班 passed.
    EXPECT_EQ(r.report.cell(5, 0), u" 78.3"_s);
    // The averages come from the printed cells, so the first is 78.3 and not 235 / 3; 二班 has (72 +
    // 64) / 2 = 68.
    EXPECT_EQ(rates.series[0].values, (QList<double>{78.3, 68, 100}));
    EXPECT_EQ(rates.series[1].values, (QList<double>{66.67, 100, 100}));
}

// A subject out of 100 has no marks from 110 up: with 考试设置 its chart leaves
// those bands out; 语文 out of 150 keeps them, and a classic book keeps all.
TEST(ReportCharts, BandsAboveTheFullMarksOfABookWithExamSettingsAreLeftOut) {
    TempFolder dir;
    const QStringList books = classBooks(dir, {{u"一班"_s, {100, 85}}, {u"二班"_s, {72}}});
    // Without full marks passed in, all 11 bands appear. This list is the yardstick for the
    // shortened ones below.
    const QStringList all = reportCharts(report(QStringList{u"--column"_s, u"数学"_s} + books).report, QString())
                                .first()
                                .categories;
    EXPECT_EQ(chartFullMarks(books), FullMarks()) << "no 考试设置, no full marks";
    ASSERT_EQ(all.size(), 11);
    for (const QString& book : books) {
        QString error;
        // db lives for one turn of the loop, so the book is closed again before the reports read
        // it.
        auto db = Db::open(book, Db::Mode::ReadWrite, &error);
        ExamSettings settings;
        // Full marks are set for 语文 alone; 数学 gets none here and still comes back as 100 below.
        settings.fullMarks.insert(u"语文"_s, 150);
        ASSERT_TRUE(saveExamSettings(*db, settings, &error)) << error.toStdString();
    }
    const FullMarks full = chartFullMarks(books);
    EXPECT_EQ(full.value(u"数学"_s), 100);
    struct Case {
        QString column;
        QStringList categories;
    };
    // mid(2) drops the bands 130 to 150 and 110 to 129 and leaves nine.
    for (const Case& c : QList<Case>{{u"数学"_s, all.mid(2)}, {u"语文"_s, all}}) {
        SCOPED_TRACE(c.column.toStdString());
        const HeadlessResult r = report(QStringList{u"--column"_s, c.column} + books);
        const QList<ChartPlan> charts = reportCharts(r.report, r.text, full);
        ASSERT_FALSE(charts.isEmpty());
        EXPECT_EQ(charts[0].categories, c.categories);
        // Names and values have to be shortened together, or the bars would stand under the wrong
        // bands.
        for (const ChartSeries& s : charts[0].series) EXPECT_EQ(s.values.size(), c.categories.size());
        if (c.column == u"数学"_s) {
            EXPECT_EQ(charts[0].categories.first(), u"100--109"_s);
            EXPECT_EQ(charts[0].series[0].values.first(), 1) << "the 100 keeps its band";
        }
    }
    // A mark above full marks, typed before 考试设置 was saved, is never hidden.
    execSql(books[1], u"UPDATE 地址薄 SET 数学 = 120"_s);
    const QList<ChartPlan> over =
        reportCharts(report(QStringList{u"--column"_s, u"数学"_s} + books).report, QString(), full);
    // 120 belongs to band 1, so that band returns while the empty one above it stays out: ten
    // bands remain. full was computed before the mark was changed.
    EXPECT_EQ(over.first().categories, all.mid(1));
}

TEST(ReportCharts, TwentyOneColumnsAndClassTotalsAndEmptyTable) {
    TempFolder dir;
    QList<QPair<QString, QList<int>>> classes;
    // One student per class, with marks 40, 43 and so on up to 100.
    for (int k = 0; k < 21; ++k) classes.append({u"%1班"_s.arg(k + 1), {40 + 3 * k}});
    const HeadlessResult wide = report(QStringList{u"--column"_s, u"语文"_s} + classBooks(dir, classes));
    const QList<ChartPlan> charts = reportCharts(wide.report, wide.text);
    ASSERT_EQ(charts.size(), 2);
    ASSERT_EQ(charts[0].series.size(), 21);
    for (int k = 0; k < 21; ++k) {
        const int mark = 40 + 3 * k;
        // The bands start at row 14 of the report table, so subtracting 14 turns a row into a band
        // index: 100 sits in row 16 and gives band 2.
        const int band = singleBandRow(mark) - 14;
        EXPECT_EQ(charts[0].series[k].name, u"%1班 语文"_s.arg(k + 1));
        EXPECT_EQ(charts[0].series[k].values, bandsWithOne(band)) << mark;
        // With a single student the class average is the mark itself.
        EXPECT_EQ(charts[1].series[0].values[k], mark);
    }

    TempFolder other;
    // Totals of two subjects: 190 and 130 in 甲班, 176 in 乙班.
    const QStringList books = classBooks(other, {{u"甲班"_s, {95, 65}}, {u"乙班"_s, {88}}});
    const HeadlessResult cls = report(QStringList{u"--class"_s, u"--rank"_s} + books);
    const QList<ChartPlan> classCharts = reportCharts(cls.report, cls.text);
    // Class totals give the band chart alone, without a chart of rates.
    ASSERT_EQ(classCharts.size(), 1);
    EXPECT_EQ(classCharts[0].categories.size(), 15);
    EXPECT_EQ(classCharts[0].categories[13], u"150----199"_s);
    ASSERT_EQ(classCharts[0].series.size(), 2);
    EXPECT_EQ(classCharts[0].series[0].name, u"甲班"_s);
    // Band 13 is 150 to 199 and band 14 lies below it, so 190 and 130 put one student into each;
    // 乙班's 176 falls into band 13.
    EXPECT_EQ(classCharts[0].series[0].values, (QList<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(classCharts[0].series[1].values, bandsWithOne(13, 15));

    // A table without content gives no chart at all, not an empty one.
    ReportTable empty;
    EXPECT_TRUE(reportCharts(empty, QString()).isEmpty());
}

TEST(ReportCharts, ComparisonBarsPerClassAndProgressScatter) {
    TempFolder dir;
    const QStringList now = classBooks(dir, {{u"一班"_s, {90, 70}}, {u"二班"_s, {60}}});
    TempFolder earlierDir;
    const QStringList before = classBooks(earlierDir, {{u"一班"_s, {80, 75}}, {u"二班"_s, {65}}});
    AnalysisOutput out;
    QString error;
    ASSERT_TRUE(runAnalyses({{AnalysisKind::Compare, AnalysisKind::Progress}, now, before, {}}, &out, &error))
        << error.toStdString();
    QList<ChartPlan> charts;
    // Charts follow the order of the tables: the comparison gives two, averages and pass rates,
    // and the progress table gives the scatter chart.
    for (const AnalysisTable& t : out.tables) charts << analysisCharts(t);
    ASSERT_EQ(charts.size(), 3);
    EXPECT_EQ(charts[0].categories, (QStringList{u"一班"_s, u"二班"_s}));
    ASSERT_EQ(charts[0].series.size(), 2);
    EXPECT_EQ(charts[0].series[0].name, u"语文"_s);
    // 语文 averages (90 + 70) / 2 = 80 and 60, taken from the current books and not from the earlier
    // ones.
    EXPECT_EQ(charts[0].series[0].values, (QList<double>{80, 60}));
    EXPECT_EQ(charts[1].series[1].values, (QList<double>{100, 100}));  // 及格率 of 数学
    const ChartPlan& scatter = charts[2];
    EXPECT_EQ(scatter.kind, ChartPlan::Kind::Scatter);
    const AnalysisTable& progress = out.tables[1];
    ASSERT_EQ(scatter.points.size(), progress.rows.size());
    for (int i = 0; i < progress.rows.size(); ++i) {
        // Each row of the progress table is one point. The axes take the columns in reverse: x
        // from column 10 and y from column 9.
        EXPECT_DOUBLE_EQ(scatter.points[i].x(), progress.rows[i][10].toDouble());
        EXPECT_DOUBLE_EQ(scatter.points[i].y(), progress.rows[i][9].toDouble());
    }
}

TEST(PagedText, WideReportSplitsBetweenCellsWithLabelsRepeated) {
    TempFolder dir;
    QList<QPair<QString, QList<int>>> classes;
    for (int k = 0; k < 21; ++k) classes.append({u"高一（%1）班"_s.arg(k + 1), {40 + 3 * k}});
    const HeadlessResult wide = report(QStringList{u"--column"_s, u"语文"_s} + classBooks(dir, classes));
    // Page width in display columns, where a Chinese character takes two.
    constexpr int kPage = 172;
    const QList<QStringList> parts = textParts(wide.text, kPage);
    ASSERT_EQ(parts.size(), 2);
    // The parts are lists of lines without line ends, so the report's CRLF is evened out before
    // splitting.
    const QStringList original = QString(wide.text).replace(u"\r\n"_s, u"\n"_s).split(u'\n');
    for (const QStringList& part : parts) {
        // The title has to be repeated on the second part too.
        EXPECT_TRUE(part[1].contains(u"学生成绩统计分析表"_s));
        for (const QString& line : part) EXPECT_LE(displayWidth(line), kPage) << line.toStdString();
    }
    // Label and the first part's cells, then the second part's cells, give back each line.
    auto after = [](const QString& line, int columns) {
        // Drops characters from the left until the given number of display columns is used up.
        // Counting characters would go wrong, as a Chinese one fills two columns; with 0 the line
        // comes back whole.
        int x = 0, n = 0;
        while (n < line.size() && x < columns) x += displayWidth(QString(line[n++]));
        return line.mid(n);
    };
    for (int i = 3; i < parts[0].size(); ++i) {
        // The label column is as wide as the label plus 5. Past the last label, value() gives an
        // empty string and the width is 5.
        const int label = displayWidth(singleRowLabels().value(i - 3)) + 5;
        const QString first = parts[0][i];
        // The first part holds the label and 12 cells. Its lines may end early, so they are padded
        // to that full width before the second part's cells are attached; max keeps the count from
        // going negative.
        QString joined = first + QString(std::max(0, label + 12 * kReportCellWidth - displayWidth(first)), u' ') +
                         after(parts[1][i], label);
        while (joined.endsWith(u' ')) joined.chop(1);
        EXPECT_EQ(joined, original[i]) << i;
        EXPECT_EQ(after(parts[1][i], 0).left(8), first.left(8));  // the row label again
    }
    // A report that fits is one part, unchanged.
    const HeadlessResult narrow = report(QStringList{u"--column"_s, u"语文"_s} + QStringList{classBooks(dir, {{u"单班"_s, {70}}})});
    const QList<QStringList> one = textParts(narrow.text, kPage);
    ASSERT_EQ(one.size(), 1);
    // textParts leaves out blank lines at the end of a report, so they are removed here as well.
    QStringList lines = QString(narrow.text).replace(u"\r\n"_s, u"\n"_s).split(u'\n');
    while (lines.last().isEmpty()) lines.removeLast();
    EXPECT_EQ(one[0], lines);
}

TEST(PagedText, CutLineKeepsChineseCharactersWhole) {
    // With width 3, 中 does not fit after ab, which already fills two columns, and 文 does not fit
    // after 中. 文 and c together fill exactly 3, which leaves d.
    EXPECT_EQ(cutLine(u"ab中文cd"_s, 0, 3), (QStringList{u"ab"_s, u"中"_s, u"文c"_s, u"d"_s}));
    // An empty line stays one empty line and does not vanish from the text.
    EXPECT_EQ(cutLine(QString(), 0, 10), QStringList{QString()});
    // 400 characters are 800 columns, which makes 8 lines of 50 characters.
    const QList<QStringList> prose = textParts(QString(400, u'字'), 100);
    ASSERT_EQ(prose.size(), 1);
    EXPECT_EQ(prose[0].size(), 8);
}

// A book of three students in two classes, with rs bound to it and book loaded from the same
// database.
struct SlipBook : ::testing::Test {
    TempFolder dir;
    QString path;
    RecordSet rs;
    ExamBook book;

    void SetUp() override {
        path = makeSubjectsBook(dir.path(u"期中.vmb"_s), kSubjects,
                                {student(u"001"_s, u"一班"_s, u"欧阳修远名字很长"_s, 90, 80),
                                 student(u"002"_s, u"一班"_s, u"李二"_s, 70, -1),
                                 student(u"003"_s, u"二班"_s, u"王三"_s, 60, 100)});
        QString error;
        ASSERT_TRUE(rs.bind(path, &error)) << error.toStdString();
        load();
    }
    // Fills book from the database as it stands now; settings saved later do not reach it without
    // another load.
    void load() { ASSERT_TRUE(ExamBook::load(*rs.db(), &book, nullptr)); }
    // Saves the settings and loads book again, since buildSlips takes them from book and would
    // otherwise still see the old ones.
    void settings(bool hideRanks, GradeMode mode = GradeMode::ByShare) {
        ExamSettings s;
        s.name = u"期中考试"_s;
        s.hideRanks = hideRanks;
        s.gradeMode = mode;
        QString error;
        ASSERT_TRUE(saveExamSettings(*rs.db(), s, &error)) << error.toStdString();
        load();
    }
};

TEST_F(SlipBook, EachSlipHoldsOnlyItsStudentAndRankOnlyWhenTickedAndAllowed) {
    SlipSet set = buildSlips(rs, book, path, {});
    // Without saved settings the exam is named after the file; once settings exist, their name is
    // used, as checked further down.
    EXPECT_EQ(set.exam, u"期中"_s);
    EXPECT_EQ(set.header(), (QStringList{u"学号"_s, u"姓名"_s, u"班级"_s, u"语文"_s, u"数学"_s, u"总分"_s}));
    ASSERT_EQ(set.slips.size(), 3);
    // 总分 not yet computed: what was sat is added; -1 is the classic 缺考.
    EXPECT_EQ(set.row(set.slips[0]), (QStringList{u"001"_s, u"欧阳修远名字很长"_s, u"一班"_s, u"90"_s, u"80"_s, u"170"_s}));
    EXPECT_EQ(set.row(set.slips[1]), (QStringList{u"002"_s, u"李二"_s, u"一班"_s, u"70"_s, u"缺考"_s, u"70"_s}));

    SlipOptions ranked;
    ranked.rank = true;
    ranked.classAverage = true;
    ranked.letters = true;
    set = buildSlips(rs, book, path, ranked);
    EXPECT_EQ(set.header().last(), u"名次"_s);
    // Ranks run over the whole book, not within a class: 170 is first, and 160, alone in 二班, is
    // second.
    EXPECT_EQ(set.slips[0].rank, u"1"_s);
    EXPECT_EQ(set.slips[2].rank, u"2"_s);
    // 语文 is (90 + 70) / 2 = 80. In 数学 the absent student is left out of the sum and of the count,
    // so it is 80 / 1.
    EXPECT_EQ(set.slips[0].averages, (QStringList{u"80.0"_s, u"80.0"_s}));  // 缺考 is not a 0
    EXPECT_EQ(set.slips[2].averages, (QStringList{u"60.0"_s, u"100.0"_s}));
    EXPECT_EQ(set.slips[0].letters, (QStringList{u"A"_s, u"B"_s}));
    EXPECT_TRUE(set.note.isEmpty());

    // Hidden ranks in the exam settings win over the ticked option: ranked still asks for them,
    // and the note says why they are missing.
    settings(true);
    set = buildSlips(rs, book, path, ranked);
    EXPECT_EQ(set.exam, u"期中考试"_s);
    EXPECT_FALSE(set.header().contains(u"名次"_s));
    EXPECT_TRUE(set.slips[0].rank.isEmpty());
    EXPECT_TRUE(set.note.contains(u"不公布排名"_s));

    settings(false, GradeMode::None);
    // Row numbers count from 0, so 2 picks the third student.
    ranked.rows = {2};
    set = buildSlips(rs, book, path, ranked);
    ASSERT_EQ(set.slips.size(), 1);
    EXPECT_EQ(set.slips[0].name, u"王三"_s);
    EXPECT_FALSE(set.showLetters);
    EXPECT_TRUE(set.note.contains(u"等级"_s));
}

TEST_F(SlipBook, SpreadsheetHasAHeaderRowAboveEveryStudent) {
    SlipOptions o;
    o.classAverage = true;
    const SlipSet set = buildSlips(rs, book, path, o);
    const QString out = dir.path(u"成绩条.xlsx"_s);
    QString error;
    // The sheet is written and then read back with the import code, so the checks see what a
    // reader of the file would get.
    ASSERT_TRUE(writeSlipsXlsx(out, set, &error)) << error.toStdString();
    import::Workbook workbook;
    ASSERT_TRUE(import::readWorkbook(out, &workbook, &error)) << error.toStdString();
    const QList<QStringList>& rows = workbook.sheets.first().rows;
    ASSERT_GE(rows.size(), 12);
    // Four rows per student, beginning at row 1: header, student, class average and one more. The
    // last average is in row 3 + 4 * 2 = 11, hence the need for at least 12 rows.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[1 + 4 * k].mid(0, 6), set.header()) << k;
        EXPECT_EQ(rows[2 + 4 * k].value(1), set.slips[k].name);
        EXPECT_EQ(rows[3 + 4 * k].value(0), u"班级平均分"_s);
    }
    EXPECT_EQ(rows[2].value(0), u"001"_s);  // the number stays text, its 0s kept
}

// Both failures name the file, so that the one at fault can be found among several books.
TEST(Slips, EmptyBookAndUnreadableBookAreRefusedByName) {
    TempFolder dir;
    const QString empty = makeSubjectsBook(dir.path(u"空.vmb"_s), kSubjects, {});
    SlipSet set;
    QString error;
    EXPECT_FALSE(slipsForBook(empty, {}, &set, &error));
    EXPECT_TRUE(error.contains(u"空.vmb"_s) && error.contains(u"没有学生"_s)) << error.toStdString();
    QFile junk(dir.path(u"坏.vmb"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a book");
    junk.close();
    EXPECT_FALSE(slipsForBook(junk.fileName(), {}, &set, &error));
    EXPECT_TRUE(error.contains(u"坏.vmb"_s)) << error.toStdString();
}

TEST(WriteTarget, ReadOnlyFolderIsNamedAndAnOldFileSurvivesAFailure) {
    TempFolder dir;
    const QString folder = dir.path(u"只读"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Readable and searchable but not writable, so no file can be created in it. The permissions
    // are given back before the check, which lets the temporary folder be removed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    WriteTarget target(folder + u"/成绩条.pdf"_s);
    QString error;
    EXPECT_FALSE(target.reserve(&error));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(folder))) << error.toStdString();

    const QString old = dir.path(u"old.pdf"_s);
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    // Reserving a path that already holds a file succeeds. The commit then fails for want of
    // content, and the old file must still be there with its bytes unchanged.
    WriteTarget nothing(old);
    ASSERT_TRUE(nothing.reserve(&error));
    EXPECT_FALSE(nothing.commit(&error));  // nothing was written
    QFile again(old);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("old"));
}

TEST(StudentHistory, FindsTheStudentInEachExamAndLeavesGapsForMissedOnes) {
    TempFolder dir;
    const QString first = makeSubjectsBook(dir.path(u"第一次.vmb"_s), kSubjects,
                                           {student(u"1"_s, u"一班"_s, u"甲"_s, 80, 60), student(u"2"_s, u"一班"_s, u"乙"_s, 60, 60)});
    const QString second = makeSubjectsBook(dir.path(u"第二次.vmb"_s), kSubjects, {student(u"2"_s, u"一班"_s, u"乙"_s, 70, 70)});
    // 甲 has no number in this book, so the search by number 1 finds nothing and class and name
    // must decide.
    const QString third = makeSubjectsBook(dir.path(u"第三次.vmb"_s), kSubjects,
                                           {student(u""_s, u"一班"_s, u"甲"_s, 90, 90), student(u"2"_s, u"一班"_s, u"乙"_s, 50, 50)});
    QList<HistoryPoint> points;
    QString error;
    ASSERT_TRUE(studentHistory({u"1"_s, u"一班"_s, u"甲"_s}, {{first}, {second}, {third}}, &points, &error));
    // A missed exam still gets its point, which keeps the points in step with the exams.
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0].exam, u"第一次"_s);
    EXPECT_EQ(points[0].total, 140);
    EXPECT_FALSE(points[1].total.has_value());  // not in that exam
    EXPECT_EQ(points[2].total, 180);            // found by class and name
    ASSERT_TRUE(points[2].t.has_value());
    // The marks 90 and 50 have mean 70 and a deviation of 20, so 90 lies one deviation up and T is
    // 50 + 10 = 60; the two subjects add up to 120.
    EXPECT_DOUBLE_EQ(*points[2].t, 120);         // T 60 in each subject of two students
    const ChartPlan chart = historyChart(u"甲"_s, points);
    EXPECT_EQ(chart.categories, (QStringList{u"第一次"_s, u"第二次"_s, u"第三次"_s}));
    // The gap is a NaN in its place, not a missing value, so later exams stay under their own
    // names.
    EXPECT_TRUE(std::isnan(chart.series[0].values[1]));
    // An exam book that cannot be opened is an error for the whole call, unlike an exam in which
    // the student is absent.
    EXPECT_FALSE(studentHistory({u"1"_s, u"一班"_s, u"甲"_s}, {{dir.path(u"无.vmb"_s)}}, &points, &error));
    EXPECT_TRUE(error.contains(u"无.vmb"_s)) << error.toStdString();
}
