/*
 * Checks the statistics of a paper question by question, from scoring single answers up to the
 * printed report. Most tests fill an ItemData with questions, classes and students, pass it to
 * analyseItems and compare the result with figures worked outside the code. The report test takes
 * the longer way: it saves the same reference paper into two books and expects the pooled report
 * to give the same figures. Figures that may not exist are optionals, some with a reason beside
 * them.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "TestBooks.h"
#include "gradebook/Sqlite.h"
#include "items/ItemReport.h"
#include "reports/HeadlessReport.h"

using namespace velmora;
using namespace velmora::items;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// 12 students x 5 questions with full marks 1, 1, 4, 6, 2, as worked with R's
// psych::alpha (α 0.8351964; corrected r of q1 0.902712, q2 0.479500). Totals in
// order 14 10 5 14 2 10 8 3 13 2 13 3: the 27 % groups (g = 3) both end among
// equal totals, so each takes a fourth student.
const int kReference[12][5] = {{1, 1, 4, 6, 2}, {1, 0, 3, 5, 1}, {0, 1, 2, 2, 0}, {1, 1, 4, 6, 2},
                               {0, 0, 1, 1, 0}, {1, 1, 3, 4, 1}, {1, 0, 2, 3, 2}, {0, 1, 0, 2, 0},
                               {1, 1, 4, 5, 2}, {0, 0, 1, 0, 1}, {1, 1, 3, 6, 2}, {0, 0, 2, 1, 0}};
// They add up to 14, so the paper's difficulty is its mean over 14, and each of the ten bands of
// the distribution is 1.4 marks wide: a total of 10 falls in band 7 (10 / 1.4 = 7.1), while 13 and
// 14 share the last one.
const double kFull[5] = {1, 1, 4, 6, 2};

QList<Question> referenceQuestions() {
    QList<Question> qs;
    for (int q = 0; q < 5; ++q) qs << Question::scored(QString::number(q + 1), kFull[q]);
    return qs;
}

// Every score given here is present; a student with a missing score has to be built by hand, with
// an empty optional in its place.
StudentItems row(std::initializer_list<double> scores, QStringList responses = {}) {
    StudentItems s;
    for (double v : scores) s.scores.push_back(v);
    s.responses = responses;
    return s;
}

// Students alternate between the classes, even rows in 一班 and odd rows in 二班. add returns whether
// the student was taken, and these rows are complete, so each must be.
ItemData referenceData() {
    ItemData data;
    data.questions = referenceQuestions();
    data.classes = {u"一班"_s, u"二班"_s};
    for (int s = 0; s < 12; ++s) {
        StudentItems items;
        for (int q = 0; q < 5; ++q) items.scores.push_back(kReference[s][q]);
        EXPECT_TRUE(data.add(items, s % 2));
    }
    return data;
}

TEST(ItemAnalysis, ReferencePaper) {
    const ItemAnalysis a = analyseItems(referenceData());
    ASSERT_TRUE(a.paper.alpha.value);
    EXPECT_NEAR(*a.paper.alpha.value, 0.8351964, 1e-7);
    EXPECT_NEAR(*a.items[0].correlation.value, 0.902712, 1e-6);
    EXPECT_NEAR(*a.items[1].correlation.value, 0.479500, 1e-6);
    // 0.27 × 12 = 3.24 gives groups of 3; the third and fourth totals are equal at both ends (13
    // and 13, 3 and 3), which makes 4.
    EXPECT_EQ(a.paper.topSize, 4);
    EXPECT_EQ(a.paper.bottomSize, 4);
    // Top: totals 14 14 13 13; bottom: 2 2 3 3 (worked by hand).
    const double d[5] = {1.0, 0.75, 2.75 / 4, 4.75 / 6, 0.875};
    // Discrimination is the difference of the two group means over the full marks. For the third
    // question the top four have 4, 4, 4, 3 (mean 3.75) and the bottom four 1, 0, 1, 2 (mean 1),
    // so 2.75 / 4.
    for (int q = 0; q < 5; ++q) EXPECT_NEAR(*a.items[q].discrimination.value, d[q], 1e-12) << q;
    EXPECT_NEAR(a.items[0].mean, 7.0 / 12, 1e-12);
    // Difficulty is the mean over the full marks, so it equals the mean on a question worth 1.
    EXPECT_NEAR(a.items[0].difficulty, 7.0 / 12, 1e-12);
    EXPECT_NEAR(a.items[3].fullRate, 3.0 / 12, 1e-12);   // three 6s on q4
    EXPECT_NEAR(a.items[3].zeroRate, 1.0 / 12, 1e-12);
    // α of the paper without q1: four questions left (scipy-free arithmetic, checked by hand).
    EXPECT_NEAR(*a.items[0].alphaWithout.value, 0.8095983, 1e-7);
    EXPECT_NEAR(a.paper.mean, 97.0 / 12, 1e-12);
    EXPECT_NEAR(a.paper.sd, 4.870287, 1e-6);
    // The standard error of measurement is sd × √(1 − α), about 1.98 marks here. The tolerance is
    // wider because both inputs are already rounded.
    EXPECT_NEAR(*a.paper.sem.value, 4.870287 * std::sqrt(1 - 0.8351964), 1e-5);
    EXPECT_NEAR(a.paper.difficulty, 97.0 / 12 / 14, 1e-12);
    // 14 marks in tenths: 2 2 3 3 | 5 | 8 | 10 10 | 13 13 14 14.
    EXPECT_EQ(a.paper.distribution, (QList<int>{0, 2, 2, 1, 0, 1, 0, 2, 0, 4}));
}

// Group size is 27 % of the students, rounded half up, and then widened by everyone level with the
// last one taken. In the last case g is 3: the top takes the fourth 9 as well, and the bottom
// takes 0 and all four 1s, so the groups may differ in size.
TEST(ItemAnalysis, GroupsRoundHalfUpAndTakeTies) {
    struct Case {
        std::vector<double> totals;
        size_t top, bottom;
    } cases[] = {
        {{}, 0, 0},
        {{5}, 0, 0},                                  // g = 0.27 -> 0
        {{5, 4}, 1, 1},                               // 0.54 -> 1
        {std::vector<double>(50, 0), 50, 50},         // all tied: everyone in both
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 3, 3},       // 2.7 -> 3
        {{9, 9, 9, 9, 5, 1, 1, 1, 1, 0}, 4, 5},       // ties at both edges
    };
    for (const Case& c : cases) {
        std::vector<int> top, bottom;
        extremeGroups(c.totals, &top, &bottom);
        EXPECT_EQ(top.size(), c.top) << c.totals.size();
        EXPECT_EQ(bottom.size(), c.bottom) << c.totals.size();
    }
    // All totals differ, so no tie can hide a wrong rounding.
    std::vector<double> fifty(50);
    for (int i = 0; i < 50; ++i) fifty[i] = i;  // 13.5 rounds up to 14
    std::vector<int> top, bottom;
    extremeGroups(fifty, &top, &bottom);
    EXPECT_EQ(top.size(), 14u);
    EXPECT_EQ(bottom.size(), 14u);
    // Each total equals its position in the list: the top group starts with the strongest student
    // and the bottom group ends with the weakest.
    EXPECT_EQ(top.front(), 49);
    EXPECT_EQ(bottom.back(), 0);
}

TEST(ItemAnalysis, FiguresThatCannotExistSayWhy) {
    ItemData one;
    one.questions = referenceQuestions();
    one.classes = {u"一班"_s};
    one.add(row({1, 1, 4, 6, 2}), 0);
    const ItemAnalysis a = analyseItems(one);
    EXPECT_FALSE(a.paper.alpha.value);
    EXPECT_EQ(a.paper.alpha.why, u"学生少于 2 人"_s);
    // 0.27 of one student rounds to 0, so there are no groups to compare.
    EXPECT_FALSE(a.items[0].discrimination.value);

    // Three students are enough, so the number of questions alone stands in the way of α.
    ItemData single;
    single.questions = {Question::scored(u"1"_s, 10)};
    single.classes = {u"一班"_s};
    for (double v : {3.0, 7.0, 10.0}) single.add(row({v}), 0);
    const ItemAnalysis b = analyseItems(single);
    EXPECT_EQ(b.paper.alpha.why, u"题目少于 2 道"_s);
    EXPECT_NEAR(*b.items[0].discrimination.value, 0.7, 1e-12);  // g = 1: 10 against 3

    // The copy leaves single as it was. resize adds one score that is empty, and add refuses a
    // student with a score missing.
    ItemData incomplete = single;
    StudentItems missing;
    missing.scores.resize(1);
    EXPECT_FALSE(incomplete.add(missing, 0));
}

TEST(ItemAnalysis, ChoicesScoredAgainstTheKey) {
    const Question multiple = Question::choice(u"12"_s, 6, u"AC"_s);
    const Question single = Question::choice(u"1"_s, 5, u"B"_s);
    struct Case {
        const Question* q;
        QString typed;
        double score;
    } cases[] = {
        {&multiple, u"AC"_s, 6}, {&multiple, u"ca"_s, 6},  {&multiple, u"A"_s, 3}, {&multiple, u"C"_s, 3},
        {&multiple, u"ABC"_s, 0}, {&multiple, u"B"_s, 0},  {&multiple, u""_s, 0},  {&single, u"B"_s, 5},
        {&single, u"ｂ"_s, 5},   {&single, u"AB"_s, 0},   {&single, u"C"_s, 0},
    };
    // Typed text goes through readChoice before it is scored, which is where case, full-width
    // letters and order are evened out. An empty text is a valid blank answer that scores 0, and
    // differs from the empty optional that stands for unreadable input.
    for (const Case& c : cases) {
        const auto letters = readChoice(c.typed);
        ASSERT_TRUE(letters) << c.typed.toStdString();
        EXPECT_EQ(scoreChoice(*c.q, *letters), c.score) << c.typed.toStdString();
    }
    // With a share of 0, a correct but incomplete answer earns nothing; with the default it earned
    // half.
    Question stricter = multiple;
    stricter.partial = 0;
    EXPECT_EQ(scoreChoice(stricter, u"A"_s), 0);
    // E lies outside A-D and a digit is no letter, so neither can be read as an answer.
    EXPECT_FALSE(readChoice(u"E"_s));
    EXPECT_FALSE(readChoice(u"A1"_s));
    // Separators are dropped, letters go to upper case and are put in order.
    EXPECT_EQ(*readChoice(u"D, b"_s), u"BD"_s);
}

TEST(ItemAnalysis, OptionCountsAgainstTheKey) {
    // Question 1 (key B): the strong students split between B and C, the weak pick A.
    ItemData data;
    data.questions = {Question::choice(u"1"_s, 3, u"B"_s), Question::scored(u"2"_s, 10)};
    data.classes = {u"一班"_s};
    const std::pair<const char*, double> answers[] = {{"C", 10}, {"C", 9}, {"B", 9}, {"B", 6}, {"", 5},
                                                      {"AB", 4}, {"A", 2}, {"A", 1}, {"D", 0}, {"A", 0}};
    for (const auto& [letters, rest] : answers) {
        const QString typed = QString::fromLatin1(letters);
        // The second question is not a choice, so its response is a null string.
        data.add(row({scoreChoice(data.questions[0], typed), rest}, {typed, QString()}), 0);
    }
    const ItemAnalysis a = analyseItems(data);
    // Only choice questions get option counts, so the second question adds no entry.
    ASSERT_EQ(a.options.size(), 1);
    // The first four columns are A to D, the last two the blank and the answers with several
    // letters. AB is counted in the latter only: A stays at 3 although four answers contain it.
    const OptionCounts& o = a.options[0];
    // Totals 10 9 12 9 5 4 2 1 0 0: top (g = 3) 12, 10, 9, 9 (tie); bottom 1, 0, 0.
    EXPECT_EQ(std::vector<int>(o.all, o.all + kOptionColumns), (std::vector<int>{3, 2, 2, 1, 1, 1}));
    // The totals 12, 10, 9, 9 belong to B, C, C and B.
    EXPECT_EQ(std::vector<int>(o.top, o.top + kOptionColumns), (std::vector<int>{0, 2, 2, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(o.bottom, o.bottom + kOptionColumns), (std::vector<int>{2, 0, 0, 1, 0, 0}));
    // Two against two is not more, so a tie raises no flag.
    EXPECT_FALSE(a.items[0].flags.contains(u"高分组选C多于答案"_s));

    // One more strong student picks C: now C beats the key in the top group.
    data.add(row({0, 10}, {u"C"_s, QString()}), 0);
    // Eleven students still give g = 3 (2.97), but the top totals are now 12, 10, 10. The two 9s
    // drop out, which leaves C with 2 and B with 1.
    const ItemAnalysis b = analyseItems(data);
    EXPECT_TRUE(b.items[0].flags.contains(u"高分组选C多于答案"_s)) << b.items[0].flags.join(u" "_s).toStdString();
}

TEST(ItemAnalysis, KnowledgePointRatesPerClass) {
    ItemData data;
    data.questions = {Question::scored(u"1"_s, 4), Question::scored(u"2"_s, 6), Question::scored(u"3"_s, 10)};
    data.questions[0].points = {u"函数"_s};
    // A question with two points counts in full under both, so the marks of the points (10 and 16)
    // add up to more than the 20 of the paper.
    data.questions[1].points = {u"函数"_s, u"数列"_s};
    data.questions[2].points = {u"数列"_s};
    data.questions[2].level = u"应用"_s;
    data.classes = {u"一班"_s, u"二班"_s};
    data.add(row({4, 6, 10}), 0);
    data.add(row({2, 0, 5}), 0);
    data.add(row({0, 3, 0}), 1);
    const ItemAnalysis a = analyseItems(data);
    ASSERT_EQ(a.points.size(), 2);
    // 函数 (10 marks): 一班 (4+6+2+0)/20, 二班 3/10, year 15/30.
    EXPECT_EQ(a.points[0].point, u"函数"_s);
    EXPECT_EQ(a.points[0].fullMarks, 10);
    EXPECT_NEAR(*a.points[0].classRates[0], 0.6, 1e-12);
    EXPECT_NEAR(*a.points[0].classRates[1], 0.3, 1e-12);
    // The year's rate pools the marks, 15 of 30, and is not the mean of the class rates, which
    // would be 0.45.
    EXPECT_NEAR(a.points[0].yearRate, 0.5, 1e-12);
    // 数列 (16 marks): 一班 (6+10+0+5)/32, 二班 3/16, year 24/48.
    EXPECT_NEAR(*a.points[1].classRates[0], 21.0 / 32, 1e-12);
    EXPECT_NEAR(*a.points[1].classRates[1], 3.0 / 16, 1e-12);
    EXPECT_NEAR(a.points[1].yearRate, 0.5, 1e-12);
    // Only the third question has a level: 15 of its 30 possible marks were earned.
    ASSERT_EQ(a.levels.size(), 1);
    EXPECT_NEAR(a.levels[0].yearRate, 0.5, 1e-12);

    // 错题: the second student against 一班's means 3, 3, 7.5.
    const QList<LostQuestion> lost = lostQuestions(data, 1);
    ASSERT_EQ(lost.size(), 3);
    EXPECT_EQ(lost[0].question, 1);  // 3/6 behind
    EXPECT_EQ(lost[1].question, 0);  // 1/4
    EXPECT_EQ(lost[2].question, 2);  // 2.5/10
}

// The reference students are split over two books, six in each, and a thirteenth with a gap is
// added to the second. The report must pool the books, leave that student out of the figures but
// count them, and so arrive at the values of the reference paper.
TEST(ItemAnalysis, QuestionsKeptInTheBookAndReported) {
    TempFolder dir;
    const QString one = makeSubjectsBook(dir.path(u"一班.vmb"_s), {u"数学"_s}, [] {
        QList<QVariantMap> rows;
        for (int s = 0; s < 6; ++s) rows << QVariantMap{{u"学号"_s, QString::number(s + 1)}, {u"班级"_s, u"一班"_s}};
        return rows;
    }());
    const QString two = makeSubjectsBook(dir.path(u"二班.vmb"_s), {u"数学"_s}, [] {
        QList<QVariantMap> rows;
        for (int s = 6; s < 13; ++s) rows << QVariantMap{{u"学号"_s, QString::number(s + 1)}, {u"班级"_s, u"二班"_s}};
        return rows;
    }());
    QList<Question> questions = referenceQuestions();
    questions[0].points = {u"集合"_s};
    for (const QString& path : {one, two}) {
        QString error;
        auto db = Db::open(path, Db::Mode::ReadWrite, &error);
        ASSERT_TRUE(db) << error.toStdString();
        Transaction t(*db);
        // The questions are saved ahead of the scores, in the same transaction.
        ASSERT_TRUE(saveQuestions(*db, u"数学"_s, questions, &error)) << error.toStdString();
        const int first = path == one ? 0 : 6, last = path == one ? 6 : 12;
        for (int s = first; s < last; ++s) {
            StudentItems items;
            for (int q = 0; q < 5; ++q) items.scores.push_back(kReference[s][q]);
            // The key counts students within their own book, so reference row 6 is saved as
            // student 1 of the second book.
            ASSERT_TRUE(saveStudentItems(*db, u"数学"_s, questions, s - first + 1, items, &error));
        }
        if (path == two) {  // the thirteenth student has only some scores
            StudentItems part;
            part.scores = {1, 1, std::nullopt, 1, 1};
            ASSERT_TRUE(saveStudentItems(*db, u"数学"_s, questions, 7, part, &error));
        }
        ASSERT_TRUE(t.commit(&error)) << error.toStdString();
    }
    ItemReport report;
    QString error;
    ASSERT_TRUE(makeItemReport(u"数学"_s, {one, two}, &report, &error)) << error.toStdString();
    // Twelve students enter the figures; the thirteenth shows only in the incomplete count.
    EXPECT_EQ(report.group.data.students, 12);
    EXPECT_EQ(report.group.incomplete, 1);
    EXPECT_TRUE(report.text.contains(u"\r\n信度（α）：0.835\r\n"_s)) << report.text.toStdString();
    EXPECT_TRUE(report.text.contains(u"另有 1 人小题分不全"_s));
    const QStringList csv = QString::fromUtf8(tableCsv(report.tables.first())).split(u"\r\n"_s);
    EXPECT_EQ(csv[0], u"题号,满分,平均分,难度,区分度,相关系数,删除后信度"_s);
    EXPECT_EQ(csv[1], u"1,1.00,0.58,0.58,1.00,0.90,0.810"_s);
    // Without the second question α would be 0.855, above the 0.835 of the whole paper, as its
    // correlation of 0.48 is weak.
    EXPECT_EQ(csv[2], u"2,1.00,0.58,0.58,0.75,0.48,0.855"_s);

    // velmora-report --items 数学 --csv FILE BOOK...: the same text and the CSV file.
    HeadlessOptions options;
    const QString csvPath = dir.path(u"items.csv"_s);
    ASSERT_TRUE(parseHeadlessArguments({u"--items"_s, u"数学"_s, u"--csv"_s, csvPath, one, two}, &options, &error))
        << error.toStdString();
    const HeadlessResult result = runHeadlessReport(options);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.text, report.text);
    QFile csvFile(csvPath);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(csvFile.readAll()).split(u"\r\n"_s).mid(0, 3), csv.mid(0, 3));
    EXPECT_FALSE(parseHeadlessArguments({u"--items"_s, u"数学"_s, u"--compare"_s, one}, &options, &error));

    // Another paper in one of the books is refused, naming that book.
    {
        // The block closes this handle before the report opens the book again.
        auto db = Db::open(two, Db::Mode::ReadWrite, &error);
        // The fifth question is now worth 3 here and still 2 in the first book, so the two no
        // longer hold the same paper.
        questions[4].fullMarks = 3;
        ASSERT_TRUE(saveQuestions(*db, u"数学"_s, questions, &error));
    }
    EXPECT_FALSE(makeItemReport(u"数学"_s, {one, two}, &report, &error));
    EXPECT_TRUE(error.startsWith(two)) << error.toStdString();
    EXPECT_FALSE(makeItemReport(u"语文"_s, {one}, &report, &error));
    EXPECT_TRUE(error.contains(u"没有“语文”的小题分"_s)) << error.toStdString();
}

// Each case breaks one rule, and the whole message is compared. The last sets the kind by hand
// after construction, so that a two-letter key meets a single-choice question.
TEST(ItemAnalysis, PaperChecks) {
    struct Case {
        QList<Question> questions;
        const char16_t* error;
    } cases[] = {
        {{Question::scored(u"1"_s, 5), Question::scored(u"1"_s, 5)}, u"第 1 题的题号重复"},
        {{Question::scored(u"1"_s, 0)}, u"第 1 题的满分须大于 0"},
        {{Question::choice(u"1"_s, 3, u"E"_s)}, u"第 1 题的答案“E”不是 A-D 中的字母"},
        {{[] {
              Question q = Question::choice(u"1"_s, 3, u"AB"_s);
              q.kind = QuestionKind::Single;
              return q;
          }()},
         u"第 1 题是单选题，答案只能是一个字母"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(checkQuestions(c.questions, &error));
        EXPECT_EQ(error, QString::fromUtf16(c.error));
    }
}

}  // namespace
