/*
 * Calls the Jet reading code directly, without the converter program: telling the format, naming
 * kept originals, reading values, importing a roster and converting a book with a password. A Jet
 * file is read into a database that answers SQL, and the tests query that database or the book
 * made from it. Where a file serves as a source, its bytes are checked against the fixture, and
 * for the import its modification time and folder too.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

#include "JetFixtures.h"
#include "TestBooks.h"
#include "app/Roster.h"
#include "gradebook/PasswordDigest.h"
#include "gradebook/Protection.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "legacy/JetBook.h"

namespace velmora::test {
namespace {

// Empty and missing files come out as NotJet, the same as a book in the new format, so callers get
// an answer and not an error.
TEST(JetFormat, ToldByTheHeaderAlone) {
    TempFolder dir;
    makeSingleBook(dir.path(QStringLiteral("new.vmb")));
    writeBytes(dir.path(QStringLiteral("empty.vmb")), {});
    EXPECT_EQ(jetFormat(jetFixture("jet3-generic.mdb")), JetFormat::Jet3);
    EXPECT_EQ(jetFormat(jetFixture("jet4-unicode.mdb")), JetFormat::Jet4);
    EXPECT_EQ(jetFormat(dir.path(QStringLiteral("new.vmb"))), JetFormat::NotJet);
    EXPECT_EQ(jetFormat(dir.path(QStringLiteral("empty.vmb"))), JetFormat::NotJet);
    EXPECT_EQ(jetFormat(dir.path(QStringLiteral("missing.vmb"))), JetFormat::NotJet);
}

// The mark goes before the last extension, so a.b.vmb keeps its inner dot, and a name without
// extension gets it at the end.
TEST(KeptOriginal, NamesThatSaySoAndNeverReplace) {
    TempFolder dir;
    const struct {
        const char16_t* book;
        const char16_t* kept;
    } cases[] = {{u"三一班.vmb", u"三一班.旧格式.vmb"},
                 {u"a.b.vmb", u"a.b.旧格式.vmb"},
                 {u"book", u"book.旧格式"}};
    for (const auto& c : cases) {
        const QString kept = keptOriginalPath(dir.path(QString::fromUtf16(c.book)));
        EXPECT_EQ(kept, dir.path(QString::fromUtf16(c.kept)));
        // isKeptOriginal judges a bare file name, while keptOriginalPath takes and returns a whole
        // path.
        EXPECT_TRUE(isKeptOriginal(QFileInfo(kept).fileName()));
        EXPECT_FALSE(isKeptOriginal(QString::fromUtf16(c.book)));
    }
    // The loop merely asked for this name; now a file occupies it, and the next free name carries
    // (2). That form must be recognised as well, or a folder run would take the kept file for a
    // book.
    writeBytes(dir.path(QStringLiteral("三一班.旧格式.vmb")), "x");
    EXPECT_EQ(keptOriginalPath(dir.path(QStringLiteral("三一班.vmb"))),
              dir.path(QStringLiteral("三一班.旧格式(2).vmb")));
    EXPECT_TRUE(isKeptOriginal(QStringLiteral("三一班.旧格式(2).vmb")));
}

// Types and keys as stored, and the copy served for reading refuses writes.
TEST(JetReading, ValuesAndKeysAsStored) {
    QString why;
    auto db = readJetDatabase(jetFixture("jet4-unicode.mdb"), &why);
    ASSERT_TRUE(db) << why.toStdString();
    // Table is an SQL keyword and has to stand in quotes as a table name.
    Stmt select(*db, QStringLiteral("SELECT typeof(ID), ID, Unicode FROM \"Table\" WHERE ID = 5"));
    ASSERT_TRUE(select.next());
    EXPECT_EQ(select.text(0), QStringLiteral("integer"));
    EXPECT_EQ(select.text(2), QStringLiteral("漢字仮名交じり文"));
    // pk is the column's place in the primary key counted from 1, and 0 for a column outside it.
    Stmt key(*db, QStringLiteral("SELECT pk FROM pragma_table_info('Table') WHERE name = 'ID'"));
    ASSERT_TRUE(key.next());
    EXPECT_EQ(key.integer(0), 1);

    auto gbk = openBookForReading(jetFixture("jet3-gbk-dizhibo.mdb"), &why);
    ASSERT_TRUE(gbk) << why.toStdString();
    // Unlike the database from readJetDatabase, to which the password test below adds a table,
    // this one must refuse changes.
    EXPECT_FALSE(gbk->exec(QStringLiteral("DELETE FROM 地址薄")));
    Stmt values(*gbk, QStringLiteral("SELECT A, typeof(F), G, H, I FROM 地址薄 ORDER BY rowid"));
    // The first step passes over the row "a"; the values checked belong to the second.
    ASSERT_TRUE(values.next());
    ASSERT_TRUE(values.next());
    EXPECT_EQ(values.text(0), QStringLiteral("张三李x"));
    EXPECT_EQ(values.text(1), QStringLiteral("real"));
    EXPECT_EQ(values.text(2), QStringLiteral("1974-09-21 00:00:00"));
    // Text with its four decimals kept; stored as a real, it would read 3.5.
    EXPECT_EQ(values.text(3), QStringLiteral("3.5000"));
    EXPECT_EQ(values.integer(4), 1);

    // A sound Jet file is still refused as a book when it lacks the table 地址薄, and the reason
    // names that table.
    EXPECT_FALSE(openBookForReading(jetFixture("jet3-generic.mdb"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("没有成绩表“地址薄”"))) << why.toStdString();
}

// A roster imported from a Jet book reads it where it is and writes nothing there.
TEST(JetReading, RosterImportLeavesTheSourceAlone) {
    // Separate folders, so that the listing of the source folder shows anything the import might
    // leave beside the Jet file.
    TempFolder source, target;
    const QString jet = copyJet("jet3-gbk-dizhibo.mdb", source.path(QStringLiteral("旧.vmb")));
    // Taken before the import, since equal bytes alone would not reveal a file rewritten with the
    // same content.
    const QDateTime modified = QFileInfo(jet).lastModified();
    RecordSet records;
    ASSERT_TRUE(records.bind(makeSingleBook(target.path(QStringLiteral("新.vmb")))));
    const RosterImport result = importRoster(records, jet);
    EXPECT_TRUE(result.problem.isEmpty()) << result.problem.toStdString();
    // Both rows of the source are appended, and the new book's column holds just these two
    // afterwards, so nothing else was there.
    EXPECT_EQ(result.appended, 2);
    EXPECT_EQ(columnText(target.path(QStringLiteral("新.vmb")), QStringLiteral("学号")),
              QStringList({QStringLiteral("b"), QStringLiteral("hijklmnop")}));
    EXPECT_EQ(fileBytes(jet), fileBytes(jetFixture("jet3-gbk-dizhibo.mdb")));
    EXPECT_EQ(QFileInfo(jet).lastModified(), modified);
    EXPECT_EQ(folderListing(source.root()), QStringList{QStringLiteral("旧.vmb")});

    // Copied after the listing check, which expects a single file. This import has to report a
    // problem naming the missing table.
    const QString other = copyJet("jet3-generic.mdb", source.path(QStringLiteral("other.vmb")));
    EXPECT_TRUE(importRoster(records, other).problem.contains(QStringLiteral("地址薄")));
}

// A plain password of an old book is stored as a digest in the converted book,
// and nowhere in its file as plain text.
TEST(JetConversion, PlainPasswordBecomesDigest) {
    TempFolder dir;
    const QString book = copyJet("jet3-gbk-dizhibo.mdb", dir.path(QStringLiteral("三一班.vmb")));
    QString why;
    auto read = readJetDatabase(book, &why);
    ASSERT_TRUE(read) << why.toStdString();
    // The fixtures hold no mtable; here is one as a Jet-era book has it.
    ASSERT_TRUE(read->exec(createTableSql(kProtectionTable, protectionFields(10)), &why))
        << why.toStdString();
    // The row goes into the database read from the Jet file, not into the file. The statement
    // spells out mtable, so it relies on kProtectionTable having that value.
    ASSERT_TRUE(read->exec(
        QStringLiteral("INSERT INTO mtable (mtext, otext, etext) VALUES ('qz7Pw9', 'n', 'y')")));

    JetConversion done;
    // Handing over read makes the conversion use the database with the added password row; read
    // must not be used after the move.
    ASSERT_TRUE(convertJetFile(book, &done, &why, std::move(read))) << why.toStdString();
    EXPECT_EQ(done.keptOriginal, dir.path(QStringLiteral("三一班.旧格式.vmb")));
    ProtectionRecord record;
    ASSERT_TRUE(readProtectionRecord(book, &record));
    EXPECT_FALSE(isPlainPassword(record.mtext));
    // The digest cannot be compared as text, so the check is that the old password still matches
    // it. The two flags beside it come through unchanged.
    EXPECT_TRUE(passwordMatches(QStringLiteral("qz7Pw9"), record.mtext));
    EXPECT_EQ(record.etext, QStringLiteral("y"));
    EXPECT_EQ(record.otext, QStringLiteral("n"));
    // The table was made with protectionFields(10), yet the converted book reports 255 for mtext,
    // which leaves room for the digest.
    EXPECT_EQ(record.mtextSize, 255);
    // Searches the raw file, because SQLite can leave replaced content in unused parts of a page,
    // where no query would find it.
    EXPECT_FALSE(fileBytes(book).contains("qz7Pw9"));
    EXPECT_EQ(columnText(book, QStringLiteral("A")),
              QStringList({QStringLiteral("a"), QStringLiteral("张三李x")}));
}

}  // namespace
}  // namespace velmora::test
