// No output lands on a grade book: a book under any name, and a link to one, are
// refused as the target of every writer of outputs, and the book stays as it was.
#include <gtest/gtest.h>

#include <QFile>

#include "TestBooks.h"
#include "core/Files.h"
#include "outputs/WriteTarget.h"

using namespace velmora;
using namespace velmora::test;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

}  // namespace

TEST(SaveTargets, ABookOrALinkToOneIsNeverAnOutputsTarget)
{
    TempFolder dir;
    const QString book = makeSingleBook(dir.path(QStringLiteral("三一班.vmb")));
    // The same book under a report's name, and links to it under names outputs use.
    const QString renamed = dir.path(QStringLiteral("r.txt"));
    ASSERT_TRUE(QFile::copy(book, renamed));
    const QString link = dir.path(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(book, link));
    const QString pdfLink = dir.path(QStringLiteral("report.pdf"));
    ASSERT_TRUE(QFile::link(book, pdfLink));
    const QByteArray before = bytesOf(book);

    for (const QString& target : {book, renamed, link, pdfLink}) {
        SCOPED_TRACE(target.toStdString());
        QString error;
        EXPECT_FALSE(writeWholeFile(target, QByteArrayLiteral("report\r\n"), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("是一份成绩册"))) << error.toStdString();
        WriteTarget output(target);
        error.clear();
        EXPECT_FALSE(output.reserve(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("是一份成绩册"))) << error.toStdString();
    }
    EXPECT_EQ(bytesOf(book), before);
    EXPECT_EQ(bytesOf(renamed), before);
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    // A link to a report is still written through, as before.
    const QString report = dir.path(QStringLiteral("old.txt"));
    QFile::remove(link);
    writeWholeFile(report, QByteArrayLiteral("old"), nullptr);
    ASSERT_TRUE(QFile::link(report, link));
    QString error;
    EXPECT_TRUE(writeWholeFile(link, QByteArrayLiteral("new"), &error)) << error.toStdString();
    EXPECT_EQ(bytesOf(report), QByteArrayLiteral("new"));
}
