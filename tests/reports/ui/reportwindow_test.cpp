/*
 * Drives the report window through its toolbar keys and checks three things together: the text
 * shown, the bytes saved and the report table behind it. A test usually fills the table with
 * analyseThreeClasses(), queues the user's reply in dialogs, presses a key, and then reads the
 * recorded prompts and state->report. The reply has to be queued before the press, because an
 * unanswered prompt counts as cancelled or not confirmed. The table is shared by Form3 and xjForm,
 * so clearing, closing or totalling in a window changes state->report itself.
 */
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include <sys/mount.h>

#include "ReportFixture.h"
#include "shell/ui/Fonts.h"
#include "reports/Totals.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(ReportWindowTest, Form3ShowsTheAnalysisTextWithItsToolbar) {
    analyseThreeClasses();
    ReportWindow& w = form3();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.objectName(), QStringLiteral("Form3"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("成绩统计"));
    EXPECT_EQ(w.size(), QSize(twips(10950), twips(8070)));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);

    auto* bar = w.findChild<QToolBar*>(QStringLiteral("Toolbar1"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), twips(855));
    EXPECT_NE(bar->findChild<QWidget*>(QStringLiteral("Picture1")), nullptr);
    struct Button {
        const char16_t* caption;
        const char16_t* key;
        const char16_t* tooltip;
    };
    // The order is that of the toolbar. The entry without a key stands for the separator between
    // 清除 and 小计.
    const Button buttons[] = {{u"保存", u"save", u"将显示结果以文本保存"},
                              {u"合计", u"heji", u"将几次的统计进行合计"},
                              {u"退出", u"exit", u"退出"},
                              {u"清除", u"qinchu", u"将显示的内容清除"},
                              {nullptr, nullptr, nullptr},
                              {u"小计", u"xiaoji", u"选几列进行合计，可合计多组"}};
    const QList<QAction*> actions = bar->actions();
    // Stops the test before the loop indexes past the end; further actions behind the sixth are
    // allowed.
    ASSERT_GE(actions.size(), 6);
    for (int i = 0; i < 6; ++i) {
        if (!buttons[i].key) {
            EXPECT_TRUE(actions[i]->isSeparator());
            continue;
        }
        EXPECT_EQ(actions[i]->text(), QString::fromUtf16(buttons[i].caption));
        EXPECT_EQ(actions[i]->objectName(), QString::fromUtf16(buttons[i].key));
        EXPECT_EQ(actions[i]->toolTip(), QString::fromUtf16(buttons[i].tooltip));
        EXPECT_FALSE(actions[i]->icon().isNull());
        EXPECT_TRUE(actions[i]->isEnabled());
    }

    QPlainTextEdit* text1 = w.textBox();
    EXPECT_EQ(text1->objectName(), QStringLiteral("Text1"));
    EXPECT_EQ(text1->geometry(), QRect(0, twips(840), twips(10935), twips(7215)));
    EXPECT_TRUE(text1->isReadOnly());
    EXPECT_EQ(text1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(text1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Chinese exactly twice as wide as Latin, or the columns do not line up.
    const QFontMetrics metrics(text1->font());
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("班")),
              2 * metrics.horizontalAdvance(QStringLiteral("8")));
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral(" ")),
              metrics.horizontalAdvance(QStringLiteral("8")));
    // The text box hands its lines back with \n alone, while text() keeps \r\n, so the line ends
    // are made equal before comparing.
    EXPECT_EQ(text1->toPlainText(),
              QString(w.text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_TRUE(w.text().contains(QStringLiteral("三班")));
}

TEST_F(ReportWindowTest, XjFormIsTheSameWindowWithoutSubtotals) {
    ReportWindow& xj = reports().xjForm();
    xj.showReport(QStringLiteral("x"));
    EXPECT_EQ(xj.objectName(), QStringLiteral("xjForm"));
    EXPECT_EQ(xj.windowTitle(), QStringLiteral("成绩统计--分组小计"));
    EXPECT_EQ(xj.size(), QSize(twips(10950), twips(8070)));
    // The lookup gives null for a key this window does not have, which tells a missing button from
    // a disabled one.
    EXPECT_EQ(xj.button(kSubtotalKey), nullptr);
    const auto actions = xj.findChild<QToolBar*>(QStringLiteral("Toolbar1"))->actions();
    QStringList keys;
    // Actions without an object name, such as separators, are left out, so only the button keys
    // and their order are compared.
    for (QAction* a : actions)
        if (!a->objectName().isEmpty()) keys << a->objectName();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("save"), QStringLiteral("heji"),
                                 QStringLiteral("exit"), QStringLiteral("qinchu")}));
    // Centred on its owner.
    EXPECT_LE((xj.frameGeometry().center() - window->frameGeometry().center()).manhattanLength(),
              4);
}

