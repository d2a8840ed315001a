/*
 * Checks on Unix which permissions files get when the program writes them, and that existing files
 * are not lost. A table of makers runs the same checks over a book, a report and an .xls file,
 * each in a fresh temporary folder. The umask belongs to the whole process, so work under another
 * one goes through a helper that puts the old one back. Further tests cover rewriting through a
 * symbolic link and refusing a name already taken.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "TestBooks.h"
#include "core/Files.h"
#include "exchange/XlsFile.h"
#include "gradebook/Schema.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// The mask drops the file type bits that stat reports along with the mode, leaving the permissions
// and the setuid, setgid and sticky bits.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Runs work under the given umask and puts the test's own umask back.
void underUmask(mode_t mask, const std::function<void()>& work) {
    // umask() returns the value it replaces. A failed ASSERT inside work leaves only the lambda,
    // so the old value is still put back.
    const mode_t before = ::umask(mask);
    work();
    ::umask(before);
}

struct Maker {
    const char* what;
    std::function<bool(const QString& path, QString* error)> make;
};

// All three share one signature, so a test can loop over them; the name in front is what failure
// messages show.
const Maker kMakers[] = {
    {"book", [](const QString& p, QString* e) { return createBook(p, singleSubjectFields(), e); }},
    {"report", [](const QString& p, QString* e) { return writeWholeFile(p, "report\r\n", e); }},
    {"xls", [](const QString& p, QString* e) { return writeXlsFile(p, QByteArray(16, 'x'), e); }},
};

}  // namespace

TEST(FileMode, NewFilesGetWhatTheUmaskGives) {
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002), mode_t(027)}) {
        for (const Maker& maker : kMakers) {
            TempFolder folder;
            const QString path = folder.path(QStringLiteral("三一班.new"));
            QString error;
            underUmask(mask, [&] { ASSERT_TRUE(maker.make(path, &error)) << error.toStdString(); });
            // For example 0666 & ~027 is 0640, and under 077 it is 0600.
            EXPECT_EQ(modeOf(path), mode_t(0666 & ~mask)) << maker.what << " under umask 0" << std::oct << mask;
            // Nothing but the file itself is left in the folder.
            EXPECT_EQ(QDir(folder.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("三一班.new")})
                << maker.what;
        }
    }
}

TEST(FileMode, UmaskIsLeftAsItWas) {
    TempFolder folder;
    underUmask(023, [&] {
        ASSERT_TRUE(createBook(folder.path(QStringLiteral("a.vmb")), singleSubjectFields(), nullptr));
        // The umask can only be read by setting it; setting 023 again returns the current value
        // and changes nothing if the maker left it alone.
        const mode_t now = ::umask(023);
        EXPECT_EQ(now, mode_t(023));
    });
}

TEST(FileMode, RewrittenFileKeepsItsModeAndLinksStay) {
    TempFolder folder;
    const QString path = folder.path(QStringLiteral("报告.txt"));
    const QString link = folder.path(QStringLiteral("link.txt"));
    ASSERT_TRUE(writeWholeFile(path, "old", nullptr));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(path, link));
    // Under umask 0 a newly made file would get 0666, so finding 0640 afterwards proves that the
    // old mode was carried over.
    underUmask(0, [&] { ASSERT_TRUE(writeWholeFile(link, "new", nullptr)); });
    EXPECT_EQ(modeOf(path), mode_t(0640));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("new"));
}

TEST(FileMode, AnExistingNameIsNeverReplacedByANewFile) {
    TempFolder folder;
    const QString path = folder.path(QStringLiteral("三一班.vmb"));
    ASSERT_TRUE(writeWholeFile(path, "mine", nullptr));
    for (const Maker& maker : kMakers) {
        if (QByteArray(maker.what) == "report") continue;  // a report save replaces by design
        QString error;
        EXPECT_FALSE(maker.make(path, &error)) << maker.what;
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("mine")) << maker.what;
    }
}
#endif
