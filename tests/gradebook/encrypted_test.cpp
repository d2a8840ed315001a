// Books encrypted with a password to open: nothing of the book in the file's
// bytes, every write sealed whole, a failed write leaving the book and the
// connection as they were, a foreign rewrite never overwritten, and crafted
// headers refused without a crash.
#include <gtest/gtest.h>

#include <QFile>
#include <cerrno>
#include <sqlite3.h>

#include "TestBooks.h"
#include "gradebook/EditingLock.h"
#include "gradebook/EncryptedBook.h"
#include "gradebook/PasswordDigest.h"
#include "gradebook/Protection.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// Attempts count from 1, so attempt 3 takes answers[2]. Once the list is used up it returns
// nullopt, as a user who gives up would; asked counts that last call too.
struct Answers : BookPasswords {
    QStringList answers;
    int asked = 0;
    std::optional<QString> password(const QString&, int attempt) override {
        ++asked;
        if (attempt > answers.size()) return std::nullopt;
        return answers[attempt - 1];
    }
};

// Each test starts as a new process would: no key known, the passwords it gives.
struct Session {
    // The registered pointer leads to a member of this object, so a Session must outlive every
    // open that may ask for a password, and the destructor takes the pointer back before the
    // member goes.
    explicit Session(QStringList given = {u"芝麻开门"_s}) {
        answers.answers = std::move(given);
        forgetBookKeys();
        setBookPasswords(&answers);
    }
    ~Session() {
        setBookPasswords(nullptr);
        forgetBookKeys();
    }
    // The answers object stays registered and only its content changes. Forgetting the keys is
    // what forces the next open to ask again; without it a remembered key could hide a wrong
    // password.
    void restart(QStringList given) {
        forgetBookKeys();
        answers.answers = std::move(given);
        answers.asked = 0;
    }
    // As a member it is set before the constructor's body and undone after the destructor's, so
    // the cost holds for every book the test encrypts.
    ScopedEncryptionCost fast{10};
    Answers answers;
};

// The names and marks are fixed because the tests search the raw bytes for these names and expect
// 87 and 93 where nothing was written.
QList<QVariantMap> roster() {
    return {{{u"学号"_s, u"1"_s}, {u"班级"_s, u"三一"_s}, {u"姓名"_s, u"欧阳娜娜"_s}, {u"期末"_s, 87}},
            {{u"学号"_s, u"2"_s}, {u"班级"_s, u"三一"_s}, {u"姓名"_s, u"司马光明"_s}, {u"期末"_s, 93}}};
}

// The book is made plain and then encrypted in place, under the same path. Start a Session first
// so that its cost applies. The check is an EXPECT since gtest's ASSERT macros cannot be used in a
// function that returns a value.
QString encryptedBook(const TempFolder& dir, const QString& password = u"芝麻开门"_s) {
    const QString path = makeSingleBook(dir.path(u"班.vmb"_s), roster());
    QString error;
    EXPECT_TRUE(encryptBook(path, password, &error)) << error.toStdString();
    return path;
}

// Failures come back as text in angle brackets, so a comparison with the expected mark fails and
// prints the reason. Opening by path makes this a fresh connection, not the one under test.
QString markOf(const QString& path, int number) {
    QString error;
    auto db = Db::open(path, Db::Mode::ReadOnly, &error);
    if (!db) return u"<"_s + error + u">"_s;
    Stmt read(*db, u"SELECT 期末 FROM 地址薄 WHERE 学号 = ?"_s);
    read.bindText(1, QString::number(number));
    return read.next() ? read.text(0) : u"<none>"_s;
}

// An update that is refused returns early, and the transaction's destructor undoes it. Otherwise
// the result is that of the commit, so true means the mark was saved and not merely accepted.
bool setMark(Db& db, int number, int mark, QString* error = nullptr) {
    Transaction write(db);
    Stmt update(db, u"UPDATE 地址薄 SET 期末 = ? WHERE 学号 = ?"_s);
    update.bindInt(1, mark);
    update.bindText(2, QString::number(number));
    if (!update.run()) {
        if (error) *error = update.error();
        return false;
    }
    return write.commit(error);
}

