// Every command-line program on an encrypted book: refused without
// --password-file (saying how to give it) or with a wrong password, and with
// the password the same bytes out as from the plain book.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "TestBooks.h"
#include "gradebook/EncryptedBook.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// Runs a program to its end with no time limit and returns its exit code, or -1 after a crash,
// which matches none of the codes expected below. err is overwritten on each call, so it holds the
// messages of the latest run alone.
int run(const QString& program, const QStringList& args, QString* err = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. The file is closed
// when f goes out of scope, so the bytes are written out before a program is started on it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(EncryptedPrograms, RefuseWithoutThePasswordFileAndAgreeWithThePlainBookWithIt) {
    TempFolder dir;
    const QList<QVariantMap> rows = {
        {{u"学号"_s, 3010}, {u"姓名"_s, u"欧阳娜娜"_s}, {u"平时1"_s, 80}, {u"期末"_s, 75}},
        {{u"学号"_s, 3011}, {u"姓名"_s, u"司马光明"_s}, {u"平时1"_s, 60}, {u"期末"_s, 95}}};
    // Both books are made from the same rows, so any difference between their reports comes from
    // the encryption.
    const QString plain = makeSingleBook(dir.path(u"明文.vmb"_s), rows);
    const QString book = makeSingleBook(dir.path(u"加密.vmb"_s), rows);
    const QString password = dir.path(u"password.txt"_s);
    const QString wrong = dir.path(u"wrong.txt"_s);
    writeFile(password, "芝麻开门\n");
    writeFile(wrong, "芝麻关门\n");
    const QString protect = QStringLiteral(VELMORA_PROTECT);
    QString err;

    // Leaving out the password file for --encrypt exits with 2, while the refusals further down
    // exit with 1.
    EXPECT_EQ(run(protect, {u"--encrypt"_s, book}, &err), 2);
    EXPECT_TRUE(err.contains(u"--password-file"_s)) << err.toStdString();
    ASSERT_EQ(run(protect, {u"--encrypt"_s, u"--password-file"_s, password, book}, &err), 0) << err.toStdString();
    // These bytes are the baseline: each refused run below must leave the book equal to them.
    const QByteArray sealed = fileBytes(book);
    ASSERT_TRUE(sealed.startsWith("VELMORA-LOCKED"));
    EXPECT_FALSE(sealed.contains(u"欧阳娜娜"_s.toUtf8()));

    // Each program that reads or writes books, without the password and with a wrong one.
    const QString csv = dir.path(u"exam.csv"_s);
    // Changes the mark of 3010 from 75 to 99 and does not mention 3011, which lets the final check
    // tell an imported mark from an untouched one.
    writeFile(csv, u"学号,姓名,期末\n3010,欧阳娜娜,99\n"_s.toUtf8());
    const struct {
        QString program;
        QStringList args;
    } programs[] = {
        {QStringLiteral(VELMORA_REPORT), {u"--column"_s, u"期末"_s, book}},
        {QStringLiteral(VELMORA_REPORT), {u"--class"_s, u"--rank"_s, book}},
        {QStringLiteral(VELMORA_IMPORT), {csv, book}},
        {QStringLiteral(VELMORA_PACKET), {u"make"_s, u"--subject"_s, u"期末"_s, book, dir.path(u"包.vmb"_s)}},
        {protect, {u"--decrypt"_s, u"--password-file"_s, wrong, book}},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.args.join(u' ').toStdString());
        // The protect entry already carries the wrong password file in its arguments, so it runs
        // once. The other programs run twice, first without a password and then with the wrong one
        // put in front of their arguments.
        if (p.program != protect) {
            EXPECT_EQ(run(p.program, p.args, &err), 1);
            EXPECT_TRUE(err.contains(encryptedBookNeedsPasswordText())) << err.toStdString();
            EXPECT_EQ(run(p.program, QStringList{u"--password-file"_s, wrong} + p.args, &err), 1);
        } else {
            EXPECT_EQ(run(p.program, p.args, &err), 1);
        }
        // In both branches err now comes from the run with the wrong password. The message must
        // say so without giving away a student's name, and the sealed file must not have changed.
        EXPECT_TRUE(err.contains(wrongBookPasswordText())) << err.toStdString();
        EXPECT_FALSE(err.contains(u"欧阳"_s));
        EXPECT_EQ(fileBytes(book), sealed);
    }
    // A refused packet run must not leave an output file behind either.
    EXPECT_FALSE(QFile::exists(dir.path(u"包.vmb"_s)));

    // The classic reports, byte for byte as from the plain copy.
    for (const QStringList& report : {QStringList{u"--column"_s, u"期末"_s}, QStringList{u"--column"_s, u"平时1"_s}}) {
        // The reports are compared before the import below, while the two books still hold the
        // same marks.
        const QString fromPlain = dir.path(u"plain.txt"_s), fromSealed = dir.path(u"sealed.txt"_s);
        ASSERT_EQ(run(QStringLiteral(VELMORA_REPORT), report + QStringList{u"-o"_s, fromPlain, plain}, &err), 0)
            << err.toStdString();
        ASSERT_EQ(run(QStringLiteral(VELMORA_REPORT),
                      report + QStringList{u"--password-file"_s, password, u"-o"_s, fromSealed, book}, &err),
                  0)
            << err.toStdString();
        EXPECT_EQ(fileBytes(fromSealed), fileBytes(fromPlain));
        // Two empty files would also compare equal, so the report must have some content.
        EXPECT_FALSE(fileBytes(fromPlain).isEmpty());
    }

    // A write with the password lands in the sealed book and stays sealed.
    ASSERT_EQ(run(QStringLiteral(VELMORA_IMPORT), {u"--password-file"_s, password, csv, book}, &err), 0) << err.toStdString();
    // The import changed the file, and the name still cannot be found in it as plain UTF-8.
    EXPECT_NE(fileBytes(book), sealed);
    EXPECT_FALSE(fileBytes(book).contains(u"欧阳娜娜"_s.toUtf8()));
    const QString changed = dir.path(u"new.txt"_s);
    writeFile(changed, "新密码\n");
    // Decrypting with the new password shows that the change took effect. columnText can then read
    // the book directly: 99 came from the import, and 95 is the mark 3011 had from the start.
    ASSERT_EQ(run(protect, {u"--change"_s, u"--password-file"_s, password, u"--new-password-file"_s, changed, book}, &err), 0)
        << err.toStdString();
    ASSERT_EQ(run(protect, {u"--decrypt"_s, u"--password-file"_s, changed, book}, &err), 0) << err.toStdString();
    EXPECT_EQ(columnText(book, u"期末"_s), bars(u"99|95"));
}
