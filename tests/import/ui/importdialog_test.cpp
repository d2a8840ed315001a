/*
 * Checks importing a spreadsheet through its preview dialog, first on the dialog alone and then
 * through the whole menu command. The first test reads a workbook, builds the dialog on it and
 * follows the teacher's choices into the options and the plan. The others run "fromSheet" in the
 * main window and read the book file back. File choices, answers and typed text are queued in the
 * fixture's dialogs before the command starts, because the command has run to its end when trigger
 * returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include "ImportFixtures.h"
#include "MainWindowFixture.h"
#include "app/RecentBooks.h"
#include "import/ui/ImportDialog.h"

using namespace velmora;
using namespace velmora::import;
using namespace velmora::test;

namespace {

QString u(const char16_t* text) { return QString::fromUtf16(text); }

// A platform export: two title rows, a merged two-row header, 考号, subjects with
// their 班次 under them, 总分, 班级排名 and a 缺考 cell.
FixtureSheet platformSheet()
{
    // Bars part the nine cells of a row. Each merge is top, left, bottom, right counted from 0:
    // {2, 0, 3, 0} stretches 考号 over both header rows, and {2, 3, 2, 4} lays 语文 over its 得分 and
    // 班次.
    return {u(u"成绩"),
            rowsOf({u"2026学年高一期中考试||||||||", u"年级：高一  考试时间：2026-11-10||||||||",
                    u"考号|姓名|班级|语文||数学||总分|班级排名", u"|||得分|班次|得分|班次||",
                    u"1001|张三|一班|98|1|缺考||98|2", u"1002|李四|一班|90|2|88.5|1|178.5|1",
                    u"2001|王五|二班|70|1|60|1|130|1"}),
            {{0, 0, 0, 8}, {1, 0, 1, 8}, {2, 0, 3, 0}, {2, 1, 3, 1}, {2, 2, 3, 2}, {2, 3, 2, 4}, {2, 5, 2, 6},
             {2, 7, 3, 7}, {2, 8, 3, 8}}};
}

QString mappedTo(const ImportDialog& dialog, int row)
{
    // The choice sits in a combo box placed in column 1, so it is read from the cell widget and
    // not from a table item. Row r of the table stands for column r of the sheet.
    return qobject_cast<QComboBox*>(dialog.mappingTable()->cellWidget(row, 1))->currentText();
}

}  // namespace

TEST(ImportDialogPreview, FindsTheHeaderUnderTitlesAndMapsEachColumn)
{
    TempFolder dir;
    const QString file = dir.path(QStringLiteral("期中.xlsx"));
    writeXlsx(file, {platformSheet()});
    Workbook workbook;
    QString error;
    ASSERT_TRUE(readWorkbook(file, &workbook, &error));
    BookColumns book;
    ASSERT_TRUE(bookColumnsOf(dir.path(QStringLiteral("new.vmb")), false, &book, &error));
    ImportDialog dialog(workbook, dir.path(QStringLiteral("new.vmb")), book);
    dialog.show();
    // The box counts rows from 1: the titles fill rows 1 and 2, so the two-row header starts at 3.
    EXPECT_EQ(dialog.headerRowBox()->value(), 3);
    const QStringList expected = {u(u"学号"), u(u"姓名"), u(u"班级"), u(u"语文"), u(u"（不导入）"),
                                  u(u"数学"), u(u"（不导入）"), u(u"（不导入）"), u(u"（不导入）")};
    ASSERT_EQ(dialog.mappingTable()->rowCount(), expected.size());
    for (int r = 0; r < expected.size(); ++r) EXPECT_EQ(mappedTo(dialog, r), expected[r]) << r;
    // The merged 语文 is joined to the 班次 under it, which keeps this column apart from the 班次 under
    // 数学.
    EXPECT_EQ(dialog.mappingTable()->item(4, 0)->text(), u(u"语文班次"));

    // A picture is saved only when the environment names a file for it; the checks do not depend
    // on it.
    if (const QByteArray shot = qgetenv("VELMORA_IMPORT_SHOT"); !shot.isEmpty()) {
        dialog.resize(1000, 680);
        QApplication::processEvents();
        dialog.grab().save(QString::fromLocal8Bit(shot));
    }

    // The teacher leaves 数学 out and moves the header: both reach the options.
    qobject_cast<QComboBox*>(dialog.mappingTable()->cellWidget(5, 1))->setCurrentText(u(u"（不导入）"));
    // Work queued by the change runs before the row is read again, and mappedTo fetches the combo
    // box afresh.
    QApplication::processEvents();
    EXPECT_EQ(mappedTo(dialog, 5), u(u"（不导入）"));
    // This is a copy taken while the header is still at row 3. Moving the box below changes what
    // the dialog returns next, not the options the plan is made from.
    ImportOptions options = dialog.options();
    EXPECT_EQ(options.map.value(u(u"数学")), QString());
    EXPECT_EQ(options.sheets, QStringList{u(u"成绩")});
    dialog.headerRowBox()->setValue(1);
    // The box counts from 1 but headerRows from 0, so 1 arrives as 0.
    EXPECT_EQ(dialog.options().headerRows.value(u(u"成绩")), 0);

    Plan plan;
    // The filter keeps 1001 and 1002 and drops 2001 of 二班, hence two students; 语文 is the only
    // subject since 数学 was left out.
    options.classFilter = u(u"一班");
    ASSERT_TRUE(makePlan(workbook, dir.path(QStringLiteral("new.vmb")), options, &plan, &error)) << error.toStdString();
    EXPECT_EQ(plan.subjects, QStringList{u(u"语文")});
    EXPECT_EQ(plan.summary.fileStudents, 2);
}

class ImportMenuTest : public MainWindowTest {};

TEST_F(ImportMenuTest, PreviewThenSummaryThenOneWriteIntoTheOpenBook)
{
    // 1001 already has a mark and 1002 has none, so one import shows both a replaced mark and a
    // filled blank.
    const QString book = makeSubjectsBook(dir.path(QStringLiteral("一班.vmb")), {u(u"语文"), u(u"数学")},
                                          {{{u(u"学号"), QStringLiteral("1001")}, {u(u"语文"), 50}},
                                           {{u(u"学号"), QStringLiteral("1002")}}});
    const QString file = dir.path(QStringLiteral("期中.xlsx"));
    writeXlsx(file, {platformSheet()});
    open(book);
    auto acceptPreview = [this] {
        // The dialog does not exist yet when this is queued. The timer fires once events are
        // processed, which happens while the command waits on the open preview, so it has to be
        // set before trigger.
        QTimer::singleShot(0, [this] {
            auto* dialog = find<ImportDialog>(u"importDialog");
            ASSERT_NE(dialog, nullptr);
            dialog->accept();
        });
    };

    // Cancelled at the summary: nothing written.
    dialogs.choose(file);
    dialogs.answer(Answer::Cancel);
    acceptPreview();
    trigger(u"fromSheet");
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"50|"));

    dialogs.choose(file);
    dialogs.answer(Answer::Ok);
    acceptPreview();
    trigger(u"fromSheet");
    const QString summary = dialogs.prompts.last().text;
    EXPECT_TRUE(summary.contains(u(u"对上的学生：2"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(u(u"1001 语文：50 → 98"))) << summary.toStdString();
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"98|90"));
    // The 缺考 of 1001 leaves the cell blank, and the 88.5 of 1002 stands as 88.
    EXPECT_EQ(columnText(book, u(u"数学")), bars(u"|88"));
    EXPECT_EQ(state->data1.textAt(0, 4), QStringLiteral("98")) << "the grid shows what the file holds";
}

TEST_F(ImportMenuTest, WithNoBookOpenTheFileMakesANewBookThatOpensAndJoinsTheRecentList)
{
    const QString file = dir.path(QStringLiteral("期中.xlsx"));
    writeXlsx(file, {platformSheet()});
    const QString taken = makeSubjectsBook(dir.path(QStringLiteral("已有.vmb")), {u(u"语文")}, {});
    const QByteArray before = fileBytes(taken);

    // Declined: nothing asked further, nothing made.
    dialogs.answer(Answer::No);
    trigger(u"fromSheet");
    EXPECT_TRUE(dialogs.last().text.contains(u(u"新建"))) << dialogs.last().text.toStdString();
    EXPECT_FALSE(state->data1.isBound());

    // A name already taken is refused: the book there is not touched.
    dialogs.answer(Answer::Yes);
    // Two files are asked for in turn: the sheet to import, then the name of the new book. No
    // accept is queued, so the refusal has to come before the preview opens.
    dialogs.choose(file);
    dialogs.choose(taken);
    trigger(u"fromSheet");
    EXPECT_TRUE(dialogs.last().text.contains(u(u"已经存在"))) << dialogs.last().text.toStdString();
    EXPECT_EQ(fileBytes(taken), before);

    const QString made = dir.path(QStringLiteral("高一期中.vmb"));
    dialogs.answer(Answer::Yes);
    dialogs.choose(file);
    dialogs.choose(made);
    dialogs.answer(Answer::Ok);
    QTimer::singleShot(0, [this] { find<ImportDialog>(u"importDialog")->accept(); });
    trigger(u"fromSheet");
    ASSERT_TRUE(state->data1.isBound());
    EXPECT_EQ(state->data1.path(), made);
    // A new book has no students to match, so all three of the sheet go in, 二班 included.
    EXPECT_EQ(columnText(made, u(u"语文")), bars(u"98|90|70"));
    EXPECT_EQ(loadRecentBooks().value(0), made);
}

TEST_F(ImportMenuTest, MarksAboveAHundredAskForTheFullMarksOnce)
{
    const QString book = makeSubjectsBook(dir.path(QStringLiteral("一班.vmb")), {u(u"语文")},
                                          {{{u(u"学号"), QStringLiteral("1")}}, {{u(u"学号"), QStringLiteral("2")}}});
    const QString file = dir.path(QStringLiteral("期中.csv"));
    writeBytes(file, QByteArray("学号,语文\n1,138\n2,96\n"));
    open(book);
    dialogs.choose(file);
    dialogs.type(QStringLiteral("150"));
    dialogs.answer(Answer::Ok);
    QTimer::singleShot(0, [this] { find<ImportDialog>(u"importDialog")->accept(); });
    trigger(u"fromSheet");
    // The summary is the last prompt, so the question about full marks is the one before it.
    const Prompt asked = dialogs.prompts[dialogs.prompts.size() - 2];
    EXPECT_EQ(asked.kind, QStringLiteral("input"));
    EXPECT_TRUE(asked.text.contains(u(u"“语文”的成绩最高 138 分"))) << asked.text.toStdString();
    EXPECT_EQ(asked.defaultText, QStringLiteral("150"));
    EXPECT_TRUE(dialogs.last().text.contains(u(u"满分：语文 150（指定）"))) << dialogs.last().text.toStdString();
    EXPECT_EQ(columnText(book, u(u"语文")), bars(u"138|96"));
    // The open book checks the new full marks at once.
    trigger(u"bianjichenji");
    // Row 1 is the second student, and 151 is one mark over the limit just given.
    EXPECT_FALSE(state->data1.setData(state->data1.index(1, state->data1.fieldIndex(u(u"语文"))), QStringLiteral("151"),
                                      Qt::EditRole));
    EXPECT_TRUE(dialogs.last().text.contains(u(u"超过满分 150"))) << dialogs.last().text.toStdString();
}