void expectNothingReadable(const QByteArray& bytes) {
    EXPECT_TRUE(bytes.startsWith("VELMORA-LOCKED"));
    for (const QString& secret : {u"欧阳娜娜"_s, u"司马光明"_s, u"地址薄"_s, u"三一"_s}) {
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
        // SQLite can store text as UTF-8 or UTF-16, so both forms are searched for; size() counts
        // 16-bit units, hence twice as many bytes.
        EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)));
    }
    // This is the text every plain SQLite file begins with; finding it anywhere would mean that an
    // unencrypted image was written.
    EXPECT_FALSE(bytes.contains("SQLite format 3"));
}

TEST(EncryptedBook, HoldsNothingReadableAndKeepsEveryWrite) {
    TempFolder dir;
    Session session;
    const QString path = encryptedBook(dir);
    expectNothingReadable(fileBytes(path));
    EXPECT_EQ(columnText(path, u"姓名"_s), bars(u"欧阳娜娜|司马光明"));

    {
        auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
        ASSERT_TRUE(db && db->encrypted());
        QString error;
        ASSERT_TRUE(setMark(*db, 1, 61, &error)) << error.toStdString();
        // A statement outside any transaction commits by itself, and is sealed too.
        ASSERT_TRUE(db->exec(u"UPDATE 地址薄 SET 姓名 = '诸葛亮亮' WHERE 学号 = '2'"_s));
    }
    expectNothingReadable(fileBytes(path));
    EXPECT_FALSE(fileBytes(path).contains(u"诸葛亮亮"_s.toUtf8()));
    // A rollback journal beside the book would hold its old pages, so none may be left behind.
    EXPECT_FALSE(QFile::exists(path + u"-journal"_s));

    session.restart({u"芝麻开门"_s});
    EXPECT_EQ(markOf(path, 1), u"61"_s);
    EXPECT_EQ(columnText(path, u"姓名"_s), bars(u"欧阳娜娜|诸葛亮亮"));
    // Two opens by path came before this, one in markOf and one in columnText.
    EXPECT_EQ(session.answers.asked, 1) << "the key is asked for once, then known";
}

TEST(EncryptedBook, WrongOrMissingPasswordIsRefusedNamingNothing) {
    TempFolder dir;
    Session session;
    const QString path = encryptedBook(dir);
    const QByteArray before = fileBytes(path);

    struct Case {
        QStringList answers;
        bool opens;
        QString error;
    };
    // With no answer at all the error asks for a password; once a wrong one has been tried and the
    // answers run out, it says wrong password. The third case succeeds on attempt 3, so two
    // failures do not end the asking.
    const Case cases[] = {
        {{}, false, encryptedBookNeedsPasswordText()},
        {{u"芝麻关门"_s}, false, wrongBookPasswordText()},
        {{u"1"_s, u"2"_s, u"芝麻开门"_s}, true, {}},
        {{u"  芝麻开门\t"_s}, true, {}},  // blanks around it, as the editing password
    };
    for (const Case& c : cases) {
        session.restart(c.answers);
        QString error;
        auto db = Db::open(path, Db::Mode::ReadWrite, &error);
        EXPECT_EQ(db != nullptr, c.opens) << c.answers.join(u',').toStdString();
        if (!c.opens) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_FALSE(error.contains(u"欧阳"_s));
    }
    // With nobody registered to ask, the open must fail just as when no answer is given.
    setBookPasswords(nullptr);
    forgetBookKeys();
    QString error;
    EXPECT_FALSE(Db::open(path, Db::Mode::ReadOnly, &error));
    EXPECT_EQ(error, encryptedBookNeedsPasswordText());
    // Neither the refused opens nor the successful ones may change a byte of the book.
    EXPECT_EQ(fileBytes(path), before);
}

