/*
 * Drives the exam features through the real main window and a book file on disk: status words
 * typed in the grid, the settings dialog, keyboard entry, the overview window and the questions
 * asked in a book without settings. Every test starts from the book built in SetUp, triggers
 * actions by name, finds the resulting windows by object name, and compares what the grid displays
 * with what a separate read of the file returns. File choices, prompts and messages pass through
 * the fixture's dialogs object, so an answer has to be queued before the action that asks for it.
 */
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "MainWindowFixture.h"
#include "app/ui/DataGrid.h"
#include "exam/ExamBook.h"
#include "assign/ChoiceSheet.h"
#include "exam/ui/ExamSettingsDialog.h"
#include "gradebook/Sqlite.h"
#include "reports/ui/OverviewWindow.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

class ExamWindowsTest : public MainWindowTest {
protected:
    // The window is made active because Qt gives keyboard focus only to widgets in the active
    // window, and the keyboard entry test calls setFocus.
    void SetUp() override {
        MainWindowTest::SetUp();
        QApplication::setActiveWindow(window.get());
        QList<QVariantMap> rows;
        // Only the first pair names its type; the other braces are converted to it. The rows carry
        // no marks, so both subject columns start empty and a test sees only the marks it typed
        // itself.
        for (const auto& [number, name] : {std::pair{u"1", u"甲"}, {u"2", u"乙"}, {u"3", u"丙"}})
            rows << QVariantMap{{u"学号"_s, QString::fromUtf16(number)}, {u"姓名"_s, QString::fromUtf16(name)},
                                {u"班级"_s, u"一班"_s}};
        path = makeSubjectsBook(dir.path(u"初一.vmb"_s), {u"语文"_s, u"道法"_s}, rows);
        open(path);
    }
    // The column is looked up by name on each call, so the tests do not depend on where a subject
    // stands in the table.
    QModelIndex cell(int row, const QString& column) const {
        return state->data1.index(row, state->data1.fieldIndex(column));
    }
    // Writing with EditRole is how a cell editor commits its text, so the model's checks and
    // questions run without opening an editor. The result is false when the entry was refused; the
    // reason is then in dialogs.last().
    bool typeInGrid(int row, const QString& column, const QString& text) {
        return state->data1.setData(cell(row, column), text, Qt::EditRole);
    }
    ExamSettingsDialog* openSettings() {
        trigger(u"kaoshi");
        return find<ExamSettingsDialog>(u"examForm");
    }
    // Reads the file through its own read-only connection, so it tells what was saved and not what
    // an open dialog holds. A book that cannot be opened or loaded also gives false.
    static bool hasExamSettings(const QString& book) {
        QString error;
        auto db = Db::open(book, Db::Mode::ReadOnly, &error);
        ExamBook exam;
        return db && ExamBook::load(*db, &exam, &error) && exam.hasSettings;
    }
    QString path;
};

TEST_F(ExamWindowsTest, StatusesAreTypedInTheGridAndShownInTheirColours) {
    trigger(u"bianjichenji");
    ASSERT_TRUE(typeInGrid(0, u"语文"_s, u"q"_s));
    ASSERT_TRUE(typeInGrid(1, u"语文"_s, u"作弊"_s));
    ASSERT_TRUE(typeInGrid(2, u"语文"_s, u"88"_s));
    // The bars separate the rows: the two statuses leave the mark column empty and only the third
    // row has a mark, so a status is never stored as a number here. The grid still shows the
    // words, with the short code q expanded to 缺考.
    EXPECT_EQ(columnText(path, u"语文"_s), bars(u"||88"));
    EXPECT_EQ(cell(0, u"语文"_s).data().toString(), u"缺考"_s);
    EXPECT_EQ(cell(1, u"语文"_s).data().toString(), u"作弊"_s);
    const QColor absent = cell(0, u"语文"_s).data(Qt::BackgroundRole).value<QBrush>().color();
    const QColor voided = cell(1, u"语文"_s).data(Qt::BackgroundRole).value<QBrush>().color();
    // The two statuses must be told apart by colour, and the plain mark in the third row must
    // return no background at all, which leaves the view's own.
    EXPECT_TRUE(absent.isValid() && voided.isValid() && absent != voided);
    EXPECT_FALSE(cell(2, u"语文"_s).data(Qt::BackgroundRole).isValid());
    // An unknown word in a classic book: the classic refusal.
    EXPECT_FALSE(typeInGrid(2, u"道法"_s, u"缺席"_s));
    EXPECT_EQ(dialogs.last().text, u"“道法”列只能填写整数（-2147483648 到 2147483647），没有保存。"_s);
}

