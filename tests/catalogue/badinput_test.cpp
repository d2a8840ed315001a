// Bad input, one table: each row makes its files, runs one core call or one of
// the command-line programs on them, and states the outcome (success, or the
// exit status and a phrase of the message). Every file the row made is compared
// byte for byte afterwards; only the files a row names as its outputs may change.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include <functional>
#include <map>
#include <memory>

#include "TestBooks.h"
#include "app/Roster.h"
#include "core/Files.h"
#include "exchange/Export.h"
#include "exchange/HandOver.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

using namespace velmora;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

// These two names are also the mark keys in pupil() and must agree with them, because
// makeSubjectsBook gets both the list and the maps. Books from looseBook() spell the same columns
// out in their own SQL.
const QStringList kSubjects{u"语文"_s, u"数学"_s};

// What a row ran: the exit status (0 for a core call that succeeded, 1 for one
// that refused) and everything it said.
struct Outcome {
    // A row that never filled this in keeps -1. runProgram() adds -2 for a program that did not
    // finish and -3 for one that crashed. No row expects a negative status, so each of these fails
    // the row.
    int status = -1;
    QString said;
};

// Lives for exactly one row: setup fills it, action and check read it, and its destructor takes
// down what setup put up. The destructor body runs before the members are destroyed, so the folder
// behind dir still exists while the lock, the mount and the permissions are dealt with.
struct Fixture {
    TempFolder dir;
    QString book;                     // the row's main book
    // Full paths, compared as plain strings with the paths that snapshot() finds, so they have to
    // be spelt the way path() gives them. An action may still add to the list, since it is only
    // read after the action has ended.
    QStringList outputs;              // files the row may change or create
    // Closing this connection ends its open transaction and so releases the lock. The test does so
    // right after the action; the destructor covers the ways out before that.
    std::unique_ptr<Db> holder;       // a second program holding a lock
    QString mounted;                  // a tmpfs to take down afterwards
    // Set by setup when the surroundings lack something the row needs. Any text here turns the row
    // into a skipped test instead of a failed one.
    QString skip;                     // why the row cannot run here

