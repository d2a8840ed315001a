/*
 * Runs totalAndRank on small book files and checks what it writes, how it leaves the record set
 * and when it declines. SubjectsBook makes the file, binds the record set to it and fills the
 * settings from it, in that order, since each step needs the one before. Results are mostly read
 * back through column(), which goes by the file's path and not by the record set, so stored values
 * are checked apart from the sorted view.
 */
#include <gtest/gtest.h>

#include <functional>

#include "StatsFixtures.h"
#include "stats/Ranking.h"
#include "stats/SubjectSettings.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

const QStringList kSubjects{u"语文"_s, u"数学"_s, u"外语"_s};

struct SubjectsBook : OpenedBook {
    StatsSettings settings;

    SubjectsBook(const QList<QVariantMap>& rows, const QStringList& subjects = kSubjects) {
        path = makeSubjectsBook(dir.path(u"三一班.vmb"_s), subjects, rows);
        bind();
        const SettingsFill fill = fillStatsSettings(rs, 6, settings);
        // One tick for each subject found gives 0, 1 and 2 for the default three. These are
        // positions in the subject list, not field indexes.
        settings.totalSubjects = tickedPositions(QList<bool>(fill.subjects.size(), true));
        settings.passSubjects = settings.totalSubjects;
    }
    QStringList column(const QString& name) const { return columnText(path, name); }
};

QVariantMap withTotal(const QString& name, const QString& className, int total) {
    return student(name, className, {{u"语文"_s, total}});
}

}  // namespace

TEST(TotalAndRank, TotalsAndFailsOverTheChosenSubjects) {
    SubjectsBook book({
        student(u"空"_s, u"一班"_s),
        student(u"缺考"_s, u"一班"_s, {{u"语文"_s, -1}, {u"数学"_s, 10}, {u"外语"_s, 0}}),
        student(u"及格线"_s, u"一班"_s, {{u"语文"_s, 60}, {u"数学"_s, 0}, {u"外语"_s, 59}}),
        student(u"高分"_s, u"一班"_s, {{u"语文"_s, 95}, {u"数学"_s, 99}, {u"外语"_s, 88}}),
    });
    // passSubjects keeps the three subjects, so 数学 still counts towards the fails while it adds
    // nothing to the totals.
    book.settings.totalSubjects = {0, 2};  // 数学 is left out
    const RankResult result = totalAndRank(book.rs, book.settings);
    ASSERT_TRUE(result.done());
    EXPECT_FALSE(result.message.shown());
    // The -1 adds nothing, so the second total is 0 and not -1. The others are 60 + 59 = 119 and
    // 95 + 88 = 183.
    EXPECT_EQ(book.column(u"总分"_s), QStringList({u"0"_s, u"0"_s, u"119"_s, u"183"_s}));
    // The second student's one fail is the 10 in 数学 and the third's is the 59. A mark of 60
    // passes, and 0, -1 and blank marks add no fail.
    EXPECT_EQ(book.column(u"不及科目"_s), QStringList({u"0"_s, u"1"_s, u"1"_s, u"0"_s}));
    EXPECT_EQ(book.column(u"名次"_s), QStringList({u"3"_s, u"3"_s, u"2"_s, u"1"_s}));
}

TEST(TotalAndRank, RanksAreDenseOverTheWholeBookAndTheBookShowsSortedByTotal) {
    SubjectsBook book({withTotal(u"甲"_s, u"一班"_s, 480), withTotal(u"乙"_s, u"二班"_s, 500),
                       withTotal(u"丙"_s, u"一班"_s, 470), withTotal(u"丁"_s, u"二班"_s, 490),
                       withTotal(u"戊"_s, u"一班"_s, 480), withTotal(u"己"_s, u"二班"_s, 490)});
    ASSERT_TRUE(totalAndRank(book.rs, book.settings).done());
    // Equal totals share a rank and the next lower total takes the next number: 500, 490, 480 and
    // 470 give 1 to 4, so both 480s are 3rd although three students are ahead of them.
    EXPECT_EQ(book.column(u"名次"_s),
              QStringList({u"3"_s, u"1"_s, u"4"_s, u"2"_s, u"3"_s, u"2"_s}));

    EXPECT_TRUE(book.rs.isSorted());
    EXPECT_EQ(book.rs.recordSourceText(), u"Select * From 地址薄 Order By [总分]desc"_s);
    EXPECT_EQ(book.rs.position(), 0);
    QStringList shown;
    for (int row = 0; row < book.rs.recordCount(); ++row)
        shown << book.rs.textAt(row, book.rs.fieldIndex(u"名次"_s));
    EXPECT_EQ(shown, QStringList({u"1"_s, u"2"_s, u"2"_s, u"3"_s, u"3"_s, u"4"_s}));
}

