/*
 * Checks where the help page is looked for, given the program's folder: each case lays out a small
 * installation in a temporary folder and compares the path returned.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TestBooks.h"
#include "app/Locations.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Creates the missing parent folders first, since opening a QFile for writing does not make them.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

}  // namespace

// Found beside the program in a build tree, under share/velmora when installed,
// and named beside the program when it is nowhere.
TEST(Locations, HelpPageBesideTheProgramThenInItsSharedData) {
    struct Case {
        QStringList present;
        QString expected;
    };
    const QString beside = QStringLiteral("prefix/bin/velguide.htm");
    const QString shared = QStringLiteral("prefix/share/velmora/velguide.htm");
    // The copy beside the program wins over the shared one. A page directly under share, outside
    // share/velmora, is not picked up, so the answer is the same as with no page at all.
    const QList<Case> cases = {
        {{beside, shared}, beside},
        {{shared}, shared},
        {{}, beside},
        {{QStringLiteral("prefix/share/velguide.htm")}, beside},
    };
    for (const Case& c : cases) {
        // A new folder per case keeps the files of one case from being found in the next.
        TempFolder dir;
        for (const QString& file : c.present) touch(dir.path(file));
        EXPECT_EQ(helpPagePath(dir.path(QStringLiteral("prefix/bin"))), dir.path(c.expected))
            << c.present.join(QLatin1Char(' ')).toStdString();
    }
}