    QString path(const QString& name) const { return dir.path(name); }
    ~Fixture() {
        // The connection is closed first, because a file still open on a mounted file system makes
        // umount fail as busy.
        holder.reset();
        // The mount has to go before the folder tree is walked and removed, as a mount point
        // cannot be deleted while something is mounted on it. It stays empty in every row that
        // does not call fullDisk().
        if (!mounted.isEmpty()) ::umount(QFile::encodeName(mounted).constData());
        // Folders made read-only must be writable again for the clean-up.
        QDirIterator it(dir.root(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) QFile::setPermissions(it.next(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

// One record keyed by column name. The class is the same for everyone, and the marks are variants,
// so a caller chooses the stored type.
QVariantMap pupil(const QString& number, const QString& name, QVariant chinese, QVariant maths) {
    return {{u"学号"_s, number}, {u"班级"_s, u"三一"_s}, {u"姓名"_s, name}, {u"语文"_s, chinese}, {u"数学"_s, maths}};
}

// Writes a book of three pupils and makes it the row's main book. A second call moves f.book to
// the newer file while the older one stays on disk, which the row with two books relies on: it
// makes 二.vmb first so that 三一班.vmb ends up as f.book. A name with a folder in it needs that
// folder to exist already.
QString goodBook(Fixture& f, const QString& name = u"三一班.vmb"_s) {
    f.book = makeSubjectsBook(f.path(name), kSubjects,
                              {pupil(u"1"_s, u"张三"_s, 90, 80), pupil(u"2"_s, u"李四"_s, 70, 50),
                               pupil(u"3"_s, u"王五"_s, 60, 100)});
    return f.book;
}

// A book in a table that is not declared STRICT, as another program may write it:
// it takes whatever it is given.
QString looseBook(Fixture& f, const QString& rows, bool withKey = true) {
    // rows is the text after VALUES, with one bracketed group for each pupil in the order 学号, 班级,
    // 姓名, 语文, 数学, for example ('1','三一','甲',90,80). The file name is fixed, so a row can hold only
    // one such book.
    f.book = f.path(u"散表.vmb"_s);
    execSql(f.book, u"CREATE TABLE mtable (Au_ID INTEGER PRIMARY KEY, mtext TEXT, otext TEXT, etext TEXT);"
                    "INSERT INTO mtable (mtext, otext, etext) VALUES ('nomima', 'y', 'n');"_s);
    // INTEGER is only an affinity in a table that is not STRICT: '九十' stays text, 1e300 stays a
    // real number, 3000000000 is kept as a 64-bit integer and -1e999 becomes minus infinity.
    // Without the key column nothing declared in the table tells two records with the same 学号
    // apart; SQLite's hidden rowid still does.
    execSql(f.book, u"CREATE TABLE 地址薄 (%1学号 TEXT, 班级 TEXT, 姓名 TEXT, 语文 INTEGER, 数学 INTEGER, "
                    "总分 INTEGER, 名次 INTEGER, 不及科目 INTEGER, 正式否 TEXT)"_s
                        .arg(withKey ? u"Au_ID INTEGER PRIMARY KEY AUTOINCREMENT, "_s : QString()));
    // The rows are joined on rather than passed through arg(), so a percent sign in them stays as
    // it is.
    execSql(f.book, u"INSERT INTO 地址薄 (学号, 班级, 姓名, 语文, 数学) VALUES "_s + rows);
    return f.book;
}

// Opening for writing empties an existing file first. The assertion only leaves this function, so
// the caller carries on; the test looks for the fatal failure once setup has returned.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The state a writer killed in the middle of a bulk update leaves: the book with
// some pages already overwritten and the rollback journal beside it.
void killedWriter(Fixture& f, const QString& folder) {
    // folder is relative to the row's folder and receives only the damaged copy. The book it is
    // copied from lies one level up, so a row can make the copy's folder read-only without
    // touching the source.
    QDir().mkpath(f.path(folder));
    QList<QVariantMap> rows;
    // The table has to be far larger than the two-page cache set below, otherwise the update would
    // fit in memory and nothing would reach the file before the end of the transaction. Every 语文
    // is 70 here, the value the rows look for after recovery.
    for (int i = 0; i < 3000; ++i) rows << pupil(QString::number(i + 1), u"学生"_s, 70, 80);
    const QString source = makeSubjectsBook(f.path(u"source.vmb"_s), kSubjects, rows);
    f.book = f.path(folder + u"/中断.vmb"_s);
    QString why;
    auto db = Db::open(source, Db::Mode::ReadWrite, &why);
    ASSERT_TRUE(db) << why.toStdString();
    // With room for two pages, SQLite must write changed pages into the database file while the
    // transaction is still open, and it saves their old contents in the journal before doing so.
    // That gives a file with new pages in it and a journal that can undo them.
    ASSERT_TRUE(db->exec(u"PRAGMA cache_size = 2; BEGIN; UPDATE 地址薄 SET 语文 = 1, 姓名 = '改'"_s, &why)) << why.toStdString();
    // Without a journal on disk the copy would be no interrupted write at all, and the rows built
    // on it would pass or fail for the wrong reason.
    ASSERT_TRUE(QFileInfo(source + u"-journal"_s).size() > 0);
    // Both files are copied while the transaction is open. After a commit or a rollback the
    // journal would be gone and the book whole again.
    ASSERT_TRUE(QFile::copy(source, f.book));
    // SQLite finds a journal by the database's name with -journal added, so the journal's copy has
    // to take the new name of the book. No connection holds a lock on the copy, which makes the
    // journal count as left over and due to be rolled back by whoever opens the book next.
    ASSERT_TRUE(QFile::copy(source + u"-journal"_s, f.book + u"-journal"_s));
    // Puts the source back to its contents before the update, which gives the next line something
    // whole to compare with. The copies are separate files and keep the unfinished state.
    db->exec(u"ROLLBACK"_s);
    ASSERT_NE(readBytes(source), readBytes(f.book)) << "the copy must hold pages of the unfinished write";
    f.outputs << source;
}

// The programs are looked for in the folder of the test executable, so they have to be built into
// the same place.
QString binary(const QString& name) { return QCoreApplication::applicationDirPath() + u"/"_s + name; }

// Runs one program to its end without a shell, so quotes, newlines and percent signs in a path
// reach it as they are.
Outcome runProgram(const QString& name, const QStringList& arguments) {
    QProcess p;
    p.start(binary(name), arguments);
    // The wait also fails when the program could not be started, so a missing binary shows up as
    // -2 as well. The limit is two minutes. After kill() a second wait collects the process before
    // its object is destroyed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-2, u"did not finish"_s};
    }
    // Messages and normal output are put into one text, errors first, so a row's phrase is found
    // whichever stream carried it.
    const QString said = QString::fromUtf8(p.readAllStandardError()) + QString::fromUtf8(p.readAllStandardOutput());
    // The exit code means nothing after a crash, so -3 takes its place and cannot be mistaken for
    // an orderly refusal with status 1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3, said};
}

// The date is fixed, so the text of a report does not depend on the day the test runs.
Outcome report(const QStringList& arguments) {
    return runProgram(u"velmora-report"_s, QStringList{u"--today"_s, u"2007-05-07"_s} + arguments);
}
// The single-subject report. Rows that use it on an undamaged book do not list the book as an
// output, so they also show that this report leaves it unchanged.
Outcome column(const QString& book) { return report({u"--column"_s, u"语文"_s, book}); }
// This form writes 总分 and 名次 back into the book, so a row in which it succeeds has to list the
// book as an output. Rows in which it is refused leave the book off the list and thereby prove
// that nothing was written.
Outcome ranked(const QString& book) { return report({u"--class"_s, u"--rank"_s, book}); }
Outcome tabwell(const QString& text) { return runProgram(u"tabwell"_s, {text}); }
// The workbook is not there when the first snapshot is taken, so it is registered here; otherwise
// a successful export would count as a file left behind.
Outcome exported(Fixture& f, const QString& book, const QString& source = u"地址薄"_s) {
    f.outputs << f.path(u"out.xls"_s);
    return tabwell(handOverText(f.path(u"out.xls"_s), book, source));
}
// Turns a yes-or-no core call with a reason into the same shape a program run gives, so one set of
// comparisons serves both.
Outcome checked(const QString& book) {
    QString why;
    return checkGradeBook(book, &why) ? Outcome{0, {}} : Outcome{1, why};
}
Outcome pasted(Fixture& f, const QString& text) {
    // A paste changes the book even when it stops halfway, so the comparison leaves the book out
    // and the rows look at its columns in their check instead.
    f.outputs << f.book;
    RecordSet rs;
    QString why;
    if (!rs.bind(f.book, &why)) return {1, why};
    // Line ends are unified before the text is split into records. This is what lets a text mixing
    // LF, CR and CRLF give three pupils in the row on mixed line ends.
    const RosterPaste r = pasteRoster(rs, normalizeLineEnds(text));
    // Status 1 does not mean that nothing was stored. When the second line of a paste holds a 学号
    // that is too long, the first line stays in the book, and the outcome is status 1 with
    // "appended 1".
    return {r.stopped || r.tooFewTabs ? 1 : 0, u"appended %1 %2"_s.arg(r.appended).arg(r.error)};
}

// Holds the book the way another program in the middle of a write does.
void lock(Fixture& f) {
    QString why;
    // The connection is kept in the fixture, because the lock lasts only as long as its
    // transaction is open.
    f.holder = Db::open(f.book, Db::Mode::ReadWrite, &why);
    // An exclusive transaction shuts out readers too in rollback-journal mode. A plain BEGIN takes
    // no lock yet, and an immediate one would still let the reports read the book.
    ASSERT_TRUE(f.holder && f.holder->exec(u"BEGIN EXCLUSIVE"_s, &why)) << why.toStdString();
}

// A 64 KiB file system, filled up but for a few bytes, holding a book and an
// earlier report.
void fullDisk(Fixture& f) {
    const QString disk = f.path(u"disk"_s);
    QDir().mkpath(disk);
    // Mounting needs privileges the test may not have. That is no failure of the code under test,
    // so the row is skipped instead of failed.
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0) {
        f.skip = u"no tmpfs can be mounted here (needs root): the full-disk row is skipped"_s;
        return;
    }
    // Noted as soon as the mount stands, so the destructor takes it down even if a later step here
    // fails.
    f.mounted = disk;
    // The book and the earlier report are written while there is still room; the filler then takes
    // what is left.
    goodBook(f, u"disk/三一班.vmb"_s);
    writeBytes(f.path(u"disk/earlier.txt"_s), "earlier report");
    QFile filler(f.path(u"disk/filler"_s));
    // Without Unbuffered, QFile would accept blocks into its own buffer and report them as
    // written, and the loop would not notice the full disk when it happens.
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(512, 'x');
    // Ends with the first block that is refused or only partly accepted. The file system is
    // limited to 64 KiB, so this takes at most 128 blocks of 512 bytes.
    while (filler.write(block) == block.size()) {}
    f.outputs << filler.fileName();
}

// One row of the table. The test runs setup, takes a snapshot, runs action, takes a second
// snapshot, compares the two and only then calls check. Files made in setup therefore belong to
// the expected state, while files made in action have to be listed in outputs.
struct Case {
    const char* name;
    std::function<void(Fixture&)> setup;
    std::function<Outcome(Fixture&)> action;
    int status;          // expected exit status; 0 is success
    // Read up to its terminating zero. An empty phrase is contained in every text, so such a row
    // tests only the status and, for a refusal, that some message was given.
    const char16_t* says;  // a phrase the outcome must contain (may be empty)
    // For what the byte comparison cannot show, mostly the contents of files listed as outputs.
    // Left empty, it is skipped.
    std::function<void(Fixture&)> check = {};
};

// Reads f.book only when the action runs, after setup has set it. The plain function pointer fits
// checked, column and ranked, which need nothing but the book.
Outcome onBook(Fixture& f, Outcome (*run)(const QString&)) { return run(f.book); }

const std::vector<Case>& cases() {
    // Built on the first call and then shared by the test, the range and the name generator, so an
    // index means the same row everywhere. A row that names no outputs demands that every file
    // stay byte for byte the same, whether it succeeds or is refused. In the row with a database
    // header the length 16 is spelt out because the header ends in a NUL, which a plain C string
    // would lose.
    static const std::vector<Case> table = {
        // ---- files that are no grade book, through every program that opens one
        {"garbage / core", [](Fixture& f) { writeBytes(f.book = f.path(u"g.vmb"_s), QByteArray(5000, '\x7f')); },
         [](Fixture& f) { return onBook(f, checked); }, 1, u"格式无法识别"},
        {"garbage / report", [](Fixture& f) { writeBytes(f.book = f.path(u"g.vmb"_s), QByteArray(5000, '\x7f')); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"g.vmb: 文件不是成绩册文件"},
        {"garbage / tabwell", [](Fixture& f) { writeBytes(f.book = f.path(u"g.vmb"_s), QByteArray(5000, '\x7f')); },
         [](Fixture& f) { return exported(f, f.book); }, 1, u"格式无法识别"},
        {"sqlite header then garbage / report",
         [](Fixture& f) { writeBytes(f.book = f.path(u"h.vmb"_s), QByteArray("SQLite format 3\0", 16) + QByteArray(8000, '\x01')); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"h.vmb: 文件不是成绩册文件"},
        {"truncated to 1 KiB / core",
         [](Fixture& f) { const QByteArray b = readBytes(goodBook(f)); writeBytes(f.book = f.path(u"t.vmb"_s), b.left(1024)); },
         [](Fixture& f) { return onBook(f, checked); }, 1, u"成绩册文件已损坏，不能打开"},
        {"truncated to half / report",
         [](Fixture& f) { const QByteArray b = readBytes(goodBook(f)); writeBytes(f.book = f.path(u"t.vmb"_s), b.left(b.size() / 2)); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"t.vmb: "},
        {"empty file / core", [](Fixture& f) { writeBytes(f.book = f.path(u"e.vmb"_s), {}); },
         [](Fixture& f) { return onBook(f, checked); }, 1, u"文件是空的"},
        {"empty file / report", [](Fixture& f) { writeBytes(f.book = f.path(u"e.vmb"_s), {}); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"e.vmb: 文件是空的"},
        {"empty file / tabwell", [](Fixture& f) { writeBytes(f.book = f.path(u"e.vmb"_s), {}); },
         [](Fixture& f) { return exported(f, f.book); }, 1, u"文件是空的"},
        {"a folder / core", [](Fixture& f) { QDir().mkpath(f.book = f.path(u"folder.vmb"_s)); },
         [](Fixture& f) { return onBook(f, checked); }, 1, u"这是一个文件夹"},
        {"a folder / report", [](Fixture& f) { QDir().mkpath(f.book = f.path(u"folder.vmb"_s)); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"folder.vmb: 这是一个文件夹"},
        {"a missing file / report", [](Fixture& f) { f.book = f.path(u"missing.vmb"_s); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"missing.vmb: 文件不存在"},
        {"a symlink loop / core",
         [](Fixture& f) { f.book = f.path(u"a.vmb"_s); QFile::link(f.path(u"b.vmb"_s), f.book); QFile::link(f.book, f.path(u"b.vmb"_s)); },
         [](Fixture& f) { return onBook(f, checked); }, 1, u"链接"},
        {"a symlink loop / report",
         [](Fixture& f) { f.book = f.path(u"a.vmb"_s); QFile::link(f.path(u"b.vmb"_s), f.book); QFile::link(f.book, f.path(u"b.vmb"_s)); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"a.vmb: 这是一个链接"},
        {"a symlink to a good book / report", [](Fixture& f) { const QString target = goodBook(f); QFile::link(target, f.book = f.path(u"link.vmb"_s)); },
         [](Fixture& f) { return onBook(f, column); }, 0, u"语文"},
        {"a database without 地址薄 / core", [](Fixture& f) { execSql(f.book = f.path(u"w.vmb"_s), u"CREATE TABLE other (a)"_s); },
         [](Fixture& f) { return onBook(f, checked); }, 1, u"文件中没有成绩表“地址薄”"},
        {"a database without 地址薄 / tabwell", [](Fixture& f) { execSql(f.book = f.path(u"w.vmb"_s), u"CREATE TABLE other (a)"_s); },
         [](Fixture& f) { return exported(f, f.book); }, 1, u"文件中没有成绩表“地址薄”"},
        {"地址薄 of three columns / report", [](Fixture& f) { execSql(f.book = f.path(u"3.vmb"_s), u"CREATE TABLE 地址薄 (a, b, c)"_s); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"列不完整"},
        {"地址薄 as a view / report",
         [](Fixture& f) { execSql(f.book = f.path(u"v.vmb"_s), u"CREATE TABLE t (a, b, c, d, e); CREATE VIEW 地址薄 AS SELECT * FROM t"_s); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"没有成绩表“地址薄”"},
        // ---- tables not declared STRICT: whatever another program stored
        {"non-STRICT, text in a mark / report", [](Fixture& f) { looseBook(f, u"('1','三一','甲','九十',80)"_s); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"统计没有完成"},
        {"non-STRICT, plain marks / report", [](Fixture& f) { looseBook(f, u"('1','三一','甲',90,80),('2','三一','乙',70,60)"_s); },
         [](Fixture& f) { return onBook(f, column); }, 0, u"语文"},
        {"mark 1e300 / single-subject report", [](Fixture& f) { looseBook(f, u"('1','三一','甲',1e300,80),('2','三一','乙',70,60)"_s); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"第 1 条记录（甲）的“语文”是 1e+300，超出了成绩的范围"},
        {"mark -inf / single-subject report", [](Fixture& f) { looseBook(f, u"('1','三一','甲',-1e999,80)"_s); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"超出了成绩的范围"},
        {"mark 1e300 / --class --rank writes nothing", [](Fixture& f) { looseBook(f, u"('1','三一','甲',1e300,80),('2','三一','乙',70,60)"_s); },
         [](Fixture& f) { return onBook(f, ranked); }, 1, u"超出了成绩的范围（-2147483648 到 2147483647），统计没有进行，成绩册没有改动"},
        {"mark 3000000000 / --class --rank", [](Fixture& f) { looseBook(f, u"('1','三一','甲',3000000000,80)"_s); },
         [](Fixture& f) { return onBook(f, ranked); }, 1, u"3000000000，超出了成绩的范围"},
        {"mark -2147483649 / single-subject report", [](Fixture& f) { looseBook(f, u"('1','三一','甲',-2147483649,80)"_s); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"超出了成绩的范围"},
        {"marks that fit but add up beyond 32 bits / --class --rank",
         [](Fixture& f) { looseBook(f, u"('1','三一','甲',2000000000,2000000000)"_s); },
         [](Fixture& f) { return onBook(f, ranked); }, 1, u"总分 4000000000 超出了总分列的范围"},
        {"repeated 学号 without Au_ID / --class --rank",
         [](Fixture& f) { looseBook(f, u"('7','三一','甲',400,410),('7','三一','乙',300,330)"_s, false); f.outputs << f.book; },
         [](Fixture& f) { return onBook(f, ranked); }, 0, u"",
         [](Fixture& f) {
             // 400 + 410 = 810 and 300 + 330 = 630. Both records carry 学号 7, so totals written
             // back by 学号 would give the two the same value; the different results show that each
             // record was addressed by itself.
             EXPECT_EQ(columnText(f.book, u"总分"_s), QStringList({u"810"_s, u"630"_s}));
             EXPECT_EQ(columnText(f.book, u"名次"_s), QStringList({u"1"_s, u"2"_s}));
         }},
        {"a 1 MB cell / the grid's model",
         [](Fixture& f) { looseBook(f, u"('1','三一','%1',90,80),('2','三一','乙',70,60)"_s.arg(QString(1 << 20, u'长'))); },
         [](Fixture& f) {
             RecordSet rs;
             QString why;
             if (!rs.bind(f.book, &why)) return Outcome{1, why};
             // The cell holds 1 << 20 = 1048576 characters. The model reports the full length here
             // while it shows a shortened text, so the row can check both.
             const RecordSet::Overlong& cut = rs.overlongCells();
             // 姓名 of a table that declares no size is held to 255 characters.
             const QString shown = rs.data(rs.index(0, 3), Qt::DisplayRole).toString();
             // The index 3 used above is 姓名, after Au_ID, 学号 and 班级. The shown text has 256
             // characters, the 255 that are kept plus the ellipsis, and its last two are therefore
             // 长…
             return Outcome{0, u"%1 cells, row %2, %3, %4 chars; shown %5 ending %6"_s.arg(cut.count).arg(cut.row).arg(rs.fieldName(cut.field)).arg(cut.length)
                                   .arg(shown.size()).arg(shown.right(2))};
         },
         0, u"1 cells, row 0, 姓名, 1048576 chars; shown 256 ending 长…"},
        {"a 1 MB cell / single-subject report",
         [](Fixture& f) { looseBook(f, u"('1','三一','%1',90,80)"_s.arg(QString(1 << 20, u'长'))); },
         [](Fixture& f) { return onBook(f, column); }, 0, u"语文"},
        // ---- permissions, locks, interrupted writes
        {"read-only file / --class --rank",
         [](Fixture& f) { QFile::setPermissions(goodBook(f), QFileDevice::ReadOwner | QFileDevice::ReadGroup); },
         [](Fixture& f) { return onBook(f, ranked); }, 1, u"只读文件，不能写入总分和名次"},
        {"read-only file / single-subject report",
         [](Fixture& f) { QFile::setPermissions(goodBook(f), QFileDevice::ReadOwner); },
         [](Fixture& f) { return onBook(f, column); }, 0, u"语文"},
        {"read-only folder / single-subject report",
         [](Fixture& f) { QDir().mkpath(f.path(u"ro"_s)); goodBook(f, u"ro/三一班.vmb"_s); QFile::setPermissions(f.path(u"ro"_s), QFileDevice::ReadOwner | QFileDevice::ExeOwner); },
         [](Fixture& f) { return onBook(f, column); }, 0, u"语文"},
        {"hot journal / report rolls it back", [](Fixture& f) { killedWriter(f, u"hot"_s); f.outputs << f.book << f.book + u"-journal"_s; },
         [](Fixture& f) { return onBook(f, column); }, 0, u"3000",
         [](Fixture& f) {
             // Looked at before the marks are read, since opening the book through SQLite to read
             // it could itself roll back a leftover journal and hide that the program had not done
             // so.
             EXPECT_FALSE(QFileInfo::exists(f.book + u"-journal"_s));
             // The interrupted update set 语文 to 1. Finding 70 in all 3000 records shows that every
             // overwritten page was restored.
             EXPECT_EQ(columnText(f.book, u"语文"_s).count(u"70"_s), 3000) << "the book is as before the interrupted write";
         }},
        {"hot journal / tabwell rolls it back", [](Fixture& f) { killedWriter(f, u"hot"_s); f.outputs << f.book << f.book + u"-journal"_s; },
         [](Fixture& f) { return exported(f, f.book); }, 0, u"",
         [](Fixture& f) { EXPECT_TRUE(QFileInfo::exists(f.path(u"out.xls"_s))); }},
        {"hot journal / core check", [](Fixture& f) { killedWriter(f, u"hot"_s); f.outputs << f.book << f.book + u"-journal"_s; },
         [](Fixture& f) { return onBook(f, checked); }, 0, u""},
        {"hot journal in a read-only folder / report",
         [](Fixture& f) { killedWriter(f, u"ro"_s); QFile::setPermissions(f.path(u"ro"_s), QFileDevice::ReadOwner | QFileDevice::ExeOwner); },
         [](Fixture& f) { return onBook(f, column); }, 1, u"没有写入这个文件或它所在文件夹的权限，无法把它恢复完整，所以不能打开"},
        {"hot journal, read-only file / core",
         [](Fixture& f) { killedWriter(f, u"hot"_s); QFile::setPermissions(f.book, QFileDevice::ReadOwner); },
         [](Fixture& f) { return onBook(f, checked); }, 1, u"无法把它恢复完整"},
        // The lock is taken in the action: reading the files for the comparison
        // would let go of a lock held by this process.
        {"locked by another program / report", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { lock(f); return onBook(f, column); }, 1, u"三一班.vmb: 成绩册正被另一个程序使用，现在不能打开"},
        {"locked by another program / tabwell", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { lock(f); return exported(f, f.book); }, 1, u"正被另一个程序使用，现在不能导出"},
        {"locked while ranking / core", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) {
             // The book opens, then another program takes it before the totals are written.
             RecordSet rs;
             QString why;
             // An expectation is used because a fatal assertion cannot stand in a function that
             // returns a value. Binding must come before the lock, otherwise the row would repeat
             // the case of a book that cannot be opened.
             EXPECT_TRUE(rs.bind(f.book, &why));
             // Taking an exclusive lock works only if the bound record set has no read still in
             // progress, so this line also depends on bind() having finished its reading.
             lock(f);
             const bool ok = rs.setValueAt(0, rs.fieldIndex(u"总分"_s), 1, &why);
             return Outcome{ok ? 0 : 1, why};
         },
         1, u"成绩册正被另一个程序使用，现在不能写入"},
        {"a full disk / -o keeps the earlier report", fullDisk,
         [](Fixture& f) { return report({u"--column"_s, u"语文"_s, u"-o"_s, f.path(u"disk/earlier.txt"_s), f.book}); }, 1,
         u"存盘失败：写入文件",
         [](Fixture& f) { EXPECT_EQ(QDir(f.path(u"disk"_s)).entryList(QDir::Files).size(), 3) << "no temporary file is left"; }},
        {"a full disk / the core writer", fullDisk,
         [](Fixture& f) {
             // 20000 bytes cannot fit beside the filler. The message promises that the old file
             // was not changed, and the comparison of earlier.txt holds it to that.
             QString why;
             return writeWholeFile(f.path(u"disk/earlier.txt"_s), QByteArray(20000, 'r'), &why) ? Outcome{0, {}} : Outcome{1, why};
         },
         1, u"原有的文件没有改动"},
        {"-o into a missing folder", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return report({u"--column"_s, u"语文"_s, u"-o"_s, f.path(u"nowhere/r.txt"_s), f.book}); }, 1, u"存盘失败"},
        // ---- output onto an input
        {"-o onto the book", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return report({u"--column"_s, u"语文"_s, u"-o"_s, f.book, f.book}); }, 1, u"输出文件就是要统计的成绩册"},
        {"-o onto the book spelt otherwise", [](Fixture& f) { goodBook(f); QDir().mkpath(f.path(u"x"_s)); },
         [](Fixture& f) {
             // The path leads through x and back, so it names the same file with a different
             // string. The folder x has to exist, because the system looks it up before it follows
             // the two dots.
             return report({u"--column"_s, u"语文"_s, u"-o"_s, f.dir.root() + u"/./x/../三一班.vmb"_s, f.book});
         },
         1, u"输出文件就是要统计的成绩册"},
        {"-o onto a symlink to the book", [](Fixture& f) { QFile::link(goodBook(f), f.path(u"l.txt"_s)); },
         [](Fixture& f) { return report({u"--column"_s, u"语文"_s, u"-o"_s, f.path(u"l.txt"_s), f.book}); }, 1, u"输出文件就是要统计的成绩册"},
        {"-o onto a hard link to the book", [](Fixture& f) { ASSERT_EQ(::link(QFile::encodeName(goodBook(f)).constData(), QFile::encodeName(f.path(u"h.txt"_s)).constData()), 0); },
         [](Fixture& f) { return report({u"--column"_s, u"语文"_s, u"-o"_s, f.path(u"h.txt"_s), f.book}); }, 1, u"输出文件就是要统计的成绩册"},
        {"-o onto the second of two books", [](Fixture& f) { goodBook(f, u"二.vmb"_s); goodBook(f); },
         [](Fixture& f) { return report({u"--column"_s, u"语文"_s, u"-o"_s, f.path(u"二.vmb"_s), f.book, f.path(u"二.vmb"_s)}); }, 1, u"二.vmb: 输出文件"},
        {"the same book twice", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return report({u"--column"_s, u"语文"_s, f.book, f.book}); }, 0, u"三一"},
        // ---- names
        {"a path with quotes", [](Fixture& f) { goodBook(f, u"a\"b'c.vmb"_s); },
         [](Fixture& f) { return onBook(f, column); }, 0, u"语文"},
        {"a path with a newline", [](Fixture& f) { goodBook(f, u"a\nb.vmb"_s); },
         [](Fixture& f) { return onBook(f, column); }, 0, u"语文"},
        {"a Chinese folder and name / tabwell", [](Fixture& f) { QDir().mkpath(f.path(u"初一年级"_s)); goodBook(f, u"初一年级/三（1）班.vmb"_s); },
         [](Fixture& f) { return exported(f, f.book); }, 0, u""},
        {"a path with % signs", [](Fixture& f) { goodBook(f, u"%1%2.vmb"_s); },
         [](Fixture& f) { return report({u"--column"_s, u"没有"_s, f.book}); }, 1, u"%1%2.vmb: 没有“没有”列"},
        // ---- injected names
        {"an injected column name / report", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return report({u"--column"_s, u"语文\"; DROP TABLE 地址薄; --"_s, f.book}); }, 1, u"没有“语文\"; DROP TABLE 地址薄; --”列"},
        {"an injected sort column / report", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return report({u"--sort"_s, u"x] ; DELETE FROM 地址薄 --"_s, u"--column"_s, u"语文"_s, f.book}); }, 1, u"没有“x] ; DELETE FROM 地址薄 --”列"},
        {"an injected subject / --class", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return report({u"--class"_s, u"--total-subjects"_s, u"语文') --"_s, f.book}); }, 1, u"成绩册中没有科目"},
        {"hand-over with foreign SQL", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return tabwell(f.path(u"out.xls"_s) + u"|"_s + f.book + u"#DELETE FROM 地址薄"_s); }, 1, u""},
        {"hand-over with an injected sort column", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return exported(f, f.book, u"Select * From 地址薄 Order By [语文]; DROP TABLE mtable; --]asc"_s); }, 1, u"没有列"},
        {"hand-over with NUL", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return tabwell(f.path(u"out.xls"_s) + u"|"_s + f.book + QChar(0) + u"#地址薄"_s); }, 1, u""},
        {"hand-over empty", [](Fixture&) {}, [](Fixture&) { return tabwell(u" "_s); }, 1, u""},
        {"hand-over onto an existing file", [](Fixture& f) { goodBook(f); writeBytes(f.path(u"old.xls"_s), "old"); },
         [](Fixture& f) { return tabwell(handOverText(f.path(u"old.xls"_s), f.book, u"地址薄"_s)); }, 1, u"已经存在，不会覆盖它"},
        {"hand-over onto the book itself", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return tabwell(handOverText(f.book, f.book, u"地址薄"_s)); }, 1, u"应以 .xls 结尾"},
        // ---- clipboard texts pasted into a roster
        // A NUL is kept as the teacher pasted it: nothing is lost, and every reader
        // of the book takes text with its length.
        {"roster paste with NUL", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return pasted(f, u"4\t三一\t赵\0六\r\n"_s); }, 0, u"appended 1",
         [](Fixture& f) { EXPECT_EQ(columnText(f.book, u"姓名"_s).last(), u"赵\0六"_s); }},
        {"roster paste of 100,000 lines", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) {
             QString text;
             // The numbers run from 10 to 100009 and so do not meet the 1, 2 and 3 already in the
             // book.
             for (int i = 0; i < 100000; ++i) text += u"%1\t三一\t学生\r\n"_s.arg(10 + i);
             return pasted(f, text);
         },
         0, u"appended 100000"},
        {"roster paste with mixed line ends", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return pasted(f, u"4\t三一\t赵\n5\t三一\t钱\r6\t三一\t孙\r\n"_s); }, 0, u"appended 3",
         [](Fixture& f) { EXPECT_EQ(columnText(f.book, u"姓名"_s).mid(3), QStringList({u"赵"_s, u"钱"_s, u"孙"_s})); }},
        {"roster paste of 4 columns", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return pasted(f, u"4\t三一\t赵\t多\r\n"_s); }, 1, u"appended 0"},
        {"roster paste with an overlong name", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return pasted(f, u"4\t三一\t一二三四五六七八九\r\n"_s); }, 1, u"appended 0"},
        {"roster paste with an overlong class", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return pasted(f, u"4\t初中一年级三班甲组\t赵\r\n"_s); }, 1, u"appended 0"},
        {"roster paste with numbers beyond 32 bits and 1e300", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return pasted(f, u"99999999999\t三一\t赵\r\n1e300\t三一\t钱\r\n"_s); }, 0, u"appended 2",
         [](Fixture& f) { EXPECT_EQ(columnText(f.book, u"学号"_s).mid(3), QStringList({u"99999999999"_s, u"1e+300"_s})); }},
        {"roster paste with a number longer than 学号", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return pasted(f, u"4\t三一\t赵\r\n1234567890123\t三一\t钱\r\n"_s); }, 1, u"appended 1",
         [](Fixture& f) { EXPECT_EQ(columnText(f.book, u"学号"_s).size(), 4); }},
        // ---- grid edits beyond what a column holds
        {"a mark of 1e300 typed into the grid", [](Fixture& f) { goodBook(f); f.outputs << f.book; },
         [](Fixture& f) {
             RecordSet rs;
             QString why;
             EXPECT_TRUE(rs.bind(f.book, &why));
             // The value arrives as text, as typed into a cell. The book is listed as an output in
             // this row, so the check reads the old mark, 90, back from the column.
             return rs.setValueAt(0, rs.fieldIndex(u"语文"_s), u"1e300"_s, &why) ? Outcome{0, {}} : Outcome{1, why};
         },
         1, u"1e300 超出了列 语文 的范围", [](Fixture& f) { EXPECT_EQ(columnText(f.book, u"语文"_s)[0], u"90"_s); }},
        {"a mark of 1e300 into a non-STRICT table", [](Fixture& f) { looseBook(f, u"('1','三一','甲',90,80)"_s); f.outputs << f.book; },
         [](Fixture& f) {
             RecordSet rs;
             QString why;
             EXPECT_TRUE(rs.bind(f.book, &why));
             // Here the value is a number and the table would store it without complaint, so the
             // refusal has to come from the record set and not from SQLite.
             return rs.setValueAt(0, rs.fieldIndex(u"语文"_s), 1e300, &why) ? Outcome{0, {}} : Outcome{1, why};
         },
         1, u"超出了列 语文 的范围", [](Fixture& f) { EXPECT_EQ(columnText(f.book, u"语文"_s)[0], u"90"_s); }},
        // ---- command lines
        {"numbers beyond 32 bits on the command line", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return report({u"--pass"_s, u"99999999999"_s, u"--column"_s, u"语文"_s, f.book}); }, 2, u"--pass needs a whole number"},
        {"an overlong column name", [](Fixture& f) { goodBook(f); },
         [](Fixture& f) { return report({u"--column"_s, QString(30000, u'列'), f.book}); }, 1, u"三一班.vmb: 没有"},
    };
    return table;
}

