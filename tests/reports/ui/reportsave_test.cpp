/*
 * Checks two saves that have to be refused, one onto the open book and one onto a full disk. Each
 * test fills the report, queues a file name in the scripted dialogs, presses the save key, then
 * compares the bytes on disk with what was there before.
 */
#include <QDir>
#include <QFile>
#include <sys/mount.h>

#include "ReportFixture.h"

using namespace velmora;
using namespace velmora::test;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(ReportWindowTest, SaveNeverWritesOverTheOpenBook) {
    analyseThreeClasses();
    state->bookPath = makeSingleBook(dir.path(QStringLiteral("一班.vmb")));
    const QByteArray book = readAll(state->bookPath);
    // On Unix this is a symbolic link, so comparing path strings alone would miss that it leads to
    // the book.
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
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    // The destructor also runs when a failed ASSERT returns early, so the mount never outlives the
    // test.
    struct Unmount {
        QString at;
        ~Unmount() { ::umount(QFile::encodeName(at).constData()); }
    } unmount{disk};
    const QString earlier = disk + QStringLiteral("/报表.txt");
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Leaving the scope flushes this text to disk before the filler takes the remaining space.
        f.write("earlier report");
    }
    QFile filler(disk + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(512, 'x')) == 512) {}
    filler.close();

    analyseThreeClasses();
    dialogs.choose(earlier);
    press(form3(), kSaveKey);
    EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("存盘失败")});
    EXPECT_EQ(readAll(earlier), QByteArray("earlier report"));
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
}