TEST(TotalAndRank, PassMarkQuestionComesOnlyAwayFromSixty) {
    StatsSettings settings;
    EXPECT_FALSE(needsPassMarkQuestion(settings));
    settings.passScore = 65;
    EXPECT_TRUE(needsPassMarkQuestion(settings));
    const QChar cr(13);
    EXPECT_EQ(passMarkQuestionText(65), u"你想将按  65分来确定不及格的科目数吗？"_s + cr +
                                            u"是 请按确定"_s + cr +
                                            u"不想 请按取消，并在菜单 设置/设置及格分数 "_s + cr +
                                            u"中重新设置及格分数,重新进行部分排名"_s);
    // The number brings its own sign place: 65 has a blank there, hence the two blanks above, and
    // -5 has its minus.
    EXPECT_TRUE(passMarkQuestionText(-5).startsWith(u"你想将按 -5分"_s));
    EXPECT_EQ(kPassMarkQuestionTitle, u"请注意"_s);
}

TEST(TotalAndRank, RefusesWithoutWritingAnything) {
    SubjectsBook book({withTotal(u"甲"_s, u"一班"_s, 90)});
    const QStringList untouched{QString()};
    struct Case {
        QString what;
        std::function<void(StatsSettings&)> change;
        QString text;
    };
    const QList<Case> cases{
        {u"settings made for another book"_s,
         [](StatsSettings& s) { s.subjectNames = u"物理化学"_s; }, u"请先进行统计设置后再统计"_s},
        {u"no subject chosen"_s, [](StatsSettings& s) { s.totalSubjects.clear(); },
         u"没有选择合计总分的科目，请先在 设置\\统计设置 中选择后再统计"_s},
    };
    for (const Case& c : cases) {
        StatsSettings settings = book.settings;
        c.change(settings);
        const RankResult result = totalAndRank(book.rs, settings);
        EXPECT_EQ(result.status, RankResult::Status::Refused) << c.what.toStdString();
        EXPECT_EQ(result.message.text, c.text);
        EXPECT_EQ(result.message.title, u"提示"_s);
        EXPECT_EQ(book.column(u"总分"_s), untouched);
        EXPECT_FALSE(book.rs.isSorted());
    }
}

TEST(TotalAndRank, SettingsFilledForAnotherBookAreRefused) {
    // The positions 0 and 1 chosen for this book would also be in range for the three-subject
    // book, so it is the joined subject names that tell the two apart.
    SubjectsBook other({}, {u"物理"_s, u"化学"_s});
    SubjectsBook book({withTotal(u"甲"_s, u"一班"_s, 90)});
    const RankResult result = totalAndRank(book.rs, other.settings);
    EXPECT_EQ(result.message.text, u"请先进行统计设置后再统计"_s);
    EXPECT_EQ(book.column(u"总分"_s), QStringList({QString()}));
}

TEST(TotalAndRank, AReadOnlyBookIsRefusedBeforeAnythingIsWritten) {
    SubjectsBook book({withTotal(u"甲"_s, u"一班"_s, 90)});
    book.bind(true);
    const RankResult result = totalAndRank(book.rs, book.settings);
    EXPECT_EQ(result.status, RankResult::Status::Refused);
    EXPECT_EQ(result.message.text, u"此成绩册是只读文件，不能写入总分和名次！"_s);
    EXPECT_EQ(book.column(u"总分"_s), QStringList({QString()}));
}

TEST(TotalAndRank, AStoreFailureIsReportedAndKeepsTheRecordsDoneBefore) {
    SubjectsBook book({withTotal(u"甲"_s, u"一班"_s, 90), withTotal(u"乙"_s, u"一班"_s, 80)});
    // A trigger stands in for a record the file will not take.
    execSql(book.path,
            u"CREATE TRIGGER refuse BEFORE UPDATE OF 总分 ON 地址薄 "
            u"WHEN NEW.总分 = 80 BEGIN SELECT RAISE(ABORT, '不能写入'); END"_s);
    book.bind();
    const RankResult result = totalAndRank(book.rs, book.settings);
    EXPECT_EQ(result.status, RankResult::Status::Failed);
    EXPECT_TRUE(result.message.text.startsWith(u"写入成绩册失败："_s));
    EXPECT_EQ(result.message.title, u"提示"_s);
    // The record with 90 was stored before the trigger stopped the one with 80, and it is not
    // rolled back.
    EXPECT_EQ(book.column(u"总分"_s), QStringList({u"90"_s, QString()}));
    // The cursor is back on the first record even though the writing stopped at the second.
    EXPECT_EQ(book.rs.position(), 0);
}