TEST_F(ExamWindowsTest, SettingsDialogSavesIntoTheBookAndRefusesNonsense) {
    ExamSettingsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    auto* table = dialog->findChild<QTableWidget*>(u"subjectTable"_s);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), u"语文"_s);
    // 100 is the full mark offered for a subject when the book has no settings yet. Column 0 of
    // the table holds the subject and column 1 its full mark.
    EXPECT_EQ(table->item(0, 1)->text(), u"100"_s);
    table->item(0, 1)->setText(u"120"_s);
    table->item(1, 1)->setText(u"50"_s);
    dialog->findChild<QLineEdit*>(u"sharePass"_s)->setText(u"90"_s);
    // The shares must fall from 优秀 to 低分. Good stays at the 75 the dialog started with, so a pass
    // share of 90 breaks the order; confirm() returns false and explains it in the label.
    EXPECT_FALSE(dialog->confirm());
    EXPECT_EQ(dialog->findChild<QLabel*>(u"errorLabel"_s)->text(),
              u"没有保存：及格线 90% 高于良好线 75%，应当 优秀 ≥ 良好 ≥ 及格 ≥ 低分。"_s);
    // Only the share is corrected. The full marks 120 and 50 typed before the refusal stay in the
    // table and are saved by the button, which the refusal of 51 below depends on.
    dialog->findChild<QLineEdit*>(u"sharePass"_s)->setText(u"60"_s);
    dialog->findChild<QCheckBox*>(u"halfMarks"_s)->setChecked(true);
    dialog->findChild<QLineEdit*>(u"examName"_s)->setText(u"期中考试"_s);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());

    // The book now refuses a mark above its full marks in keyboard entry, naming the cell.
    trigger(u"bianjichenji");
    EXPECT_FALSE(typeInGrid(0, u"道法"_s, u"51"_s));
    EXPECT_EQ(dialogs.last().text, u"第 1 行（甲）的“道法”：成绩 51 超过满分 50。"_s);
    // 110.5 needs both settings made above: halves allowed and a full mark of 120 instead of 100.
    ASSERT_TRUE(typeInGrid(0, u"语文"_s, u"110.5"_s));
    EXPECT_EQ(cell(0, u"语文"_s).data().toString(), u"110.5"_s);
    // The mark column in the file holds the whole part, 110, while the grid shows 110.5. Code that
    // reads this column alone therefore misses the half.
    EXPECT_EQ(columnText(path, u"语文"_s), bars(u"110||"));

    // A second opening shows what the book holds.
    dialog = openSettings();
    EXPECT_EQ(dialog->findChild<QLineEdit*>(u"examName"_s)->text(), u"期中考试"_s);
    EXPECT_EQ(dialog->findChild<QTableWidget*>(u"subjectTable"_s)->item(1, 1)->text(), u"50"_s);
}

TEST_F(ExamWindowsTest, KeyboardEntryTakesCodesAndTheOverviewShowsThem) {
    trigger(u"luru");
    // The header click chooses the subject that the mark box writes to, so it has to come before
    // any mark is typed.
    clickHeader(state->data1.fieldIndex(u"道法"_s));
    window->numberBox()->setFocus();
    QTest::keyClicks(window->numberBox(), u"2"_s);
    QTest::keyClick(window->numberBox(), Qt::Key_Return);
    QTest::keyClicks(window->markBox(), u"M"_s);
    QTest::keyClick(window->markBox(), Qt::Key_Return);
    // Return in the mark box stores the entry and moves on to the next student, so the number box
    // goes from 2 to 3 while the code M landed in row index 1, student 2.
    EXPECT_EQ(window->numberBox()->text(), u"3"_s);
    EXPECT_EQ(cell(1, u"道法"_s).data().toString(), u"免考"_s);

    trigger(u"gaikuang");
    auto* overview = find<OverviewWindow>(u"overviewForm");
    ASSERT_NE(overview, nullptr);
    // The padding is part of the expected text, so a change to the overview's column widths fails
    // here too.
    EXPECT_TRUE(overview->text().contains(u"2             乙                      免考"_s)) << overview->text().toStdString();
    const QString saved = dir.path(u"概况.txt"_s);
    dialogs.choose(saved);
    QTest::mouseClick(overview->findChild<QPushButton*>(u"overviewSave"_s), Qt::LeftButton);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Raw bytes are compared because the saved text is not UTF-8: each of the two characters takes
    // two bytes, c3 e2 and bf bc.
    EXPECT_TRUE(file.readAll().contains(QByteArray("\xc3\xe2\xbf\xbc")));  // 免考 in GBK
}

