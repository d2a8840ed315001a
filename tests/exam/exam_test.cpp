/*
 * Runs exam settings, mark entry, overview figures, grade letters and reports against a real book
 * file in a temporary folder. The fixtures build the book, open it as a record set and load an
 * ExamBook from the same database; marks go in through writeMarkCell, and results are read back as
 * figures, report text or raw column contents. The ExamBook is a loaded copy, so a change made to
 * the file by other means shows only after a reload. Where a refusal must leave the book alone,
 * the digest of the whole file is compared before and after.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include "../stats/StatsFixtures.h"
#include "exam/ExamBook.h"
#include "exam/Overview.h"
#include "exam/SettingsForm.h"
#include "gradebook/ExamTables.h"
#include "gradebook/Sqlite.h"
#include "reports/HeadlessReport.h"
#include "reports/OverviewReport.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// Hashes the whole file, so equal digests mean that no byte of the book changed, not just that the
// marks look the same.
QByteArray fileDigest(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A book whose marks are typed as the teacher types them, statuses included.
struct ExamFixture : OpenedBook {
    // Loaded from the database behind rs and handed to each mark write and figure calculation, so
    // it has to match what the file holds.
    ExamBook book;

    // The order matters: the file must exist before bind() opens it, and reload() needs the open
    // database.
    ExamFixture(const QStringList& subjects, const QList<QVariantMap>& rows) {
        path = makeSubjectsBook(dir.path(u"初一.vmb"_s), subjects, rows);
        bind();
        reload();
    }
    // ASSERT_TRUE returns only from this function; after a failed load the calling test still runs
    // on, with the failure recorded.
    void reload() {
        QString error;
        ASSERT_TRUE(ExamBook::load(*rs.db(), &book, &error)) << error.toStdString();
    }
    // Reloads after saving, so the tests work with the settings as the book stored them rather
    // than with the object passed in.
    void save(const ExamSettings& s) {
        QString error;
        ASSERT_TRUE(saveExamSettings(*rs.db(), s, &error)) << error.toStdString();
        reload();
    }
    // Rows count from 0, while the refusal messages count from 1. Returns false when the text is
    // refused; the reason goes to error if one is given.
    bool type(int row, const QString& column, const QString& text, QString* error = nullptr) {
        return writeMarkCell(rs, book, row, rs.fieldIndex(column), text, error);
    }
    // Fills the column from the first row down and stops at the first refused text, leaving the
    // later rows untouched.
    void typeAll(const QString& column, const QStringList& texts) {
        for (int r = 0; r < texts.size(); ++r) {
            QString error;
            ASSERT_TRUE(type(r, column, texts[r], &error)) << error.toStdString();
        }
    }
    // Recalculates on each call, so it follows marks typed since the last one. The group is a
    // class name here. With no match the test fails and gets default figures.
    SubjectFigures figures(const QString& subject, const QString& group) {
        for (const SubjectFigures& f : overviewFigures(rs, book))
            if (f.subject == subject && f.group == group) return f;
        ADD_FAILURE() << "no figures";
        return {};
    }
};

// Puts all the students in one class and numbers them from 1 in list order, so a row index is the
// student number less one.
QList<QVariantMap> roll(const QStringList& names, const QString& className = u"一班"_s) {
    QList<QVariantMap> rows;
    int number = 1;
    for (const QString& n : names) {
        QVariantMap row = student(n, className);
        row.insert(u"学号"_s, QString::number(number++));
        rows << row;
    }
    return rows;
}

// 语文 120 and 道法 50: 乙 missed 语文, 丙 is exempt from 道法, 丁 was caught cheating in 语文.
struct TwoSubjects : ExamFixture {
    TwoSubjects() : ExamFixture({u"语文"_s, u"道法"_s}, roll({u"甲"_s, u"乙"_s, u"丙"_s, u"丁"_s, u"戊"_s})) {
        ExamSettings s;
        s.fullMarks = {{u"语文"_s, 120}, {u"道法"_s, 50}};
        // Saved before any typing, so that the marks below are checked against 120 and 50.
        save(s);
        typeAll(u"语文"_s, {u"110"_s, u"缺考"_s, u"90"_s, u"z"_s, u"60"_s});
        typeAll(u"道法"_s, {u"45"_s, u"40"_s, u"M"_s, u"20"_s, u"30"_s});
    }
};

TEST(ExamStatus, WordsAndCodesAreReadAlike) {
    // Codes match in either case and with spaces around them, but only whole: half a word, a
    // doubled code or an empty text is no status.
    const std::pair<const char16_t*, std::optional<MarkStatus>> cases[] = {
        {u"缺考", MarkStatus::Absent}, {u"q", MarkStatus::Absent},   {u" Q ", MarkStatus::Absent},
        {u"免考", MarkStatus::Exempt}, {u"M", MarkStatus::Exempt},   {u"缓考", MarkStatus::Deferred},
        {u"h", MarkStatus::Deferred},  {u"作弊", MarkStatus::Voided}, {u"Z", MarkStatus::Voided},
        {u"缺", std::nullopt},         {u"QQ", std::nullopt},         {u"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(statusFromText(QString::fromUtf16(text)), expected) << QString::fromUtf16(text).toStdString();
}

TEST(ExamStatus, ClassicReadersSeeAnEmptyCellAndTheBookKeepsTheWord) {
    TwoSubjects t;
    // Five rows joined by bars: the empty places are 乙 (absent) and 丁 (voided), whose statuses are
    // kept outside the mark column.
    EXPECT_EQ(columnText(t.path, u"语文"_s), bars(u"110||90||60"));
    EXPECT_EQ(columnText(t.path, u"道法"_s), bars(u"45|40||20|30"));
    t.reload();  // read back from the file, not from what was typed
    // Field 0 is the record's id, and 4 and 5 are the two subjects in the order given to the
    // fixture. cellText needs the id and subject to find a status, and the raw cell to see whether
    // a mark overrides it.
    EXPECT_EQ(t.book.cellText(t.rs.valueAt(1, 0).toLongLong(), u"语文"_s, t.rs.valueAt(1, 4)), u"缺考"_s);
    EXPECT_EQ(t.book.cellText(t.rs.valueAt(3, 0).toLongLong(), u"语文"_s, t.rs.valueAt(3, 4)), u"作弊"_s);
    EXPECT_EQ(t.book.cellText(t.rs.valueAt(2, 0).toLongLong(), u"道法"_s, t.rs.valueAt(2, 5)), u"免考"_s);

    // Whatever a classic program writes into the cell wins over the status.
    execSql(t.path, u"UPDATE 地址薄 SET 语文 = 70 WHERE 姓名 = '乙'"_s);
    // The SQL bypassed the record set, so both it and the ExamBook have to be read again before
    // the 70 can show.
    t.bind();
    t.reload();
    EXPECT_EQ(t.book.cellText(t.rs.valueAt(1, 0).toLongLong(), u"语文"_s, t.rs.valueAt(1, 4)), u"70"_s);

    // A mark typed over a status replaces it.
    ASSERT_TRUE(t.type(3, u"语文"_s, u"88"_s));
    t.reload();
    // Statuses are keyed by record id and subject together, so typing 88 clears the one for 丁 in
    // 语文 alone.
    EXPECT_TRUE(t.book.statuses.isEmpty() || !t.book.statuses.contains({t.rs.valueAt(3, 0).toLongLong(), u"语文"_s}));
}

TEST(ExamOverview, CountsRollSatAndAbsentOverTwoFullMarks) {
    TwoSubjects t;
    const SubjectFigures chinese = t.figures(u"语文"_s, u"一班"_s);
    // 作弊 sits with 0; 缺考 is on the roll but not sat.
    EXPECT_EQ(chinese.onRoll, 5);
    EXPECT_EQ(chinese.sat, 4);
    EXPECT_EQ(chinese.absent, 1);
    // The sitters' marks are 110, 90, 60 and 0 for the voided one: 260 / 4 = 65.
    EXPECT_DOUBLE_EQ(chinese.average(), 65.0);
    // The score rate divides by the subject's full mark. The counts checked next are cumulative:
    // 110 is excellent, good and pass at once, 90 is good and pass, 60 is under the pass line of
    // 72, and only 0 is low.
    EXPECT_NEAR(chinese.scoreRate(), 65.0 / 120, 1e-12);
    // thresholds 102 / 90 / 72 / 48 marks
    EXPECT_EQ((std::array{chinese.excellent, chinese.good, chinese.pass, chinese.low}), (std::array{1, 2, 2, 1}));
    EXPECT_EQ(chinese.highest, 110);
    EXPECT_EQ(chinese.lowest, 0);

    const SubjectFigures civics = t.figures(u"道法"_s, u"一班"_s);
    // 免考 is outside every figure; 20 is exactly the low line (40 % of 50), so not low.
    EXPECT_EQ((std::array{civics.onRoll, civics.sat, civics.absent, civics.exempt}), (std::array{4, 4, 0, 1}));
    // 45 + 40 + 20 + 30 = 135 over 4 sitters. The lines are 42.5 / 37.5 / 30 / 20, so the 30
    // passes by being exactly on its line.
    EXPECT_DOUBLE_EQ(civics.average(), 33.75);
    EXPECT_EQ((std::array{civics.excellent, civics.good, civics.pass, civics.low}), (std::array{1, 2, 3, 0}));

    // 作弊 counted as absent instead, and thresholds in marks for 道法.
    ExamSettings s = t.book.settings;
    s.voidedCountsAsSat = false;
    // In the order excellent, good, pass, low. These marks replace the shares of the full mark for
    // this subject only.
    s.fixedMarks.insert(u"道法"_s, {45, 40, 30, 25});
    t.save(s);
    const SubjectFigures strict = t.figures(u"语文"_s, u"一班"_s);
    // 丁 moves from sat to absent, the roll stays 5, and the 0 leaves the low count and the
    // average: 260 / 3.
    EXPECT_EQ((std::array{strict.onRoll, strict.sat, strict.absent, strict.low}), (std::array{5, 3, 2, 0}));
    EXPECT_NEAR(strict.average(), 260.0 / 3, 1e-12);
    const SubjectFigures fixed = t.figures(u"道法"_s, u"一班"_s);
    // 45, 40 and 30 sit exactly on their lines and count; 20 is now under the low line of 25.
    EXPECT_EQ((std::array{fixed.excellent, fixed.good, fixed.pass, fixed.low}), (std::array{1, 2, 3, 1}));
}

TEST(ExamOverview, ReportLinesAndFooter) {
    TwoSubjects t;
    const QString text = overviewReportText(t.rs, t.book);
    // The percentages after the average are 65 / 120 and then the four counts over the 4 sitters,
    // not over the roll of 5. The line is matched with its padding and line ending, so a change of
    // column width fails here.
    EXPECT_TRUE(text.contains(u"语文      一班      120   5     4     1     65.00    54.17%   25.00%   50.00%   "
                              u"50.00%   25.00%   110     0\r\n"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"道法      一班      50    4     4     0     33.75    67.50%   25.00%   50.00%   "
                              u"75.00%   0.00%    45      20\r\n"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"作弊计为实考，成绩作废记 0 分。"_s));
    EXPECT_TRUE(text.contains(u"不计入平均，不按 0 分计"_s));
    // The report must carry the rule note word for word as statusRuleNote gives it for these
    // settings.
    EXPECT_TRUE(text.contains(statusRuleNote(t.book))) << text.toStdString();
    // The student list shows the words and, for the sitters, letters by share of 120 and 50.
    EXPECT_TRUE(text.contains(u"2             乙        缺考          40      B"_s)) << text.toStdString();
}

TEST(ExamGrades, ByShareAndByRankWithTiesAtTheBoundaries) {
    // Eleven students typed in descending order of mark, so the letters read from best to worst;
    // the last two are absent and voided.
    ExamFixture t({u"数学"_s}, roll({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s, u"i"_s,
                                      u"j"_s, u"k"_s}));
    ExamSettings s;
    s.fullMarks.insert(u"数学"_s, 150);
    t.save(s);
    t.typeAll(u"数学"_s, {u"135"_s, u"134"_s, u"120"_s, u"120"_s, u"119"_s, u"105"_s, u"90"_s, u"89"_s, u"0"_s,
                          u"缺考"_s, u"作弊"_s});
    // Joins the letters in row order, with a dash where a student gets none. The voided student
    // gets a dash too, although the overview counts such a mark as sat by default.
    auto letters = [&t] {
        const QHash<qint64, QChar> byId = gradeLetters(t.rs, t.book, t.rs.fieldIndex(u"数学"_s));
        QString out;
        for (int r = 0; r < t.rs.recordCount(); ++r) out += byId.value(t.rs.valueAt(r, 0).toLongLong(), u'-');
        return out;
    };
    // 90 % of 150 is 135: on the line is A, one below is B.
    EXPECT_EQ(letters(), u"ABBBCCDEE--"_s);

    // 9 sitters, shares 20/30/30/10/10 % give 1.8, 4.5, 7.2, 8.1 places, rounded to
    // 2, 5, 7, 8: the two 120s share place 3 and both get B; 0 is last and gets E.
    s.gradeMode = GradeMode::ByRank;
    s.rankShares = {20, 30, 30, 10, 10};
    t.save(s);
    EXPECT_EQ(letters(), u"AABBBCCDE--"_s);
    // The shares add up to 2.7, 5.4, 7.2 and 8.1 places, rounded to 3, 5, 7 and 8. Both 120s hold
    // place 3, so four students get A and 119, at place 5, is the only B.
    s.rankShares = {30, 30, 20, 10, 10};  // 3 places for A: the tie at places 3-4 goes up to A
    t.save(s);
    EXPECT_EQ(letters(), u"AAAABCCDE--"_s);
}

TEST(ExamMarks, HalfPointsKeepTheRoundedMarkInTheClassicColumn) {
    ExamFixture t({u"物理"_s}, roll({u"甲"_s, u"乙"_s, u"丙"_s}));
    ExamSettings s;
    s.halfMarks = true;
    t.save(s);
    t.typeAll(u"物理"_s, {u"84.5"_s, u"85.5"_s, u"90"_s});
    // A half rounds to the even neighbour: 84.5 goes down to 84 and 85.5 up to 86.
    EXPECT_EQ(columnText(t.path, u"物理"_s), bars(u"84|86|90"));
    t.reload();
    const SubjectFigures f = t.figures(u"物理"_s, u"一班"_s);
    // The rounded marks 84, 86 and 90 also add up to 260; it is the lowest mark, 84.5, that shows
    // the exact values are used.
    EXPECT_DOUBLE_EQ(f.sum, 260.0);
    EXPECT_EQ(f.lowest, 84.5);
    EXPECT_EQ(t.book.cellText(t.rs.valueAt(0, 0).toLongLong(), u"物理"_s, t.rs.valueAt(0, 4)), u"84.5"_s);
    // A whole mark typed over a half drops the exact value.
    ASSERT_TRUE(t.type(1, u"物理"_s, u"70"_s));
    t.reload();
    // Only the 84.5 is left: the 85.5 went when 70 was typed, and the whole mark 90 never needed
    // an exact value.
    EXPECT_EQ(t.book.tenths.size(), 1);

    QString error;
    // Allowing half marks does not allow a second decimal place.
    EXPECT_FALSE(t.type(2, u"物理"_s, u"84.25"_s, &error));
    EXPECT_TRUE(error.contains(u"多于一位小数"_s)) << error.toStdString();
    s.halfMarks = false;
    t.save(s);
    EXPECT_FALSE(t.type(2, u"物理"_s, u"84.5"_s, &error));
    // Neither refused text reached the third row, which still holds 90.
    EXPECT_EQ(columnText(t.path, u"物理"_s), bars(u"84|70|90"));
}

TEST(ExamMarks, BadInputIsRefusedNamingTheCellAndNothingIsWritten) {
    TwoSubjects t;
    // Taken after the fixture has typed its marks, so it covers the refused entries alone.
    const QByteArray before = fileDigest(t.path);
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"缺席", u"第 1 行（甲）的“语文”：“缺席”既不是成绩，也不是 缺考 Q、免考 M、缓考 H、作弊 Z。"},
        {u"121", u"第 1 行（甲）的“语文”：成绩 121 超过满分 120。"},
        {u"-3", u"第 1 行（甲）的“语文”：成绩 -3 不能为负数。"},
        {u"99.5", u"第 1 行（甲）的“语文”：成绩 99.5 不是整数（要记半分，请在考试设置中允许一位小数）。"},
    };
    // Each message has to name the row counted from 1, the student, the subject and the text as
    // typed.
    for (const auto& [typed, message] : cases) {
        QString error;
        EXPECT_FALSE(t.type(0, u"语文"_s, QString::fromUtf16(typed), &error));
        EXPECT_EQ(error, QString::fromUtf16(message));
    }
    EXPECT_EQ(fileDigest(t.path), before);
    // -1 is the classic stored form of an absent mark and stays allowed; it counts as 缺考.
    ASSERT_TRUE(t.type(0, u"语文"_s, u"-1"_s));
    // 甲 now counts as absent beside 乙, which makes two.
    EXPECT_EQ(t.figures(u"语文"_s, u"一班"_s).absent, 2);
}

TEST(ExamSettingsCheck, NonsenseIsRefusedNamingTheField) {
    // Applies one change to default settings, expects a refusal and returns its message, so each
    // case below isolates a single rule.
    const auto check = [](auto change) {
        ExamSettings s;
        change(s);
        QString error;
        EXPECT_FALSE(validateSettings(s, &error));
        return error;
    };
    // The default good line is 75, so a pass line of 90 breaks the descending order.
    EXPECT_EQ(check([](ExamSettings& s) { s.shares.pass = 90; }),
              u"及格线 90% 高于良好线 75%，应当 优秀 ≥ 良好 ≥ 及格 ≥ 低分。"_s);
    EXPECT_EQ(check([](ExamSettings& s) { s.shares.excellent = 120; }), u"优秀线 120% 不在 0 到 100% 之间。"_s);
    EXPECT_EQ(check([](ExamSettings& s) { s.fullMarks.insert(u"语文"_s, 0); }),
              u"语文：满分 0 应大于 0、不超过 1000。"_s);
    // Fixed lines are measured against the subject's own full mark: 60 is refused because 道法 is
    // out of 50.
    EXPECT_EQ(check([](ExamSettings& s) {
                  s.fullMarks.insert(u"道法"_s, 50);
                  s.fixedMarks.insert(u"道法"_s, {60, 40, 30, 20});
              }),
              u"道法：优秀线 60分 不在 0 到 50分 之间。"_s);
    // The shares add up to 99 instead of 100, and the message must give that total.
    EXPECT_TRUE(check([](ExamSettings& s) { s.rankShares = {15, 35, 35, 13, 1}; }).contains(u"99"_s));

    TwoSubjects t;
    const QByteArray before = fileDigest(t.path);
    ExamSettings bad = t.book.settings;
    bad.shares.pass = 95;
    QString error;
    // Saving validates before it writes, so a refusal leaves the file identical byte for byte.
    EXPECT_FALSE(saveExamSettings(*t.rs.db(), bad, &error));
    EXPECT_EQ(fileDigest(t.path), before);
}

TEST(ExamSettingsCheck, RoundTripThroughTheBook) {
    TwoSubjects t;
    // Starts from the stored settings, so the full marks 120 and 50 take part in the round trip
    // and the fixed line of 45 is within range.
    ExamSettings s = t.book.settings;
    s.name = u"期中考试"_s;
    s.date = u"2026-11-05"_s;
    s.shares = {90, 80, 60, 30};
    s.fixedMarks.insert(u"道法"_s, {45, 40, 30, 25});
    s.voidedCountsAsSat = false;
    s.halfMarks = true;
    s.hideRanks = true;
    s.gradeMode = GradeMode::ByRank;
    s.rankShares = {10, 40, 30, 15, 5};
    t.save(s);
    EXPECT_TRUE(t.book.hasSettings);
    // The fixture reloaded the book in save(), so this compares against what was read from the
    // file.
    EXPECT_EQ(t.book.settings, s);
}

TEST(ExamClassic, ABookWithoutStatusesIsNotTouched) {
    ExamFixture t({u"语文"_s}, roll({u"甲"_s, u"乙"_s}));
    const QByteArray before = fileDigest(t.path);
    // No exam settings have been saved, so neither the full mark nor the ban on negative marks
    // applies.
    t.typeAll(u"语文"_s, {u"130"_s, u"-5"_s});  // the classic rule: the column decides
    EXPECT_EQ(columnText(t.path, u"语文"_s), bars(u"130|-5"));
    EXPECT_FALSE(hasTable(*t.rs.db(), kStatusTable));
    // Lets go of the book first, since the report opens it by path.
    t.rs.unbind();
    QString text, error;
    ASSERT_TRUE(overviewReportForBook(t.path, &text, &error)) << error.toStdString();
    EXPECT_NE(fileDigest(t.path), before);  // the two marks, nothing else
    const QByteArray afterMarks = fileDigest(t.path);
    ASSERT_TRUE(overviewReportForBook(t.path, &text, &error));
    // The second report must leave the bytes as they were: producing an overview only reads.
    EXPECT_EQ(fileDigest(t.path), afterMarks);
    t.bind();
    EXPECT_FALSE(hasTable(*t.rs.db(), kExamTable));
}

TEST(ExamHeadless, OverviewCommandLine) {
    TwoSubjects t;
    HeadlessOptions o;
    QString error;
    ASSERT_TRUE(parseHeadlessArguments({u"--overview"_s, t.path}, &o, &error)) << error.toStdString();
    const HeadlessResult r = runHeadlessReport(o);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The command line and the open book must give the same text, so the two routes cannot drift
    // apart.
    EXPECT_EQ(r.text, overviewReportText(t.rs, t.book));
    o.books = {t.dir.path(u"无此书.vmb"_s)};
    EXPECT_FALSE(runHeadlessReport(o).ok);
}

TEST(ExamMarks, AReadOnlyBookRefusesAStatusAndKeepsItsCell) {
    TwoSubjects t;
    t.rs.unbind();
    // Opened again as read-only with the statuses already in the file; the reload shows that
    // loading needs no write access.
    t.bind(/*readOnly=*/true);
    t.reload();
    QString error;
    EXPECT_FALSE(t.type(0, u"语文"_s, u"Q"_s, &error));
    EXPECT_EQ(error, u"第 1 行（甲）的“语文”：成绩册文件是只读的，修改不能保存。"_s);
    // The cell must not be emptied when the status cannot be stored, or the mark 110 would vanish
    // from view.
    EXPECT_EQ(t.rs.textAt(0, 4), u"110"_s);
    // A very long text is named by its start only.
    EXPECT_FALSE(t.type(0, u"语文"_s, QString(5000, u'x'), &error));
    // The 5000 typed characters must not be repeated in full in the message.
    EXPECT_LT(error.size(), 120);
}