TEST(EncryptedBook, AFailedWriteLeavesTheBookAndTheConnectionAsSaved) {
    TempFolder dir;
    Session session;
    const QString path = encryptedBook(dir);
    auto db = Db::open(path, Db::Mode::ReadWrite, nullptr);
    ASSERT_TRUE(db);
    const QByteArray before = fileBytes(path);
    // Each pair is the system error made to occur and the SQLite code expected from it: a full
    // disk and a read-only file system.
    for (const auto& [failure, code] : {std::pair{ENOSPC, SQLITE_FULL}, std::pair{EROFS, SQLITE_READONLY}}) {
        {
            // Declared before the transaction, so the failure is still in force when the
            // transaction is destroyed; it ends with this block, and the checks after it run with
            // writing restored.
            ScopedEncryptedWriteFailure broken(failure);
            Transaction write(*db);
            Stmt update(*db, u"UPDATE 地址薄 SET 期末 = 5 WHERE 学号 = '1'"_s);
            // The statement itself succeeds, as the failure strikes only when the book is written
            // out at commit.
            ASSERT_TRUE(update.run());
            QString error;
            EXPECT_FALSE(write.commit(&error));
            // The low byte of an extended SQLite result code is its primary code, so any finer
            // variant also matches.
            EXPECT_EQ(write.failedCode() & 0xff, code);
            // Nor does a write outside a transaction pass unseen.
            EXPECT_FALSE(db->exec(u"UPDATE 地址薄 SET 期末 = 6 WHERE 学号 = '1'"_s));
        }
        EXPECT_EQ(fileBytes(path), before);
        // The same connection is read, not a new one: it must show 87 and neither the 5 nor the 6
        // that failed to be saved.
        Stmt read(*db, u"SELECT 期末 FROM 地址薄 WHERE 学号 = '1'"_s);
        ASSERT_TRUE(read.next());
        EXPECT_EQ(read.text(0), u"87"_s) << "the connection went back to what is on disk";
        EXPECT_EQ(Stmt(*db, u"PRAGMA integrity_check"_s).next(), true);
    }
    EXPECT_EQ(bookFailureText(SQLITE_FULL, {}, u"保存"_s), u"磁盘已满，不能保存。"_s);
    // After two failures the connection must still be able to save. The book is then reopened with
    // no key known, so the 70 is read from the file.
    ASSERT_TRUE(setMark(*db, 1, 70));
    db.reset();
    session.restart({u"芝麻开门"_s});
    EXPECT_EQ(markOf(path, 1), u"70"_s);
}

TEST(EncryptedBook, ConnectionsShareTheImageAndNeverOverwriteAForeignRewrite) {
    TempFolder dir;
    Session session;
    const QString path = encryptedBook(dir);
    auto first = Db::open(path, Db::Mode::ReadWrite, nullptr);
    auto second = Db::open(path, Db::Mode::ReadWrite, nullptr);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(setMark(*first, 2, 50));
    Stmt seen(*second, u"SELECT 期末 FROM 地址薄 WHERE 学号 = '2'"_s);
    ASSERT_TRUE(seen.next());
    EXPECT_EQ(seen.text(0), u"50"_s);
    // Ends the read, so that it does not stay open on this connection while the writes below go
    // on.
    seen.reset();
    ASSERT_TRUE(setMark(*second, 2, 51));

    // Another program puts its own version in place (here: the book as it was).
    const QByteArray theirs = fileBytes(path);
    // The file is removed and created anew with the very same bytes, so comparing contents could
    // not reveal the change; the commit has to notice that this is no longer the file it opened.
    ASSERT_TRUE(QFile::remove(path));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(theirs);
    }
    QString error;
    Transaction write(*first);
    ASSERT_TRUE(Stmt(*first, u"UPDATE 地址薄 SET 期末 = 1 WHERE 学号 = '1'"_s).run());
    EXPECT_FALSE(write.commit(&error));
    // The extended code is compared whole here, since the plain read-only code would not tell a
    // replaced file from one that cannot be written.
    EXPECT_EQ(write.failedCode(), SQLITE_READONLY_DBMOVED);
    EXPECT_TRUE(bookFailureText(write.failedCode(), error, u"保存"_s).contains(u"另一个程序"_s));
    EXPECT_EQ(fileBytes(path), theirs);
}