TEST_F(ExamWindowsTest, SettingsAreCopiedFromAnotherBookAndSavedOnlyOnConfirm) {
    // The other book shares only 语文 with the open one and has 数学 where that has 道法, which shows
    // whether copying goes by name or by position. The second book has no settings to copy.
    const QString other = makeSubjectsBook(dir.path(u"初一二班.vmb"_s), {u"语文"_s, u"数学"_s}, {});
    const QString bare = makeSubjectsBook(dir.path(u"空白.vmb"_s), {u"语文"_s}, {});
    {
        QString error;
        // The connection lives only in this block, so it is gone before the dialog reads the same
        // file.
        auto db = Db::open(other, Db::Mode::ReadWrite, &error);
        ExamSettings settings;
        settings.name = u"期中考试"_s;
        settings.fullMarks = {{u"语文"_s, 150}, {u"数学"_s, 150}};
        ASSERT_TRUE(saveExamSettings(*db, settings, &error)) << error.toStdString();
    }
    ExamSettingsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    auto* copy = dialog->findChild<QPushButton*>(u"copyButton"_s);
    ASSERT_NE(copy, nullptr);
    dialogs.choose(bare);
    copy->click();
    EXPECT_EQ(dialog->findChild<QLabel*>(u"errorLabel"_s)->text(), u"没有复制：空白.vmb：这个成绩册没有考试设置。"_s);

    dialogs.choose(other);
    copy->click();
    auto* table = dialog->findChild<QTableWidget*>(u"subjectTable"_s);
    EXPECT_EQ(table->item(0, 1)->text(), u"150"_s);
    // Full marks are matched by subject name. Matching by row would have put the 150 of 数学 here;
    // instead 道法 keeps its 100.
    EXPECT_EQ(table->item(1, 1)->text(), u"100"_s) << "道法 is not in the other book";
    EXPECT_EQ(dialog->findChild<QLineEdit*>(u"examName"_s)->text(), u"期中考试"_s);
    EXPECT_FALSE(hasExamSettings(path)) << "nothing saved before 确定";
    // Saves a picture of the dialog when the variable names a folder; the result is ignored and no
    // check depends on it.
    if (qEnvironmentVariableIsSet("VELMORA_SHOTS")) dialog->grab().save(qEnvironmentVariable("VELMORA_SHOTS") + u"/exam-copied.png"_s);
    ASSERT_TRUE(dialog->confirm());
    EXPECT_TRUE(hasExamSettings(path));
}

TEST_F(ExamWindowsTest, ASchoolsOwnSchemeTableIsReadCheckedAndKeptOnConfirm) {
    auto write = [&](const QString& name, const char* text) {
        const QString file = dir.path(name);
        QFile out(file);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // lambda that returns one. The file is closed when the lambda ends, before the dialog
        // reads it.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return file;
    };
    const QString overlapping = write(u"重叠.csv"_s, "方案,选科方式,等级,人数比例%,赋分上限,赋分下限\n"
                                                     "本校,3+1+2,A,20,100,80\n本校,3+1+2,B,80,80,30\n");
    // Raising the lower end of A to 81 removes the overlap: 100 to 81, then 80 to 30.
    const QString own = write(u"本校.csv"_s, "方案,选科方式,等级,人数比例%,赋分上限,赋分下限\n"
                                             "本校五级,3+1+2,A,20,100,81\n本校五级,3+1+2,B,80,80,30\n");
    ExamSettingsDialog* dialog = openSettings();
    ASSERT_NE(dialog, nullptr);
    auto* chooser = dialog->findChild<QComboBox*>(u"assignScheme"_s);
    auto* button = dialog->findChild<QPushButton*>(u"schemeFileButton"_s);
    ASSERT_TRUE(chooser && button);
    // The count taken before any file is read is the baseline: a refused table must leave it
    // unchanged, and a good one adds a single entry.
    const int shipped = chooser->count();
    auto* label = dialog->findChild<QLabel*>(u"errorLabel"_s);

    dialogs.choose(overlapping);
    button->click();
    EXPECT_TRUE(label->text().startsWith(u"没有读入：重叠.csv：赋分方案表第 3 行：方案 本校 的等级 B（80-30）与上一等级 A（100-80）重叠"_s))
        << label->text().toStdString();
    EXPECT_EQ(chooser->count(), shipped);

    dialogs.choose(own);
    button->click();
    EXPECT_EQ(chooser->currentData().toString(), u"本校五级"_s) << label->text().toStdString();
    EXPECT_EQ(chooser->count(), shipped + 1);
    // Opens the book anew at each call, so the same helper shows that nothing is stored before
    // confirming and one scheme afterwards.
    auto keptSchemes = [&] {
        QString error;
        QList<Scheme> kept;
        auto db = Db::open(path, Db::Mode::ReadOnly, &error);
        EXPECT_TRUE(db && loadOwnSchemes(*db, &kept, &error)) << error.toStdString();
        return kept;
    };
    EXPECT_TRUE(keptSchemes().isEmpty()) << "nothing saved before 确定";
    if (qEnvironmentVariableIsSet("VELMORA_SHOTS")) dialog->grab().save(qEnvironmentVariable("VELMORA_SHOTS") + u"/exam-scheme.png"_s);
    ASSERT_TRUE(dialog->confirm()) << label->text().toStdString();
    const QList<Scheme> kept = keptSchemes();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().levels.size(), 2);
    EXPECT_EQ(kept.first().levels.first().low, 81);
    // With the first dialog gone, the values below can only come from one filled from the book. It
    // takes chooser, button and label with it, so chooser is looked up again and the other two
    // must not be used any more.
    delete dialog;

    // The book offers it from now on, chosen.
    dialog = openSettings();
    chooser = dialog->findChild<QComboBox*>(u"assignScheme"_s);
    EXPECT_EQ(chooser->currentData().toString(), u"本校五级"_s);
    EXPECT_EQ(chooser->count(), shipped + 1);
}