TEST(ExamSettingsCheck, TheDialogsTextsAreReadNamingTheField) {
    const ExamSettings defaults;
    const SettingsForm form = settingsForm(defaults, {u"语文"_s, u"道法"_s});
    ExamSettings read;
    QString error;
    ASSERT_TRUE(readSettingsForm(form, &read, &error)) << error.toStdString();
    ExamSettings expected;
    // The form spells out a full mark for each subject, so reading it back gives explicit entries
    // of 100 where the defaults were merely implied.
    expected.fullMarks = {{u"语文"_s, 100}, {u"道法"_s, 100}};
    EXPECT_EQ(read, expected);

    // Each case spoils one field of a valid form; subjects[1] is 道法. Filling in only the pass line
    // is refused because the four lines go together.
    const std::pair<std::function<void(SettingsForm&)>, const char16_t*> cases[] = {
        {[](SettingsForm& f) { f.good = u"七十五"_s; }, u"良好线（%）“七十五”不是数字。"},
        {[](SettingsForm& f) { f.subjects[1].fullMarks = u""_s; }, u"“道法”的满分“”不是数字。"},
        {[](SettingsForm& f) { f.subjects[1].pass = u"30"_s; }, u"“道法”的分数线要么四个都填，要么都空着（按满分比例）。"},
        {[](SettingsForm& f) { f.rankShares = u"15,35,50"_s; }, u"等级 A-E 的人数比例应填 5 个数，用逗号隔开。"},
        {[](SettingsForm& f) { f.letterShares = u"90,80,x,60"_s; }, u"等级 A-D 的得分率“x”不是数字。"},
    };
    for (const auto& [change, message] : cases) {
        SettingsForm bad = form;
        change(bad);
        // Starts equal to the last good result and must still equal it afterwards: a failed read
        // may not leave half-read settings behind.
        ExamSettings untouched = read;
        EXPECT_FALSE(readSettingsForm(bad, &untouched, &error));
        EXPECT_EQ(error, QString::fromUtf16(message));
        EXPECT_EQ(untouched, read);
    }
    SettingsForm fixed = form;
    // Name and full mark, then the excellent, good, pass and low lines.
    fixed.subjects[1] = {u"道法"_s, u"50"_s, u"45"_s, u"40"_s, u"30"_s, u"20"_s};
    fixed.rankShares = u"15，35，35，13，2"_s;  // typed with Chinese commas
    ASSERT_TRUE(readSettingsForm(fixed, &read, &error)) << error.toStdString();
    EXPECT_EQ(read.marksFor(u"道法"_s), (Thresholds{45, 40, 30, 20}));
    // The lines for 语文 were left blank, so they come from the default shares of its full mark of
    // 100.
    EXPECT_EQ(read.marksFor(u"语文"_s), (Thresholds{85, 75, 60, 40}));
}

}  // namespace
