/*
 * Checks the optional letter columns of the grid. Switching the dengji action on puts another
 * model in front of the book's own model, with one letter column per subject added at the end;
 * switching it off puts the book's model back. The tests read the cells through whichever model
 * the view currently has, and read the file to see that edits made through the extended grid
 * arrive there.
 */
#include <QAbstractItemModelTester>
#include <QTableView>

#include "MainWindowFixture.h"
#include "app/ui/DataGrid.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// 甲 95 and 45, 乙 80 and 30, 丙 with no 语文 yet: by share of 100, A from 90,
// B from 80, ... E below 60.
class GradeColumnsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        QList<QVariantMap> rows;
        // 丙 has no 语文 entry at all, which gives the case of a letter column without a mark to
        // grade.
        rows << QVariantMap{{u"学号"_s, u"1"_s}, {u"姓名"_s, u"甲"_s}, {u"语文"_s, 95}, {u"道法"_s, 45}}
             << QVariantMap{{u"学号"_s, u"2"_s}, {u"姓名"_s, u"乙"_s}, {u"语文"_s, 80}, {u"道法"_s, 30}}
             << QVariantMap{{u"学号"_s, u"3"_s}, {u"姓名"_s, u"丙"_s}, {u"道法"_s, 79}};
        path = makeSubjectsBook(dir.path(u"初一.vmb"_s), {u"语文"_s, u"道法"_s}, rows);
        open(path);
    }
    QTableView* view() const { return window->grid()->view(); }
    // Takes the texts from the view's current model but the row count from the book's model, so it
    // relies on both having the same rows.
    QStringList column(int c) const {
        QStringList texts;
        for (int r = 0; r < state->data1.recordCount(); ++r) texts << view()->model()->index(r, c).data().toString();
        return texts;
    }
    QString path;
};

TEST_F(GradeColumnsTest, TheSwitchAddsALetterColumnPerSubjectAfterTheBooksColumns) {
    const int classic = state->data1.columnCount();
    ASSERT_FALSE(action(u"dengji")->isChecked());
    EXPECT_EQ(view()->model(), &state->data1) << "off by default: the described grid";

    action(u"dengji")->setChecked(true);
    QAbstractItemModel* model = view()->model();
    // The tester follows the model's signals during the edits below and aborts the run if the
    // model reports something inconsistent.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model->columnCount(), classic + 2);
    EXPECT_EQ(model->headerData(classic, Qt::Horizontal).toString(), u"语文等级"_s);
    EXPECT_EQ(model->headerData(classic + 1, Qt::Horizontal).toString(), u"道法等级"_s);
    EXPECT_EQ(column(classic), (QStringList{u"A"_s, u"B"_s, QString()}));
    // 45 and 30 are below 60 and give E, while 79 falls just short of the 80 needed for B and
    // gives C.
    EXPECT_EQ(column(classic + 1), (QStringList{u"E"_s, u"E"_s, u"C"_s}));
    // The added columns come after the book's, so a column number means the same in both models;
    // the edits below use this when they pass a number from data1 to the extended model.
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < classic; ++c)
            ASSERT_EQ(model->index(r, c).data(), state->data1.index(r, c).data()) << r << "," << c;
    // Letters are worked out from the marks, so they cannot be typed over.
    EXPECT_FALSE(model->flags(model->index(0, classic)) & Qt::ItemIsEditable);

    // A mark typed through the grid reaches the book, and its letter follows.
    trigger(u"bianjichenji");
    const int chinese = state->data1.fieldIndex(u"语文"_s);
    ASSERT_TRUE(model->setData(model->index(2, chinese), u"71"_s, Qt::EditRole));
    EXPECT_EQ(columnText(path, u"语文"_s), bars(u"95|80|71"));
    EXPECT_EQ(column(classic), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    ASSERT_TRUE(model->setData(model->index(0, chinese), u"Q"_s, Qt::EditRole));
    EXPECT_EQ(model->index(0, chinese).data().toString(), u"缺考"_s);
    EXPECT_EQ(column(classic), (QStringList{QString(), u"B"_s, u"C"_s})) << "a status has no letter";

    // Sorting by a header and moving the current record keep rows and columns as they are.
    view()->setCurrentIndex(model->index(1, chinese));
    // Selecting a row in the extended grid must also move the book's current record.
    EXPECT_EQ(state->data1.position(), 1);
    action(u"dengji")->setChecked(false);
    EXPECT_EQ(view()->model(), &state->data1);
    // A Qt view loses its current index when it gets another model, so row 1 here means that the
    // switch restored it.
    EXPECT_EQ(view()->currentIndex().row(), 1);
}

}  // namespace
