// A book whose editing is guarded by its password takes no write from any writer
// until the password has been given: each writer is refused and the file stays
// byte for byte as it was; given the password, the same writers write.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include "TestBooks.h"
#include "app/Averages.h"
#include "exam/ExamBook.h"
#include "gradebook/BookOptions.h"
#include "gradebook/EditingLock.h"
#include "gradebook/PasswordDigest.h"
#include "gradebook/Protection.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Hashes the whole file, so a change anywhere in the book shows, not just one in the marks. The
// open is checked with EXPECT_TRUE because the ASSERT macros cannot be used in a function that
// returns a value.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Gives the book the password abc and then locks it. It returns the path, so a call can wrap the
// making of a book. A digest taken afterwards already includes the protection written here.
QString locked(const QString& path)
{
    EXPECT_TRUE(writeProtection(path, QStringLiteral("abc"), QStringLiteral("y"), QStringLiteral("n")));
    lockBook(path);
    return path;
}

// One way of writing to a book. The name labels failures and also names the book file made for
// that writer.
struct Writer {
    const char* name;
    // Writes to the book at path; true when it says it did.
    std::function<bool(const QString& path)> write;
};

// A failed bind and a refused write both come back as false. The RecordSet goes out of scope
// before the caller takes its digest.
bool onRecordSet(const QString& path, const std::function<bool(RecordSet&)>& write)
{
    RecordSet rs;
    QString error;
    return rs.bind(path, &error) && write(rs);
}

// The same for writers that work on the database directly instead of through a RecordSet; write is
// not called when the book cannot be opened.
bool onDb(const QString& path, const std::function<bool(Db&)>& write)
{
    QString error;
    auto db = Db::open(path, Db::Mode::ReadWrite, &error);
    return db && write(*db);
}

