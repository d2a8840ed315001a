#include <gtest/gtest.h>
#include <QFile>
#include <QtEndian>

#include "TestBooks.h"
#include "gradebook/Schema.h"

using namespace velmora;
using namespace velmora::test;

// The desktop tells a book from any other SQLite file by these bytes alone, so a
// book renamed without its .vmb is still opened with Velmora.
TEST(BookFile, NewBooksOfBothKindsCarryVelmorasApplicationId) {
    TempFolder dir;
    const QStringList books = {makeSingleBook(dir.path(QStringLiteral("单科.vmb"))),
                               makeSubjectsBook(dir.path(QStringLiteral("各科.vmb")),
                                                {QStringLiteral("语文"), QStringLiteral("数学")})};
    for (const QString& path : books) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(100);
        EXPECT_EQ(header.left(16), QByteArray("SQLite format 3\0", 16));
        EXPECT_EQ(header.mid(68, 4), QByteArray("VLMR"));
        EXPECT_EQ(qFromBigEndian<quint32>(header.constData() + 68), kBookApplicationId);
    }
}