TEST_F(ReportWindowTest, SavesTheSameGbkBytesAsTextAndWordFile) {
    analyseThreeClasses();
    const QString doc = dir.path(QStringLiteral("报表.doc"));
    const QString txt = dir.path(QStringLiteral("报表.txt"));
    dialogs.choose(doc);
    press(form3(), kSaveKey);
    dialogs.choose(txt);
    press(form3(), kSaveKey);

    // The file holds the window's text in GBK plus one more line end. The text already ends in
    // one, which is why the bytes below end in two.
    const QByteArray expected = toGbk(form3().text()) + "\r\n";
    EXPECT_EQ(readAll(doc), expected);
    EXPECT_EQ(readAll(txt), expected);
    EXPECT_TRUE(expected.contains(QByteArray("\xd1\xa7\xc9\xfa", 4)));  // 学生 in GBK
    EXPECT_TRUE(expected.endsWith("\r\n\r\n"));

    ASSERT_EQ(dialogs.prompts.size(), 2);
    for (const Prompt& p : dialogs.prompts) {
        EXPECT_EQ(p.kind, QStringLiteral("save"));
        EXPECT_EQ(p.text, QStringLiteral("文本文件(*.txt)|*.txt|word文件(*.doc)|*.doc"));
        // There are two filters, so an index of 2 is counted from one and preselects the word
        // filter.
        EXPECT_EQ(p.filterIndex, 2);
        EXPECT_TRUE(p.confirmOverwrite);  // an existing document is not replaced unasked
    }
    EXPECT_EQ(dialogs.prompts[0].defaultText, QString());
    EXPECT_EQ(dialogs.prompts[1].defaultText, doc);  // the last name, while the window stays open

    // Saved again over an existing file: replaced whole.
    QFile::resize(txt, 3);
    // The file was just cut to three bytes. 一 is two bytes in GBK and the added line end two more,
    // so a correct save leaves exactly four bytes.
    form3().setText(QStringLiteral("一"));
    dialogs.choose(txt);
    press(form3(), kSaveKey);
    EXPECT_EQ(readAll(txt), QByteArray("\xd2\xbb\r\n"));
}

TEST_F(ReportWindowTest, SaveFailureAndCancelWriteNothing) {
    analyseThreeClasses();
    const QString existing = dir.path(QStringLiteral("old.txt"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    press(form3(), kSaveKey);  // cancelled
    EXPECT_EQ(dialogs.messageTexts(), QStringList());
    EXPECT_EQ(readAll(existing), QByteArray("keep me"));

    // The folder does not exist and saving does not create it, so the file cannot be opened. The
    // failure must cost the user nothing: the table and the shown text are checked afterwards.
    dialogs.choose(dir.path(QStringLiteral("no such folder/r.txt")));
    press(form3(), kSaveKey);
    ASSERT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("存盘失败")});
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Velmora"));
    EXPECT_EQ(dialogs.last().buttons, Buttons::Ok);
    EXPECT_EQ(state->report.reportColumns, 3);
    EXPECT_FALSE(form3().text().isEmpty());
}

