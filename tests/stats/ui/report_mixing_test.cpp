/*
 * Puts a class column on the page first and then tries to add a single-subject one, checking that
 * the refusal changes nothing and that a new page is still possible.
 */
#include "StatsWindowFixture.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// Here the totals do match the marks: 90, 70 and 60 make 220, and both fall by 10 per student.
QList<QVariantMap> classWithTotals() {
    QList<QVariantMap> rows;
    for (int i = 0; i < 4; ++i)
        rows << pupil(u"学生%1"_s.arg(i), {{u"语文"_s, 90 - 10 * i}, {u"数学"_s, 70}, {u"外语"_s, 60},
                                           {u"总分"_s, 220 - 10 * i}});
    return rows;
}

}  // namespace

TEST_F(StatsWindowTest, ASingleSubjectColumnIsNeverPutBesideAClassColumn) {
    open(subjectsBook(u"三一班.vmb"_s, classWithTotals()));
    confirmSettings();
    trigger(u"tjgk");
    ASSERT_EQ(state->report.reportColumns, 1);
    ASSERT_NE(form3(), nullptr);
    const QString classReport = form3()->text();
    // A copy of the whole table, because the window text alone would not reveal a changed cell
    // that is not displayed.
    const ReportTable before = state->report;

    clickHeader(4);
    dialogs.answer(Answer::Yes);
    trigger(u"tjdk1");
    ASSERT_EQ(dialogs.prompts.size(), 2);
    EXPECT_EQ(dialogs.prompts[0].text, u"要与上次的统计显示在一页吗？"_s);
    EXPECT_TRUE(dialogs.last().text.startsWith(u"单科成绩和各科成绩不能统计在一起！"_s));
    EXPECT_EQ(dialogs.last().title, kAppTitle);
    // The page, and every cell behind it, as it was.
    EXPECT_EQ(form3()->text(), classReport);
    EXPECT_EQ(state->report.reportCells, before.reportCells);
    EXPECT_EQ(state->report.reportColumns, 1);

    // Answering No starts a new page with the single-subject column.
    dialogs.answer(Answer::No);
    trigger(u"tjdk1");
    EXPECT_EQ(state->report.reportColumns, 1);
    EXPECT_EQ(state->report.cell(0, 0), u"语文"_s);
    // The kind must change with the new page, or later columns would be judged against the class
    // report that is gone.
    EXPECT_EQ(state->report.kind, ReportTable::Kind::SingleSubject);
}