// Waits without a time limit. A crash gives -1, which would also pass a check for a code other
// than 0, so the refusals below check the message too.
int run(const QString& program, const QStringList& args, QString* err = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

TEST(LockedBook, EveryWriterIsRefusedUntilThePasswordIsGiven)
{
    // Has to be a named object: a temporary would be gone at the end of this line, before the
    // books below get their passwords.
    ScopedPasswordIterations fast{1000};
    TempFolder dir;
    const QList<QVariantMap> rows = {
        {{QStringLiteral("学号"), 3010}, {QStringLiteral("姓名"), QStringLiteral("张三")}, {QStringLiteral("平时1"), 80},
         {QStringLiteral("平时2"), 90}, {QStringLiteral("平均"), 85}, {QStringLiteral("中期"), 70}, {QStringLiteral("期末"), 75}}};
    const QString csv = dir.path(QStringLiteral("exam.csv"));
    {
        // The block closes the file before any program reads it.
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("学号,姓名,期末\n3010,张三,99\n").toUtf8());
    }
    const QString passwordFile = dir.path(QStringLiteral("password.txt"));
    {
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The line end is not part of the password, as the runs below that succeed with this file
        // show.
        f.write("abc\n");
    }
    const QStringList subjects = {QStringLiteral("语文"), QStringLiteral("数学")};
    const QList<QVariantMap> subjectRows = {
        {{QStringLiteral("学号"), 1}, {QStringLiteral("姓名"), QStringLiteral("甲")}, {QStringLiteral("班级"), QStringLiteral("一班")},
         {QStringLiteral("语文"), 90}, {QStringLiteral("数学"), 80}},
        {{QStringLiteral("学号"), 2}, {QStringLiteral("姓名"), QStringLiteral("乙")}, {QStringLiteral("班级"), QStringLiteral("一班")},
         {QStringLiteral("语文"), 70}, {QStringLiteral("数学"), 60}}};

    // The first three write through a RecordSet and the last two through a Db, so the lock is
    // tried on both paths. A new kind of writer belongs in this list.
    const QList<Writer> writers = {
        {"the grid", [](const QString& p) {
             return onRecordSet(p, [](RecordSet& rs) { return rs.setValueAt(0, rs.fieldIndex(QStringLiteral("期末")), 60); });
         }},
        {"平均分", [](const QString& p) {
             return onRecordSet(p, [](RecordSet& rs) { return computeRegularAverages(rs).completed; });
         }},
        {"总平分", [](const QString& p) {
             return onRecordSet(p, [](RecordSet& rs) {
                 return computeOverallMarks(rs, readWeights(QStringLiteral("30"), QStringLiteral("30"), QStringLiteral("40"))).completed;
             });
         }},
        {"考试设置", [](const QString& p) {
             return onDb(p, [](Db& db) {
                 ExamSettings settings;
                 settings.name = QStringLiteral("期末考试");
                 QString error;
                 return saveExamSettings(db, settings, &error);
             });
         }},
        {"book options", [](const QString& p) {
             return onDb(p, [](Db& db) { return setBookOption(db, kAutoTotalsOption, 1); });
         }},
    };
    // Each writer gets a book of its own, so what one has written cannot affect the next.
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const QString path = locked(makeSingleBook(dir.path(QString::fromUtf8(w.name) + QStringLiteral(".vmb")), rows));
        const QByteArray before = digestOf(path);
        // The writer must report the refusal itself, and the digest shows that it did not write
        // part of its data first.
        EXPECT_FALSE(w.write(path));
        EXPECT_EQ(digestOf(path), before);
        unlockBook(path);
        // After unlocking, the writer's own answer is what counts and no digest is compared. A
        // successful write need not change a value: the 平均 of 85 stored in rows is already the
        // mean of 80 and 90.
        EXPECT_TRUE(w.write(path));
        // Puts the lock back, so the path is not left unlocked once its turn is over.
        lockBook(path);
    }

    // 总分排名 from the command line: refused without the password, done with it.
    const QString book = locked(makeSubjectsBook(dir.path(QStringLiteral("各科.vmb")), subjects, subjectRows));
    const QByteArray before = digestOf(book);
    QString err;
    // The programs run in processes of their own, so here the password arrives through
    // --password-file instead of unlockBook. The refusal must name that option and leave the book
    // as it was.
    EXPECT_NE(run(QStringLiteral(VELMORA_REPORT), {QStringLiteral("--class"), QStringLiteral("--rank"), book}, &err), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("--password-file"))) << err.toStdString();
    EXPECT_EQ(digestOf(book), before);
    EXPECT_EQ(run(QStringLiteral(VELMORA_REPORT),
                  {QStringLiteral("--class"), QStringLiteral("--rank"), QStringLiteral("--password-file"), passwordFile, book}, &err),
              0)
        << err.toStdString();
    // Ranking writes its result into the book, so success has to show as a changed file.
    EXPECT_NE(digestOf(book), before);
    // The same password file for a group whose other books are not guarded: those are written too.
    const QString open = makeSubjectsBook(dir.path(QStringLiteral("不设密码.vmb")), subjects, subjectRows);
    const QByteArray openBefore = digestOf(open);
    // A password given for a book that has none is not an error, and the ranking is still written.
    EXPECT_EQ(run(QStringLiteral(VELMORA_REPORT),
                  {QStringLiteral("--class"), QStringLiteral("--rank"), QStringLiteral("--password-file"), passwordFile, open}, &err),
              0)
        << err.toStdString();
    EXPECT_NE(digestOf(open), openBefore);

    // The import with the password given, and with a wrong one.
    const QString imported = locked(makeSingleBook(dir.path(QStringLiteral("导入.vmb")), rows));
    const QByteArray unchanged = digestOf(imported);
    EXPECT_NE(run(QStringLiteral(VELMORA_IMPORT), {csv, imported}, &err), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("--password-file"))) << err.toStdString();
    EXPECT_EQ(digestOf(imported), unchanged);
    const QString wrong = dir.path(QStringLiteral("wrong.txt"));
    {
        QFile f(wrong);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Differs from the real password in its last letter.
        f.write("abd\n");
    }
    EXPECT_NE(run(QStringLiteral(VELMORA_IMPORT), {QStringLiteral("--password-file"), wrong, csv, imported}, &err), 0);
    // A wrong password gets its own message, distinct from the one that asks for a password file,
    // and again nothing is written.
    EXPECT_TRUE(err.contains(QStringLiteral("密码不对"))) << err.toStdString();
    EXPECT_EQ(digestOf(imported), unchanged);
    EXPECT_EQ(run(QStringLiteral(VELMORA_IMPORT), {QStringLiteral("--password-file"), passwordFile, csv, imported}, &err), 0)
        << err.toStdString();
    // The mark of 3010 goes from 75 to 99, so the digest must differ after an import that was let
    // through.
    EXPECT_NE(digestOf(imported), unchanged);

    // A subject packet records itself in the book it is made from.
    const QString sent = locked(makeSubjectsBook(dir.path(QStringLiteral("发出.vmb")), subjects, subjectRows));
    // Making a packet looks like reading, but it also writes to the source book, so without the
    // password it is refused like the other writers.
    const QByteArray unsent = digestOf(sent);
    // Shared by both runs below; the packet's path is added last, with the password option before
    // it in the second run.
    const QStringList make{QStringLiteral("make"), QStringLiteral("--subject"), subjects.first(), sent};
    EXPECT_NE(run(QStringLiteral(VELMORA_PACKET), make + QStringList{dir.path(QStringLiteral("包1.vmb"))}, &err), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("--password-file"))) << err.toStdString();
    EXPECT_EQ(digestOf(sent), unsent);
    // Uses another packet name than the refused run, so nothing that run might have left can get
    // in the way.
    EXPECT_EQ(run(QStringLiteral(VELMORA_PACKET),
                  make + QStringList{QStringLiteral("--password-file"), passwordFile, dir.path(QStringLiteral("包2.vmb"))}, &err),
              0)
        << err.toStdString();
}
