// A run killed while it built a file leaves its temporary file; the next run that
// writes in the folder removes it, and never one that a live run is building.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TestBooks.h"
#include "core/Files.h"
#include "gradebook/Schema.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;

namespace {

void makeFile(const QString& path, qint64 secondsAgo) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("half a book");
    f.flush();  // before the time is set, or the write sets it again
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

QStringList names(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

TEST(Leftovers, OnlyUnlockedOldTemporaryFilesOfOursAreRemoved) {
    TempFolder dir;
    const qint64 day = 24 * 3600;
    makeFile(dir.path(QStringLiteral(".velmora-new-Killed.tmp")), day);
    makeFile(dir.path(QStringLiteral(".velmora-new-Recent.tmp")), 10);        // maybe a run without the lock
    makeFile(dir.path(QStringLiteral(".velmora-new-Locked.tmp")), day);       // a live run is building it
    makeFile(dir.path(QStringLiteral(".velmora-new-x.vmb")), day);            // not our pattern
    makeFile(dir.path(QStringLiteral("成绩.tmp")), day);
    makeFile(dir.path(QStringLiteral("target")), day);
    ASSERT_TRUE(QFile::link(dir.path(QStringLiteral("target")), dir.path(QStringLiteral(".velmora-new-Link.tmp"))));
    const int held = ::open(QFile::encodeName(dir.path(QStringLiteral(".velmora-new-Locked.tmp"))).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(removeLeftoverNewFiles(dir.root()), 1);
    EXPECT_EQ(names(dir.root()),
              (QStringList{QStringLiteral(".velmora-new-Link.tmp"), QStringLiteral(".velmora-new-Locked.tmp"),
                           QStringLiteral(".velmora-new-Recent.tmp"), QStringLiteral(".velmora-new-x.vmb"),
                           QStringLiteral("target"), QStringLiteral("成绩.tmp")}));
    ::close(held);  // its run ended without removing it: now it is left over
    EXPECT_EQ(removeLeftoverNewFiles(dir.root()), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral(".velmora-new-Locked.tmp"))));
}

TEST(Leftovers, TheNextWriteInTheFolderRemovesThemButNotAFileBeingBuilt) {
    TempFolder dir;
    makeFile(dir.path(QStringLiteral(".velmora-new-Killed.tmp")), 24 * 3600);
    NewFile building(dir.path(QStringLiteral("a.txt")));
    QString error;
    ASSERT_TRUE(building.open(&error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral(".velmora-new-Killed.tmp"))));

    // Old as it may look, the file of a live NewFile stays, also when its writer
    // opens and closes it by name.
    building.close();
    makeFile(building.tempPath(), 24 * 3600);
    EXPECT_EQ(removeLeftoverNewFiles(dir.root()), 0);
    ASSERT_TRUE(building.place(false, &error)) << error.toStdString();
    EXPECT_EQ(names(dir.root()), QStringList{QStringLiteral("a.txt")});
}

// A new book is filled before it takes its name: a run killed while filling it
// leaves no empty book under the name.
TEST(Leftovers, ANewBookIsFilledBeforeItHasItsName) {
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("新.vmb"));
    QString error;
    bool sawName = true;
    ASSERT_TRUE(createBook(path, singleSubjectFields(),
                           [&](Db&, QString*) {
                               sawName = QFileInfo::exists(path);
                               return true;
                           },
                           &error))
        << error.toStdString();
    EXPECT_FALSE(sawName);
    EXPECT_FALSE(createBook(dir.path(QStringLiteral("不成.vmb")), singleSubjectFields(),
                            [](Db&, QString* why) {
                                *why = QStringLiteral("stopped");
                                return false;
                            },
                            &error));
    EXPECT_EQ(error, QStringLiteral("stopped"));
    EXPECT_EQ(names(dir.root()), QStringList{QStringLiteral("新.vmb")});
}

#endif
