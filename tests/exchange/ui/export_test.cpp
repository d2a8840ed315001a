/*
 * Checks the export to Excel from the main window's side: how a chosen file name gets its
 * extension, and what reaches the companion program. The window test opens and sorts a book,
 * queues answers for the save dialog, triggers the action, then reads the recorded prompts, the
 * clipboard and the launches. The request itself travels on the clipboard as target|book#query,
 * and the launch carries just the program's path.
 */
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include "MainWindowFixture.h"
#include "exchange/HandOver.h"

using namespace velmora;
using namespace velmora::test;

TEST(SpreadsheetName, FollowsTheExtensionRule) {
    EXPECT_EQ(spreadsheetFileName(QStringLiteral("/d/a.txt")), QStringLiteral("/d/a.xls"));
    EXPECT_EQ(spreadsheetFileName(QStringLiteral("/d/A.XLS")), QStringLiteral("/d/A.xls"));
    EXPECT_EQ(spreadsheetFileName(QStringLiteral("/d/a.xlsx")), QStringLiteral("/d/a.xlsx.xls"));
    EXPECT_EQ(spreadsheetFileName(QStringLiteral("/d/a.xls")), QStringLiteral("/d/a.xls"));
    EXPECT_EQ(spreadsheetFileName(QStringLiteral("/d/成绩")), QStringLiteral("/d/成绩.xls"));
}

TEST_F(MainWindowTest, ExportHandsTheSortedBookToTheCompanion) {
    const QString book = makeSingleBook(dir.path(QStringLiteral("三一班.vmb")),
                                        {{{QStringLiteral("学号"), QStringLiteral("1")}, {QStringLiteral("总平"), 70}},
                                         {{QStringLiteral("学号"), QStringLiteral("2")}, {QStringLiteral("总平"), 90}}});
    open(book);
    state->data1.setSortedSource(QStringLiteral("总平"), true);
    ASSERT_TRUE(state->data1.requery());
    QFile existing(dir.path(QStringLiteral("a.xls")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));

    // Drops what opening the book may have recorded, so the count of three below covers the export
    // alone.
    dialogs.clear();
    dialogs.choose(dir.path(QStringLiteral("a.txt")));  // a.xls exists: asked again
    dialogs.choose(dir.path(QStringLiteral("b")));
    trigger(u"Excel");
    ASSERT_EQ(dialogs.prompts.size(), 3);
    EXPECT_EQ(dialogs.prompts[0].kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs.prompts[0].text, QStringLiteral("Excel 97-2003 工作表(*.xls)|*.xls|Excel 工作簿(*.xlsx)|*.xlsx"));
    EXPECT_EQ(dialogs.prompts[1].text, QStringLiteral("文件重名，请另命名！"));
    EXPECT_EQ(dialogs.prompts[1].title, QStringLiteral("Velmora"));
    EXPECT_EQ(dialogs.prompts[2].kind, QStringLiteral("save"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              dir.path(QStringLiteral("b.xls")) + QStringLiteral("|") + book +
                  QStringLiteral("#Select * From 地址薄 Order By [总平]desc"));
    EXPECT_EQ(launcher.started, QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/tabwell")});

    // Cancelling the dialog hands over nothing.
    launcher.started.clear();
    // Both queued names are used up by now, so this save dialog gets no answer.
    trigger(u"Excel");
    EXPECT_TRUE(launcher.started.isEmpty());
}