TEST(EncryptedBook, PasswordChangesAndDecryptionRewriteInOneStep) {
    TempFolder dir;
    Session session;
    const QString path = encryptedBook(dir);
    QString error;
    // Kept open across the password change on purpose, to show that a connection does not go on
    // sealing with the key it started with.
    auto open = Db::open(path, Db::Mode::ReadWrite, &error);
    ASSERT_TRUE(open);
    ASSERT_TRUE(changeBookPassword(path, u"新密码"_s, &error)) << error.toStdString();
    // The connection open meanwhile goes on writing under the new key.
    ASSERT_TRUE(setMark(*open, 1, 99));
    open.reset();
    expectNothingReadable(fileBytes(path));

    session.restart({u"芝麻开门"_s});
    EXPECT_FALSE(Db::open(path, Db::Mode::ReadOnly, &error));
    EXPECT_EQ(error, wrongBookPasswordText());
    session.restart({u"新密码"_s});
    EXPECT_EQ(markOf(path, 1), u"99"_s);

    // The book is already encrypted, so encrypting it again must be refused.
    EXPECT_FALSE(encryptBook(path, u"x"_s, &error));
    // No password is passed: the key is known from the open in markOf just before.
    ASSERT_TRUE(decryptBook(path, &error)) << error.toStdString();
    EXPECT_TRUE(fileBytes(path).startsWith("SQLite format 3"));
    EXPECT_FALSE(Db::open(path, Db::Mode::ReadOnly, nullptr)->encrypted());
    // 99 was written after the password change and 93 is from the roster, so both came through the
    // rewriting.
    EXPECT_EQ(columnText(path, u"期末"_s), bars(u"99|93"));
    EXPECT_FALSE(decryptBook(path, &error));
    // The book is plain again by now, so it is the blank password that gets refused.
    EXPECT_FALSE(encryptBook(path, u"  "_s, &error));
}

TEST(EncryptedBook, TheEditingLockHoldsInside) {
    TempFolder dir;
    Session session;
    ScopedPasswordIterations quick{1000};
    const QString plain = makeSingleBook(dir.path(u"班.vmb"_s), roster());
    ASSERT_TRUE(writeProtection(plain, u"abc"_s, u"y"_s, u"n"_s));
    // The lock is lifted for the encryption and set again after it, so the refusal below comes
    // from the protection stored inside the encrypted book.
    unlockBook(plain);
    QString error;
    ASSERT_TRUE(encryptBook(plain, u"芝麻开门"_s, &error)) << error.toStdString();
    lockBook(plain);
    auto db = Db::open(plain, Db::Mode::ReadWrite, nullptr);
    ASSERT_TRUE(db && db->guarded());
    EXPECT_FALSE(setMark(*db, 1, 10));
    // Unlocking takes effect on the connection already open; it is not opened again before the
    // next write.
    ASSERT_TRUE(unlockWithPassword(plain, u"abc"_s, &error)) << error.toStdString();
    EXPECT_TRUE(setMark(*db, 1, 10));
}

TEST(EncryptedBook, CraftedFilesAreRefusedAsDamaged) {
    TempFolder dir;
    Session session;
    const QString path = encryptedBook(dir);
    const QByteArray good = fileBytes(path);
    struct Case {
        const char* name;
        int at;  // byte to change (from the end when negative), or -1000 to cut the file
        char value;
    };
    // Each case spoils one part of the file. The offset -1 means the last byte, where the tag
    // ends; the cut leaves 70 bytes, so the file stops well short of the image byte at 200.
    const Case cases[] = {
        {"a byte of the image", 200, 'x'},     {"the tag", -1, 'x'},   {"the salt", 20, 'x'},
        {"the cost", 17, char(30)},            {"scrypt's r", 18, char(0)}, {"the nonce", 60, 'x'},
        {"a later version", 15, char(2)},      {"cut short", -1000, 0},
    };
    for (const Case& c : cases) {
        // Every case starts from the good copy, so damage does not add up and each refusal has a
        // single cause.
        QByteArray bytes = good;
        if (c.at == -1000)
            bytes.truncate(70);
        else
            bytes[c.at < 0 ? bytes.size() + c.at : c.at] = c.value;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // The right password is given and no key is remembered, so the refusal can only be due to
        // the damaged bytes.
        session.restart({u"芝麻开门"_s});
        QString error;
        EXPECT_FALSE(Db::open(path, Db::Mode::ReadOnly, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_FALSE(error.contains(u"欧阳"_s)) << c.name;
    }
}

}  // namespace
