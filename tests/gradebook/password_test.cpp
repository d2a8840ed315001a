/*
 * Checks how a book's password is turned into a digest, compared and stored in the one-row
 * protection table. The digest tests work on strings alone; the WriteProtection tests write real
 * books in a temporary folder and read the record back through a separate read. Books of the older
 * form, with the plain password in a column of 10 characters, are built here to show that they
 * still match, are widened when written and are upgraded. Changing a password that is already set
 * needs unlockWithPassword first, and lockBook ends that.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include "TestBooks.h"
#include "gradebook/EditingLock.h"
#include "gradebook/PasswordDigest.h"
#include "gradebook/Protection.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// A low count keeps the tests quick. The digest text carries its own count, so passwordMatches
// needs no matching setting.
constexpr int kFast = 1000;

// "密码pw" with the salt bytes 1 to 16 and 1000 iterations, made with Python's
// hashlib.pbkdf2_hmac, so the digest is checked against another implementation.
const QString kKnownDigest = QStringLiteral(
    "pbkdf2-sha256$1000$AQIDBAUGBwgJCgsMDQ4PEA==$Xxtw0MkkmEBpJlajLbUhRlIYlEmXUUawvzItYUMllQI=");

// A failed read is reported but does not stop the test, and the caller then gets whatever the
// record holds.
ProtectionRecord record(const QString& path) {
    ProtectionRecord r;
    QString error;
    EXPECT_TRUE(readProtectionRecord(path, &r, &error)) << error.toStdString();
    return r;
}

// A book as written before the digest form: mtext is Text 10 and holds the
// password itself. A second record and an extra column must survive a rebuild.
QString makeOldBook(const QString& path, const QString& password) {
    // Starts from a book of the present form and replaces only its protection table. The password
    // is pasted into the SQL as it is, so it must not contain a single quote.
    makeSingleBook(path);
    execSql(path,
            QStringLiteral("DROP TABLE mtable;"
                           "CREATE TABLE mtable (\"Au_ID\" INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " \"mtext\" TEXT CHECK (length(\"mtext\") <= 10),"
                           " \"otext\" TEXT CHECK (length(\"otext\") <= 12),"
                           " \"etext\" TEXT CHECK (length(\"etext\") <= 4), \"note\" TEXT) STRICT;"
                           "INSERT INTO mtable VALUES (7, '%1', 'n', 'y', '旧');"
                           "INSERT INTO mtable VALUES (9, 'second', 'x', 'z', NULL);")
                .arg(password));
    return path;
}

}  // namespace

TEST(PasswordDigest, TextFormCarriesSchemeCountSaltAndHash) {
    const QString digest = passwordDigest(QStringLiteral("abc"));
    // 16 salt bytes take 22 base64 characters and two pads, and 32 hash bytes take 43 and one pad,
    // so the pattern fixes both lengths before they are decoded below.
    static const QRegularExpression form(
        QStringLiteral("^pbkdf2-sha256\\$600000\\$([A-Za-z0-9+/]{22}==)\\$([A-Za-z0-9+/]{43}=)$"));
    const auto m = form.match(digest);
    ASSERT_TRUE(m.hasMatch()) << digest.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(m.captured(1).toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(m.captured(2).toLatin1()).size(), 32);
    EXPECT_GT(digest.size(), 10);
    EXPECT_TRUE(isPasswordDigest(digest));
    // This test runs outside the fixture that lowers the count, so the full default applies, the
    // 600000 of the pattern above.
    EXPECT_EQ(passwordIterations(), kPasswordIterations);
}

TEST(PasswordDigest, EveryDigestHasItsOwnSaltAndNoneIsNomima) {
    // nomima is the stored mark for "no password". Typed as a password it must still become a
    // digest, or the book would count as having none. Two digests of the same word differ because
    // each has its own salt, yet both match.
    const QString first = passwordDigest(QStringLiteral("nomima"), kFast);
    const QString second = passwordDigest(QStringLiteral("nomima"), kFast);
    EXPECT_NE(first, second);
    for (const QString& d : {first, second}) {
        EXPECT_NE(d, kNoPassword);
        EXPECT_TRUE(d.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
        EXPECT_TRUE(passwordMatches(QStringLiteral("nomima"), d));
    }
    // A count of zero gives an empty text, not a digest made without any rounds.
    EXPECT_TRUE(passwordDigest(QStringLiteral("x"), 0).isEmpty());
}

TEST(PasswordDigest, VerifiesWithTheCountAndSaltWrittenInTheText) {
    EXPECT_TRUE(passwordMatches(QStringLiteral("密码pw"), kKnownDigest));
    // White space around the entered password is ignored, tabs included, but a space inside it and
    // the case of letters count, as the next two lines show.
    EXPECT_TRUE(passwordMatches(QStringLiteral("  密码pw \t"), kKnownDigest));
    EXPECT_FALSE(passwordMatches(QStringLiteral("密码PW"), kKnownDigest));
    EXPECT_FALSE(passwordMatches(QStringLiteral("密 码pw"), kKnownDigest));
}

TEST(PasswordMatches, DigestsPlainPasswordsAndMalformedValues) {
    // Made from a text with spaces around it: that plain "abc" matches below shows that trimming
    // also happens when the digest is made.
    const QString abc = passwordDigest(QStringLiteral("  abc "), kFast);
    QString hashChanged = kKnownDigest;
    // Changes one character to another valid base64 character, so the text still has the right
    // form and has to be refused by comparing the hash.
    hashChanged.replace(QStringLiteral("$Xxtw"), QStringLiteral("$Xxtx"));
    // Plain stored passwords are compared with both sides trimmed, and only up to the 10
    // characters of the old column: 0123456789 matches itself, 0123456789a does not. The mark
    // nomima matches nothing, not even when nomima is entered, so a book without a password cannot
    // be opened by typing the mark.
    struct Case {
        QString entered, stored;
        bool matches;
    } cases[] = {
        {QStringLiteral("abc"), abc, true},
        {QStringLiteral(" abc  "), abc, true},
        {QStringLiteral("abcd"), abc, false},
        {QString(), abc, false},
        // plain passwords of books written earlier
        {QStringLiteral(" abc"), QStringLiteral("abc  "), true},
        {QStringLiteral("abd"), QStringLiteral("abc"), false},
        {QStringLiteral("0123456789"), QStringLiteral("0123456789"), true},
        {QStringLiteral("0123456789a"), QStringLiteral("0123456789a"), false},
        {QStringLiteral("nomima"), QStringLiteral("nomima"), false},
        {QStringLiteral("nomima"), QStringLiteral(" nomima "), false},
        // damaged or foreign digests match nothing
        {QStringLiteral("密码pw"), hashChanged, false},
        {QStringLiteral("密码pw"), kKnownDigest.left(kKnownDigest.size() - 4), false},
        {QStringLiteral("密码pw"),
         QString(kKnownDigest).replace(QStringLiteral("$1000$"), QStringLiteral("$999$")), false},
        {QStringLiteral("密码pw"),
         QString(kKnownDigest).replace(QStringLiteral("$1000$"), QStringLiteral("$0$")), false},
        {QStringLiteral("密码pw"),
         QString(kKnownDigest).replace(QStringLiteral("$1000$"), QStringLiteral("$-5$")), false},
        {QStringLiteral("密码pw"),
         QString(kKnownDigest).replace(QStringLiteral("$1000$"), QStringLiteral("$999999999$")),
         false},
        {QStringLiteral("密码pw"),
         QString(kKnownDigest).replace(QStringLiteral("sha256"), QStringLiteral("sha1")), false},
        {QStringLiteral("密码pw"), kKnownDigest + QStringLiteral("$"), false},
        {QStringLiteral("密码pw"),
         QString(kKnownDigest).replace(QStringLiteral("AQID"), QStringLiteral("AQ*D")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passwordMatches(c.entered, c.stored), c.matches)
            << c.entered.toStdString() << " / " << c.stored.toStdString();
}

class WriteProtection : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees another's books. The lowered
    // count also reaches digests that writeProtection makes itself, which is why they start with
    // pbkdf2-sha256$1000$.
    TempFolder dir;
    ScopedPasswordIterations fast{kFast};
};

TEST_F(WriteProtection, StoresTheDigestOrNomimaWithTheFlags) {
    const QString book = makeSingleBook(dir.path(QStringLiteral("三一班.vmb")));
    QString error;
    // The first flag goes to etext and the second to otext, the reverse of their order in the
    // table; swapping them would compile without a warning.
    ASSERT_TRUE(writeProtection(book, QStringLiteral(" 秘密 "), QStringLiteral("y"),
                                QStringLiteral("n"), &error))
        << error.toStdString();
    ProtectionRecord r = record(book);
    EXPECT_TRUE(r.mtext.startsWith(QStringLiteral("pbkdf2-sha256$1000$"))) << r.mtext.toStdString();
    EXPECT_TRUE(passwordMatches(QStringLiteral("秘密"), r.mtext));
    EXPECT_EQ(r.etext, QStringLiteral("y"));
    EXPECT_EQ(r.otext, QStringLiteral("n"));

    // Clearing it is refused until the password is given, as the window asks for the old one.
    EXPECT_FALSE(writeProtection(book, std::nullopt, QStringLiteral("n"), QStringLiteral("y"), &error));
    ASSERT_TRUE(unlockWithPassword(book, QStringLiteral("秘密"), &error)) << error.toStdString();
    // std::nullopt clears the password, which stores the mark nomima, not an empty text or null.
    ASSERT_TRUE(
        writeProtection(book, std::nullopt, QStringLiteral("n"), QStringLiteral("y"), &error));
    lockBook(book);
    r = record(book);
    EXPECT_EQ(r.mtext, kNoPassword);
    EXPECT_EQ(r.etext, QStringLiteral("n"));
    EXPECT_EQ(r.otext, QStringLiteral("y"));
}

TEST_F(WriteProtection, WidensAnOldTextTenColumnKeepingEveryValue) {
    const QString book = makeOldBook(dir.path(QStringLiteral("old.vmb")), QStringLiteral("abc"));
    // Ten characters cannot hold a digest, so the write below has to rebuild the table with a
    // wider mtext.
    EXPECT_EQ(record(book).mtextSize, 10);
    QString error;
    ASSERT_TRUE(unlockWithPassword(book, QStringLiteral("abc"), &error)) << error.toStdString();
    // A failed ASSERT returns from the test at once; the guard locks the book again even then. It
    // is declared before db and rows, so these are closed first.
    const auto relock = qScopeGuard([&] { lockBook(book); });
    ASSERT_TRUE(writeProtection(book, QStringLiteral("新密码"), QStringLiteral("y"),
                                QStringLiteral("n"), &error))
        << error.toStdString();
    EXPECT_EQ(record(book).mtextSize, 255);

    auto db = Db::open(book, Db::Mode::ReadOnly, nullptr);
    Stmt rows(*db,
              QStringLiteral("SELECT Au_ID, mtext, otext, etext, note FROM mtable ORDER BY rowid"));
    ASSERT_TRUE(rows.next());
    // The write changes the first record only: it keeps its key 7 and its note, while record 9
    // must come through the rebuild with every value as it was, the null note included.
    EXPECT_EQ(rows.integer(0), 7);
    EXPECT_TRUE(passwordMatches(QStringLiteral("新密码"), rows.text(1)));
    EXPECT_EQ(rows.text(2), QStringLiteral("n"));
    EXPECT_EQ(rows.text(3), QStringLiteral("y"));
    EXPECT_EQ(rows.text(4), QStringLiteral("旧"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.integer(0), 9);
    EXPECT_EQ(rows.text(1), QStringLiteral("second"));
    EXPECT_EQ(rows.text(2), QStringLiteral("x"));
    EXPECT_EQ(rows.text(3), QStringLiteral("z"));
    EXPECT_TRUE(rows.isNull(4));
    EXPECT_FALSE(rows.next());
    // The widened table still refuses what the column cannot hold.
    EXPECT_FALSE(db->exec(QStringLiteral("UPDATE mtable SET mtext = printf('%.256c', 'x')")));
}

TEST_F(WriteProtection, ReportsAFailureAndLeavesTheBookUnchanged) {
    const QString readOnly = makeSingleBook(dir.path(QStringLiteral("只读.vmb")));
    ASSERT_TRUE(
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString noTable = makeSingleBook(dir.path(QStringLiteral("无表.vmb")));
    execSql(noTable, QStringLiteral("DROP TABLE mtable"));
    const QString noRecord =
        makeOldBook(dir.path(QStringLiteral("无记录.vmb")), QStringLiteral("abc"));
    // The table stays, narrow and without a row to update. This book is read again at the end to
    // see the width of its column.
    execSql(noRecord, QStringLiteral("DELETE FROM mtable"));
    const QString notABook = dir.path(QStringLiteral("文本.vmb"));
    QFile text(notABook);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a grade book at all, just some text long enough to look like a header");
    text.close();

    // Five different causes: no write permission, no table, no record, not a database, and no
    // file. Each must return false and also give a reason.
    for (const QString& path :
         {readOnly, noTable, noRecord, notABook, dir.path(QStringLiteral("缺.vmb"))}) {
        QString error;
        EXPECT_FALSE(writeProtection(path, QStringLiteral("abc"), QStringLiteral("y"),
                                     QStringLiteral("n"), &error))
            << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
    }
    const ProtectionRecord r = record(readOnly);
    EXPECT_EQ(r.mtext, kNoPassword);
    EXPECT_EQ(r.etext, QStringLiteral("n"));
    // The rebuild was rolled back with the failed write: the column is as narrow as before.
    auto db = Db::open(noRecord, Db::Mode::ReadOnly, nullptr);
    QList<FieldDef> fields;
    // Field 1 is mtext, after Au_ID. value() gives a default field if the list is too short, so a
    // failed read cannot crash here.
    ASSERT_TRUE(readFields(*db, kProtectionTable, &fields, nullptr));
    EXPECT_EQ(fields.value(1).textSize, 10);
    // SQLite can create a missing file when it opens it, so a failed write is checked for leaving
    // a new one behind.
    EXPECT_FALSE(QFile::exists(dir.path(QStringLiteral("缺.vmb"))));
}

TEST_F(WriteProtection, UpgradesAMatchedPlainPasswordKeepingTheFlags) {
    const QString book = makeOldBook(dir.path(QStringLiteral("old.vmb")), QStringLiteral("abc"));
    // A password that does not match is NotNeeded, not Failed, and the plain text stays as it was.
    EXPECT_EQ(upgradePlainPassword(book, QStringLiteral("abd")), PasswordUpgrade::NotNeeded);
    EXPECT_EQ(record(book).mtext, QStringLiteral("abc"));

    QString error;
    ASSERT_EQ(upgradePlainPassword(book, QStringLiteral(" abc "), &error),
              PasswordUpgrade::Upgraded)
        << error.toStdString();
    const ProtectionRecord r = record(book);
    EXPECT_TRUE(isPasswordDigest(r.mtext));
    EXPECT_TRUE(passwordMatches(QStringLiteral("abc"), r.mtext));
    EXPECT_EQ(r.otext, QStringLiteral("n"));
    EXPECT_EQ(r.etext, QStringLiteral("y"));
    EXPECT_EQ(r.mtextSize, 255);
    // The stored value is a digest by now, so there is nothing to upgrade although the password is
    // right. The mark nomima below is no plain password either, while a missing book is Failed.
    EXPECT_EQ(upgradePlainPassword(book, QStringLiteral("abc")), PasswordUpgrade::NotNeeded);

    const QString none = makeSingleBook(dir.path(QStringLiteral("new.vmb")));
    EXPECT_EQ(upgradePlainPassword(none, QStringLiteral("nomima")), PasswordUpgrade::NotNeeded);
    EXPECT_EQ(upgradePlainPassword(dir.path(QStringLiteral("缺.vmb")), QStringLiteral("abc")),
              PasswordUpgrade::Failed);
}