TEST_F(ReportWindowTest, ClearAsksAndEmptiesOnlyOnYes) {
    analyseThreeClasses();
    const QString shown = form3().text();
    // No answer is queued, so the question is not confirmed, and both the text and the three
    // columns must stay.
    press(form3(), kClearKey);
    const Prompt& question = dialogs.last();
    EXPECT_EQ(question.text, QStringLiteral("您要清除显示的内容吗？"));
    EXPECT_EQ(question.title, QStringLiteral("清除"));
    EXPECT_EQ(question.buttons, Buttons::YesNo);
    EXPECT_EQ(question.icon, Icon::None);
    EXPECT_EQ(form3().text(), shown);
    EXPECT_EQ(state->report.reportColumns, 3);

    dialogs.answer(Answer::Yes);
    press(form3(), kClearKey);
    EXPECT_TRUE(form3().isVisible());
    EXPECT_EQ(form3().text(), QString());
    EXPECT_TRUE(form3().textBox()->toPlainText().isEmpty());
    // Yes clears the table as well as the text. If only the text went, the next total would still
    // add up the old columns.
    EXPECT_EQ(state->report.reportColumns, 0);
    EXPECT_EQ(state->report.cell(1, 0), QString());

    // 合计 on the emptied table does nothing.
    dialogs.clear();
    press(form3(), kTotalKey);
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    // A total that was really made switches the button off, so finding it enabled shows that the
    // press did nothing.
    EXPECT_TRUE(form3().buttonEnabled(kTotalKey));
    EXPECT_EQ(state->report.cell(0, 0), QString());
}

TEST_F(ReportWindowTest, ExitAndTheCloseBoxEmptyTheTable) {
    // Both ways out must have the same effect. The second pass also shows that an analysis can
    // open the window again after it was closed.
    for (bool closeBox : {false, true}) {
        analyseThreeClasses();
        ReportWindow* w = &form3();
        if (closeBox)
            w->close();
        else
            press(*w, kExitKey);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(state->report.reportColumns, 0);
        EXPECT_EQ(state->report.cell(1, 2), QString());
        EXPECT_EQ(reports().openForm3(), nullptr);
        // Comes last in the pass because w is still read after the window was closed.
        settle();
    }
}

TEST_F(ReportWindowTest, AWindowOpenedAnewHasEveryButtonAndForgetsTheSaveName) {
    analyseThreeClasses();
    dialogs.choose(dir.path(QStringLiteral("a.txt")));
    press(form3(), kSaveKey);
    // Together with the save name chosen above, this is the state that must not reach the next
    // window.
    form3().setButtonEnabled(kSubtotalKey, false);
    press(form3(), kExitKey);
    settle();

    analyseThreeClasses();
    for (const QString& key : {kSaveKey, kTotalKey, kExitKey, kClearKey, kSubtotalKey})
        EXPECT_TRUE(form3().buttonEnabled(key)) << key.toStdString();
    // No file is chosen this time, so the save is cancelled, but its prompt is recorded and shows
    // which name was offered.
    press(form3(), kSaveKey);
    EXPECT_EQ(dialogs.last().defaultText, QString());
}

TEST_F(ReportWindowTest, TotalsOfTodaysColumnsAreSingleSubjectTotals) {
    analyseThreeClasses();
    press(form3(), kTotalKey);
    const ReportTable& t = state->report;
    // The total stands in column 3, behind the last class, yet it is not counted in reportColumns.
    // Column 3 therefore remains the next one to fill, and the fourth class below takes the place
    // of the total.
    EXPECT_EQ(t.reportColumns, 3);
    EXPECT_EQ(t.cell(0, 3), QStringLiteral("合计"));
    EXPECT_EQ(t.cell(2, 3), QStringLiteral("07/05/07"));
    EXPECT_EQ(t.cell(3, 3), QStringLiteral("123"));
    EXPECT_EQ(form3().text(), totalsText());
    EXPECT_FALSE(form3().buttonEnabled(kTotalKey));
    EXPECT_TRUE(form3().buttonEnabled(kSubtotalKey));

    // The next analysis, appended, enables 合计 again.
    putSingleColumn(state->report, 3, QStringLiteral("四班"), kToday,
                    classMarks(QStringLiteral("赵"), 5, 70));
    showAnalysis();
    EXPECT_TRUE(form3().buttonEnabled(kTotalKey));
}

