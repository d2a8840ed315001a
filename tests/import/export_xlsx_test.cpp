/*
 * Checks the export by a round trip: a book is built in a temporary folder, exported through the
 * hand-over text and read back with the import reader. The first test covers the file name, the
 * sheet layout and the refusal to overwrite. The second stores a half mark and a status word in
 * the book, then requires the .xls and the .xlsx to give the same rows.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "TestBooks.h"
#include "exchange/Export.h"
#include "exchange/HandOver.h"
#include "exam/ExamBook.h"
#include "gradebook/RecordSet.h"
#include "import/SheetReader.h"

using namespace velmora;
using namespace velmora::test;

TEST(ExportXlsx, CompanionWritesXlsxForAnXlsxName)
{
    EXPECT_EQ(exportFileName(QStringLiteral("/d/a.xlsx")), QStringLiteral("/d/a.xlsx"));
    // The .txt ending is replaced by .xls, not followed by it.
    EXPECT_EQ(exportFileName(QStringLiteral("/d/a.txt")), QStringLiteral("/d/a.xls"));

    TempFolder dir;
    const QString book = makeSubjectsBook(dir.path(QStringLiteral("三一班.vmb")), {QStringLiteral("语文")},
                                          {{{QStringLiteral("学号"), QStringLiteral("3010")},
                                            {QStringLiteral("姓名"), QStringLiteral("欧阳小明")},
                                            {QStringLiteral("语文"), 88}},
                                           {{QStringLiteral("学号"), QStringLiteral("3011")}}});
    const QString target = dir.path(QStringLiteral("导出.xlsx"));
    QString error;
    ASSERT_TRUE(exportHandOver(handOverText(target, book, QStringLiteral("地址薄")), &error)) << error.toStdString();
    import::Workbook workbook;
    ASSERT_TRUE(import::readWorkbook(target, &workbook, &error)) << error.toStdString();
    ASSERT_EQ(workbook.sheets.size(), 1);
    // The sheet takes its name from the book 三一班.vmb, not from the target file or the table.
    EXPECT_EQ(workbook.sheets[0].name, QStringLiteral("三一班"));
    const auto& rows = workbook.sheets[0].rows;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].mid(0, 5), (QStringList{QStringLiteral("Au_ID"), QStringLiteral("学号"), QStringLiteral("班级"),
                                              QStringLiteral("姓名"), QStringLiteral("语文")}));
    // The slice starts after Au_ID. 班级 was not given for this student and arrives as an empty
    // string, and the integer 88 reads back without a decimal point.
    EXPECT_EQ(rows[1].mid(1, 4), (QStringList{QStringLiteral("3010"), QString(), QStringLiteral("欧阳小明"), QStringLiteral("88")}));
    EXPECT_EQ(rows[2].mid(1, 1), QStringList{QStringLiteral("3011")});

    // The target is never replaced.
    EXPECT_FALSE(exportHandOver(handOverText(target, book, QStringLiteral("地址薄")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("已经存在")));
}

// What the teacher sees in the book reaches both formats alike: 缺考 as a word, 87.5 exact.
TEST(ExportXlsx, KeepsStatusWordsAndExactMarksAsTheXlsDoes)
{
    TempFolder dir;
    const QString book = makeSubjectsBook(dir.path(QStringLiteral("初一.vmb")), {QStringLiteral("英语")},
                                          {{{QStringLiteral("学号"), QStringLiteral("1")}, {QStringLiteral("英语"), 88}},
                                           {{QStringLiteral("学号"), QStringLiteral("2")}, {QStringLiteral("英语"), 70}}});
    {
        // This block ends the record set's life before the book is exported below.
        RecordSet records;
        QString error;
        ASSERT_TRUE(records.bind(book, &error)) << error.toStdString();
        ExamSettings settings;
        // Half marks are saved before ExamBook is loaded, so the exam handed to writeMarkCell
        // already carries the setting when 87.5 is entered.
        settings.halfMarks = true;
        ASSERT_TRUE(saveExamSettings(*records.db(), settings, &error)) << error.toStdString();
        ExamBook exam;
        ASSERT_TRUE(ExamBook::load(*records.db(), &exam, &error));
        const int english = records.fieldIndex(QStringLiteral("英语"));
        // Record rows count from 0, while the exported sheet has its header at row 0, so records 0
        // and 1 are checked below as rows 1 and 2.
        ASSERT_TRUE(writeMarkCell(records, exam, 0, english, QStringLiteral("87.5"), &error)) << error.toStdString();
        ASSERT_TRUE(writeMarkCell(records, exam, 1, english, QStringLiteral("缺考"), &error)) << error.toStdString();
    }
    QList<QList<QStringList>> read;
    // The order matters: read[0] holds the .xls rows and read[1] the .xlsx rows.
    for (const QString& name : {QStringLiteral("导出.xls"), QStringLiteral("导出.xlsx")}) {
        QString error;
        ASSERT_TRUE(exportHandOver(handOverText(dir.path(name), book, QStringLiteral("地址薄")), &error))
            << error.toStdString();
        import::Workbook workbook;
        ASSERT_TRUE(import::readWorkbook(dir.path(name), &workbook, &error)) << error.toStdString();
        read << workbook.sheets[0].rows;
    }
    const QList<QStringList>& xlsx = read[1];
    ASSERT_EQ(xlsx.size(), 3);
    const auto english = xlsx[0].indexOf(QStringLiteral("英语"));
    ASSERT_GE(english, 0);
    EXPECT_EQ(xlsx[1][english], QStringLiteral("87.5"));
    EXPECT_EQ(xlsx[2][english], QStringLiteral("缺考"));
    EXPECT_TRUE(xlsx[0].contains(QStringLiteral("英语等级")));
    // The detailed checks look at the .xlsx alone; this comparison of all rows extends them to the
    // .xls.
    EXPECT_EQ(read[0], xlsx);
}
