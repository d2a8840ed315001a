// The crash test is only as good as its judgement of what a killed write left.
#include <gtest/gtest.h>

#include "TestBooks.h"
#include "Verdicts.h"

using namespace velmora::crash;

namespace {

// Rows of one value each, "abc" giving a, b, c.
Rows rows(const char* letters) {
    Rows out;
    for (const char* c = letters; *c; ++c) out.push_back({QString(QLatin1Char(*c))});
    return out;
}

struct PrefixCase {
    const char *old, *done, *now;
    Outcome expected;
};

TEST(CrashVerdict, RowsWrittenInOrderLeaveOldRowsOrACommittedPrefix) {
    const PrefixCase cases[] = {
        // every row updated
        {"abc", "ABC", "abc", Outcome::Old},
        {"abc", "ABC", "Abc", Outcome::Prefix},
        {"abc", "ABC", "ABC", Outcome::Complete},
        {"abc", "ABC", "aBc", Outcome::Lost},   // a new row after an old one
        {"abc", "ABC", "Axc", Outcome::Lost},   // neither old nor new
        // a row the write leaves as it was counts as either
        {"abc", "AbC", "Abc", Outcome::Prefix},
        {"abc", "AbC", "abC", Outcome::Lost},
        {"abc", "abc", "abc", Outcome::Old},
        // rows appended
        {"a", "aBC", "a", Outcome::Old},
        {"a", "aBC", "aB", Outcome::Prefix},
        {"a", "aBC", "aBC", Outcome::Complete},
        {"a", "aBC", "aC", Outcome::Lost},
        {"a", "aBC", "aBCD", Outcome::Lost},
        {"a", "aBC", "", Outcome::Lost},
        {"a", "aBC", "xB", Outcome::Lost},
    };
    for (const PrefixCase& c : cases)
        EXPECT_EQ(prefixVerdict(rows(c.old), rows(c.done), rows(c.now)).outcome, c.expected)
            << c.old << " -> " << c.done << ", found " << c.now;
}

TEST(CrashVerdict, AnOutputIsAbsentOldOrComplete) {
    velmora::test::TempFolder folder;
    const QString path = folder.path(QStringLiteral("输出.doc"));
    const QByteArray old = "old report\r\n", complete = "the complete report\r\n";
    auto found = [&](const QByteArray* bytes, bool hadOld) {
        QFile::remove(path);
        if (bytes) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*bytes);
        }
        return outputVerdict(path, old, hadOld, complete).outcome;
    };
    const QByteArray truncated = complete.left(7), empty;
    EXPECT_EQ(found(nullptr, false), Outcome::Old);
    EXPECT_EQ(found(nullptr, true), Outcome::Lost);
    EXPECT_EQ(found(&old, true), Outcome::Old);
    EXPECT_EQ(found(&complete, true), Outcome::Complete);
    EXPECT_EQ(found(&complete, false), Outcome::Complete);
    EXPECT_EQ(found(&truncated, false), Outcome::Lost);
    EXPECT_EQ(found(&empty, true), Outcome::Lost);
    EXPECT_EQ(found(&old, false), Outcome::Lost);  // not there before, so not the old one
}

}  // namespace