TEST_F(ReportWindowTest, AReportMadeBeforeMidnightIsTotalledAsAClassReportAfter) {
    analyseThreeClasses();
    // The columns still carry 07/05/07 while today has become 07/05/08. They no longer pass as
    // single-subject columns of today, so 合计 treats them as class columns and writes its date in
    // row 1 instead of row 2.
    state->clock.fix(kToday.addDays(1));
    press(form3(), kTotalKey);
    const ReportTable& t = state->report;
    EXPECT_EQ(t.cell(0, 3), QStringLiteral("合计"));
    EXPECT_EQ(t.cell(1, 3), QStringLiteral("07/05/08"));  // where class totals put the date
    EXPECT_EQ(form3().text(), classReportText(t, state->settings));
    EXPECT_FALSE(form3().buttonEnabled(kTotalKey));
}

TEST_F(ReportWindowTest, TotalsOfAFullTableAreRefused) {
    // Every column is taken, so there is none left behind the last one to hold a total.
    for (int c = 0; c < ReportTable::kColumns; ++c)
        putSingleColumn(state->report, c, QStringLiteral("班%1").arg(c), kToday,
                        classMarks(QStringLiteral("甲"), 3, 70));
    showAnalysis();
    const QString shown = form3().text();
    press(form3(), kTotalKey);
    ASSERT_EQ(dialogs.messageTexts().size(), 1);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Velmora"));
    EXPECT_EQ(form3().text(), shown);
    // Column 21 is the last one. Its heading is still that of the analysis, so the refused total
    // did not write over it.
    EXPECT_EQ(state->report.cell(0, 21), QStringLiteral("期末"));
    EXPECT_TRUE(form3().buttonEnabled(kTotalKey));
}

TEST_F(ReportWindowTest, ShowingAnOpenWindowKeepsIt) {
    analyseThreeClasses();
    // Compared by address: the same window object has to be reused, since a new one would lose its
    // button states and save name.
    ReportWindow* first = &form3();
    showAnalysis();
    EXPECT_EQ(&form3(), first);
}

TEST_F(ReportWindowTest, SaveNeverWritesOverTheOpenBook) {
    analyseThreeClasses();
    state->bookPath = makeSingleBook(dir.path(QStringLiteral("一班.vmb")));
    const QByteArray book = readAll(state->bookPath);
    // The link gives the book a second name. A check that only compared the chosen path with
    // bookPath would let this save through and destroy the book.
    ASSERT_TRUE(QFile::link(state->bookPath, dir.path(QStringLiteral("报表.txt"))));
    for (const QString& chosen : {state->bookPath, dir.path(QStringLiteral("报表.txt"))}) {
        dialogs.choose(chosen);
        press(form3(), kSaveKey);
    }
    EXPECT_EQ(dialogs.messageTexts(), QStringList({QStringLiteral("存盘失败"), QStringLiteral("存盘失败")}));
    EXPECT_EQ(readAll(state->bookPath), book);
}

TEST_F(ReportWindowTest, SaveOntoAFullDiskSaysSoAndKeepsTheEarlierFile) {
    const QString disk = dir.path(QStringLiteral("disk"));
    QDir().mkpath(disk);
    // Mounting needs root, so an ordinary user's run is reported as skipped and not as failed.
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    // Unmounts on each way out of the test, a failed ASSERT included. It is declared before
    // filler, so filler is destroyed first and holds no open file on the disk when the unmount
    // runs.
    struct Unmount {
        QString at;
        ~Unmount() { ::umount(QFile::encodeName(at).constData()); }
    } unmount{disk};
    const QString earlier = disk + QStringLiteral("/报表.txt");
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The write is buffered. The closing scope flushes it while there is still space; after
        // the filler it might not fit.
        f.write("earlier report");
    }
    QFile filler(disk + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Without a buffer each write reaches the disk at once, so the first short or failed one means
    // that it is full.
    while (filler.write(QByteArray(512, 'x')) == 512) {}
    filler.close();

    analyseThreeClasses();
    dialogs.choose(earlier);
    press(form3(), kSaveKey);
    EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("存盘失败")});
    EXPECT_EQ(readAll(earlier), QByteArray("earlier report"));
    // The two are 报表.txt and filler. Hidden files are listed too, so a leftover temporary file
    // whose name starts with a dot would be counted.
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
}