TEST_F(ExamWindowsTest, ANewBookIsLedToFullMarksByItsFirstMarkAboveAHundred) {
    auto* checks = window->findChild<QLabel*>(u"markChecks"_s);
    ASSERT_NE(checks, nullptr);
    EXPECT_FALSE(checks->isHidden());
    EXPECT_EQ(checks->text(), u"未做考试设置：成绩不按满分检查"_s);
    trigger(u"bianjichenji");

    // Cancelled: the mark goes in the classic way and the column is not asked again.
    ASSERT_TRUE(typeInGrid(0, u"道法"_s, u"105"_s));
    EXPECT_EQ(dialogs.last().kind, u"input"_s);
    EXPECT_TRUE(dialogs.last().text.contains(u"“道法”的成绩 105 超过 100"_s)) << dialogs.last().text.toStdString();
    EXPECT_EQ(dialogs.last().defaultText, u"120"_s);
    // The number of prompts so far is kept to show that 106 in the same column goes in without
    // another question.
    const int asked = int(dialogs.prompts.size());
    ASSERT_TRUE(typeInGrid(1, u"道法"_s, u"106"_s));
    EXPECT_EQ(dialogs.prompts.size(), asked);
    EXPECT_FALSE(hasExamSettings(path));

    // Given: saved into 考试设置 before the mark, which is then checked like every later one.
    dialogs.type(u"150"_s);
    // 语文 has not been asked about yet, so 138 brings up the prompt and takes the queued 150 as its
    // full mark. The mark is within 150 and is stored.
    ASSERT_TRUE(typeInGrid(0, u"语文"_s, u"138"_s));
    EXPECT_TRUE(hasExamSettings(path));
    EXPECT_EQ(checks->text(), u"成绩按考试设置检查"_s);
    EXPECT_FALSE(typeInGrid(1, u"语文"_s, u"151"_s));
    EXPECT_TRUE(dialogs.last().text.contains(u"超过满分 150"_s)) << dialogs.last().text.toStdString();
    EXPECT_FALSE(typeInGrid(2, u"道法"_s, u"101"_s)) << "the other subjects are out of 100 now";
    EXPECT_EQ(columnText(path, u"语文"_s), bars(u"138||"));
    // The 105 and 106 entered before the settings existed stay in the book, although 101 is now
    // refused in the same column: the check applies to new entries only.
    EXPECT_EQ(columnText(path, u"道法"_s), bars(u"105|106|"));
}

TEST_F(ExamWindowsTest, AHalfInABookWithoutSettingsAsksToKeepHalves) {
    trigger(u"bianjichenji");
    dialogs.answer(Answer::Yes);
    // Answering yes creates the exam settings as well as keeping the half, so one typed mark
    // changes the book from having no settings to having them.
    ASSERT_TRUE(typeInGrid(0, u"语文"_s, u"87.5"_s));
    EXPECT_TRUE(dialogs.last().text.contains(u"87.5 会记为整数"_s)) << dialogs.last().text.toStdString();
    EXPECT_TRUE(hasExamSettings(path));
    EXPECT_EQ(cell(0, u"语文"_s).data().toString(), u"87.5"_s);
}

}  // namespace