// Every file under the folder (not following links), with its bytes.
std::map<QString, QByteArray> snapshot(const QString& root) {
    std::map<QString, QByteArray> files;
    // System is needed for links that lead nowhere, such as the symlink loops, which Qt otherwise
    // leaves out. Without FollowSymlinks the walk does not enter linked folders.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // A link is recorded by its target instead of by the bytes behind it. A loop has no bytes
        // to read, and a program that replaced a link by a real file would show up as a change.
        files[path] = info.isSymLink() ? ("-> " + QFile::encodeName(info.symLinkTarget())) : readBytes(path);
    }
    return files;
}

// The parameter is a row number for cases(), not the row itself.
class BadInput : public ::testing::TestWithParam<size_t> {};

TEST_P(BadInput, EndsInTheDescribedBehaviourOrAClearMessageAndLeavesItsInputsAlone) {
    const Case& c = cases()[GetParam()];
    Fixture f;
    c.setup(f);
    // A fatal assertion inside a helper ends only that helper, so setup may have returned with
    // half its files made. Running the action on those would give a misleading outcome.
    if (HasFatalFailure()) return;
    if (!f.skip.isEmpty()) GTEST_SKIP() << f.skip.toStdString();
    // Taken after setup and before the action, so any difference found later was made by the
    // action.
    const std::map<QString, QByteArray> before = snapshot(f.dir.root());
    const Outcome out = c.action(f);
    // Any lock is let go before the files are read again and before check opens the book, which a
    // lock still held would prevent.
    f.holder.reset();
    // CATALOGUE_TABLE=1 prints each row's outcome, for the notes on the issue.
    if (qEnvironmentVariableIsSet("CATALOGUE_TABLE"))
        std::printf("| %s | %d | %s |\n", c.name, out.status,
                    out.said.simplified().replace(f.dir.root(), u"…"_s).left(150).toUtf8().constData());
    EXPECT_EQ(out.status, c.status) << out.said.toStdString();
    // The message on failure is cut to 2000 characters, because some rows work with very long
    // texts.
    EXPECT_TRUE(out.said.contains(QString::fromUtf16(c.says))) << out.said.left(2000).toStdString();
    if (c.status != 0) {
        EXPECT_FALSE(out.said.trimmed().isEmpty()) << "a refusal says why";
    }
    // AddressSanitizer ends a program with status 1 by default, the same as a refusal, and the
    // undefined-behaviour sanitizer may only print and carry on. The text is searched so that
    // neither can pass as an expected outcome.
    EXPECT_FALSE(out.said.contains(u"runtime error"_s) || out.said.contains(u"AddressSanitizer"_s)) << out.said.toStdString();
    const std::map<QString, QByteArray> after = snapshot(f.dir.root());
    // Everything that was there before must still be there with the same bytes, unless the row
    // lists it. The bytes are compared inside EXPECT_TRUE, so a difference names the file without
    // printing its contents.
    for (const auto& [path, bytes] : before) {
        if (f.outputs.contains(path)) continue;
        auto it = after.find(path);
        // Fatal, because the next line reads through the iterator.
        ASSERT_TRUE(it != after.end()) << "gone: " << path.toStdString();
        EXPECT_TRUE(it->second == bytes) << "changed: " << path.toStdString();
    }
    // The opposite direction: a file that is new and not listed, such as a temporary file, a
    // journal or half a report, fails the row.
    for (const auto& [path, bytes] : after)
        EXPECT_TRUE(before.count(path) || f.outputs.contains(path)) << "left behind: " << path.toStdString();
    // Runs last, since a check may open the book through SQLite and so could alter files that the
    // comparison should see as the action left them.
    if (c.check) c.check(f);
}

// Test names may hold only letters, digits and underscores, so every other byte becomes an
// underscore: row 0, "garbage / core", is named 0_garbage___core. The number in front keeps names
// apart that become equal this way, and it shifts for later rows when one is inserted. The cast
// matters because isalnum is undefined for the negative values a char of a Chinese name can have.
std::string caseName(const ::testing::TestParamInfo<size_t>& info) {
    std::string name;
    for (char ch : std::string(cases()[info.param].name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return std::to_string(info.param) + "_" + name;
}

// The end of the range is not included, so the indices fit the table exactly and a new row becomes
// a test without any change here.
INSTANTIATE_TEST_SUITE_P(Catalogue, BadInput, ::testing::Range<size_t>(0, cases().size()), caseName);

}  // namespace
