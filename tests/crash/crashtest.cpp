// The crash test: every bulk write is started on a copy of a 5,000-student book
// and killed with SIGKILL at a random moment while it writes. Afterwards the book
// must open in every program, pass SQLite's integrity check and hold either the
// old data or a committed prefix of the operation; an output file must be absent,
// the old one, or complete. Adding an operation is one entry in operations().
//
//   crashtest --bin DIR [--runs N] [--seed S] [--only NAME[,NAME]] [--keep DIR]
//             [--tolerate-hot-journal]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "shell/AppState.h"
#include "shell/OpenBook.h"
#include "gradebook/EncryptedBook.h"
#include "gradebook/PasswordDigest.h"
#include "gradebook/Protection.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "Verdicts.h"

using namespace velmora;
using namespace velmora::crash;

namespace {

constexpr int kStudents = 5000;
const QString kNewPassword = QStringLiteral("新密码2026");

void print(const QString& line) {
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

// Where one run happens: a folder holding its own copy of the book.
struct RunFiles {
    QString dir;
    QString book;
    QString output;
};

// The shared, read-only inputs every run draws on.
struct Fixtures {
    QString bin;
    QString singleBook, subjectsBook, otherBook;  // 5,000 students each
    QString jetBook;                              // a Jet-era book with GBK names
    QString marksCsv;                             // an exam's marks for singleBook's students
    QString rosterText, namesText;
    QString encryptedBook;                        // singleBook encrypted with a password to open
    QString passwordFile;                         // that password, for every program
};

enum class Check {
    Prefix,        // rows written in table order: a committed prefix of them, nothing else
    AllOrNothing,  // the whole operation or none of it
    Password,      // the protection record old, or the new password with the same flags
    Output,        // the book untouched; the output absent, old, or complete
    Conversion,    // a Jet book converted in place: the original bytes under its name, or a
                   // complete converted book there with the original kept byte for byte
};

struct Operation {
    QString name;
    QString Fixtures::* book;
    // The child's program (a name in the bin folder) and arguments.
    std::function<QStringList(const Fixtures&, const RunFiles&)> command;
    Check check;
    bool oldOutput = false;  // every other run starts with an output file already there
};

QString xlsHandOver(const RunFiles& f) {
    return f.output + QStringLiteral("|") + f.book + QStringLiteral("#地址薄");
}

std::vector<Operation> operations() {
    const QString w = QStringLiteral("crashwriter");
    auto writer = [w](QStringList args) {
        return [w, args](const Fixtures& x, const RunFiles& f) {
            QStringList out = {w};
            for (const QString& a : args) {
                if (a == QStringLiteral("@book")) out << f.book;
                else if (a == QStringLiteral("@other")) out << x.otherBook;
                else if (a == QStringLiteral("@roster")) out << x.rosterText;
                else if (a == QStringLiteral("@names")) out << x.namesText;
                else if (a == QStringLiteral("@password")) out << x.passwordFile;
                else out << a;
            }
            return out;
        };
    };
    auto L = [](std::initializer_list<const char16_t*> items) {
        QStringList out;
        for (const char16_t* i : items) out << QString::fromUtf16(i);
        return out;
    };
    return {
        {QStringLiteral("roster paste"), &Fixtures::singleBook, writer(L({u"paste-roster", u"@book", u"@roster"})), Check::Prefix},
        {QStringLiteral("name paste"), &Fixtures::singleBook, writer(L({u"paste-names", u"@book", u"@names"})), Check::Prefix},
        {QStringLiteral("fill numbers"), &Fixtures::singleBook, writer(L({u"fill-numbers", u"@book", u"900001", u"5000", u"四一班"})), Check::Prefix},
        {QStringLiteral("roster import"), &Fixtures::singleBook, writer(L({u"import-roster", u"@book", u"@other"})), Check::Prefix},
        {QStringLiteral("column import"), &Fixtures::singleBook, writer(L({u"import-column", u"@book", u"@other", u"期末"})), Check::Prefix},
        {QStringLiteral("averages"), &Fixtures::singleBook, writer(L({u"averages", u"@book"})), Check::Prefix},
        {QStringLiteral("overall marks"), &Fixtures::singleBook, writer(L({u"overall-marks", u"@book"})), Check::Prefix},
        {QStringLiteral("ranking"), &Fixtures::subjectsBook, writer(L({u"ranking", u"@book"})), Check::AllOrNothing},
        {QStringLiteral("password change"), &Fixtures::singleBook, writer({QStringLiteral("password"), QStringLiteral("@book"), kNewPassword}), Check::Password},
        {QStringLiteral("report save"), &Fixtures::singleBook,
         [](const Fixtures&, const RunFiles& f) {
             return QStringList{QStringLiteral("velmora-report"), QStringLiteral("--today"), QStringLiteral("2026-09-01"),
                                QStringLiteral("--column"), QStringLiteral("期末"), QStringLiteral("-o"), f.output, f.book};
         },
         Check::Output, true},
        {QStringLiteral("export"), &Fixtures::singleBook,
         [w](const Fixtures&, const RunFiles& f) { return QStringList{w, QStringLiteral("export"), xlsHandOver(f)}; },
         Check::Output},
        {QStringLiteral("spreadsheet import"), &Fixtures::singleBook,
         [](const Fixtures& x, const RunFiles& f) {
             return QStringList{QStringLiteral("velmora-import"), QStringLiteral("--map"), QStringLiteral("得分=期末"),
                                x.marksCsv, f.book};
         },
         Check::AllOrNothing},
        // Each commit of an encrypted book seals the whole image and renames it into place.
        {QStringLiteral("encrypted averages"), &Fixtures::encryptedBook,
         writer(L({u"--password-file", u"@password", u"averages", u"@book"})), Check::Prefix},
        {QStringLiteral("encrypted import"), &Fixtures::encryptedBook,
         [](const Fixtures& x, const RunFiles& f) {
             return QStringList{QStringLiteral("velmora-import"), QStringLiteral("--password-file"), x.passwordFile,
                                QStringLiteral("--map"), QStringLiteral("得分=期末"), x.marksCsv, f.book};
         },
         Check::AllOrNothing},
        {QStringLiteral("Jet conversion"), &Fixtures::jetBook,
         [](const Fixtures&, const RunFiles& f) { return QStringList{QStringLiteral("velmora-convert"), f.book}; },
         Check::Conversion},
    };
}

// ---- what a book holds -------------------------------------------------------

struct BookContents {
    Rows grades;      // 地址薄 by Au_ID
    Rows protection;  // mtable by rowid
};

bool readRows(const Db& db, const QString& sql, Rows* rows, QString* error) {
    Stmt select(db, sql);
    while (select.next()) {
        QVariantList row;
        for (int i = 0; i < select.columnCount(); ++i) row << select.value(i);
        rows->push_back(row);
    }
    if (select.failed() || !select.ok()) {
        *error = select.error();
        return false;
    }
    return true;
}

bool readContents(const QString& path, BookContents* out, QString* error) {
    *out = {};
    auto db = Db::open(path, Db::Mode::ReadOnly, error);
    if (!db || !readRows(*db, QStringLiteral("SELECT * FROM \"地址薄\" ORDER BY 1"), &out->grades, error)) return false;
    // A converted Jet book holds the tables its database had, with or without mtable.
    Stmt has(*db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'mtable'"));
    return !has.next() ||
           readRows(*db, QStringLiteral("SELECT mtext, otext, etext FROM mtable ORDER BY rowid"), &out->protection, error);
}

struct Reference {
    BookContents old, done;
    QByteArray output;        // the complete output of an output operation
    QByteArray original;      // the file a conversion starts from
    qint64 micros = 0;        // how long the write took when left alone
};

const QByteArray kOldOutput = QByteArrayLiteral("an earlier report\r\n");

// ---- running programs --------------------------------------------------------

struct Child {
    bool started = false;
    bool finishedAlone = false;  // it ended before the kill
    qint64 micros = 0;           // from "ready" (or the start) to the end, when left alone
    QString error;
};

// Starts the command; once it says "ready" (or at once for a program that does
// not), waits delay microseconds and kills it; a negative delay lets it finish.
Child runChild(const Fixtures& x, const QStringList& command, qint64 delay) {
    Child c;
    QProcess p;
    p.setProgram(QDir(x.bin).filePath(command.first()));
    p.setArguments(command.mid(1));
    const bool saysReady = command.first() == QStringLiteral("crashwriter");
    p.start();
    if (!p.waitForStarted(30000)) {
        c.error = QStringLiteral("cannot start %1: %2").arg(command.first(), p.errorString());
        return c;
    }
    c.started = true;
    QElapsedTimer clock;
    clock.start();
    if (saysReady) {
        QByteArray said;
        while (!said.contains("ready\n") && p.state() == QProcess::Running && p.waitForReadyRead(60000))
            said += p.readAllStandardOutput();
        if (!said.contains("ready\n")) {
            p.waitForFinished(60000);
            c.error = QStringLiteral("%1 ended before it was ready: %2").arg(command.join(QLatin1Char(' ')), QString::fromUtf8(p.readAllStandardError()));
            return c;
        }
        clock.restart();
    }
    if (delay >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        p.kill();
    }
    p.waitForFinished(120000);
    c.micros = clock.nsecsElapsed() / 1000;
    c.finishedAlone = p.exitStatus() == QProcess::NormalExit;
    // Left alone it must succeed; killed or not, it must never fail by itself.
    if ((delay < 0 && !c.finishedAlone) || (c.finishedAlone && p.exitCode() != 0))
        c.error = QStringLiteral("%1 failed: %2").arg(command.join(QLatin1Char(' ')), QString::fromUtf8(p.readAllStandardError()));
    return c;
}

// Runs the programs side by side (they only read); true when each exits 0.
bool programsAccept(const Fixtures& x, const QList<QStringList>& commands, QString* why) {
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QStringList& command : commands) {
        running.push_back(std::make_unique<QProcess>());
        running.back()->start(QDir(x.bin).filePath(command.first()), command.mid(1));
    }
    bool ok = true;
    for (size_t i = 0; i < running.size(); ++i) {
        QProcess& p = *running[i];
        if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) continue;
        *why = QStringLiteral("%1 refused the book: %2").arg(commands[int(i)].first(), QString::fromUtf8(p.readAllStandardError()).trimmed());
        ok = false;
    }
    return ok;
}

// Every program opens the book: the main window's opening, velmora-report and
// tabwell; SQLite finds nothing wrong with it.
bool opensEverywhere(const Fixtures& x, const RunFiles& f, const QString& book, QString* why) {
    AppState state;
    if (!openBook(state, book, why)) return false;
    // The first mark column: 平时1, or the first subject.
    const QStringList report = {QStringLiteral("--column"), state.data1.fieldName(4)};
    state.data1.unbind();
    {
        auto db = Db::open(book, Db::Mode::ReadOnly, why);
        if (!db) return false;
        Stmt check(*db, QStringLiteral("PRAGMA integrity_check"));
        if (!check.next() || check.text(0) != QStringLiteral("ok")) {
            *why = QStringLiteral("integrity_check: ") + (check.failed() ? check.error() : check.text(0));
            return false;
        }
    }
    const QString xls = QDir(f.dir).filePath(QStringLiteral("check.xls"));
    const QStringList password = {QStringLiteral("--password-file"), x.passwordFile};
    const bool ok = programsAccept(x, {QStringList{QStringLiteral("velmora-report")} << password << report << book,
                                       QStringList{QStringLiteral("tabwell")} << password
                                           << xls + QStringLiteral("|") + book + QStringLiteral("#地址薄")},
                                   why);
    QFile::remove(xls);
    return ok;
}

// ---- one operation, many kills ----------------------------------------------

struct Tally {
    int runs = 0, hit = 0, hotJournal = 0, hotRefused = 0, strays = 0;
    std::map<Outcome, int> outcomes;
};

RunFiles freshRun(const QString& root, const QString& name, const QString& fromBook, bool withOldOutput) {
    RunFiles f;
    f.dir = QDir(root).filePath(name);
    QDir(f.dir).removeRecursively();
    QDir().mkpath(f.dir);
    f.book = QDir(f.dir).filePath(QStringLiteral("三一班.vmb"));
    f.output = QDir(f.dir).filePath(QStringLiteral("输出.xls"));
    QFile::copy(fromBook, f.book);
    QFile(f.book).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (withOldOutput) {
        QFile out(f.output);
        if (out.open(QIODevice::WriteOnly)) out.write(kOldOutput);
    }
    return f;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString keptJetOriginal(const RunFiles& f) { return QDir(f.dir).filePath(QStringLiteral("三一班.旧格式.vmb")); }

// The original still under its name (a kept copy beside it may already exist),
// or the converted book complete there with the original kept.
std::optional<Verdict> conversionVerdict(const Reference& ref, const RunFiles& f) {
    const QString kept = keptJetOriginal(f);
    if (QFileInfo::exists(kept) && fileBytes(kept) != ref.original)
        return Verdict{Outcome::Lost, QStringLiteral("the kept original differs from the original")};
    if (fileBytes(f.book) == ref.original) return Verdict{Outcome::Old, {}};
    if (!QFileInfo::exists(kept)) return Verdict{Outcome::Lost, QStringLiteral("converted, but the original is not kept")};
    return std::nullopt;  // the converted book: judged once it opened everywhere
}

Verdict judge(const Operation& op, const Reference& ref, const RunFiles& f, bool hadOld) {
    BookContents now;
    QString why;
    if (!readContents(f.book, &now, &why)) return {Outcome::Refused, why};
    switch (op.check) {
        case Check::Conversion:
            if (now.grades == ref.done.grades && now.protection == ref.done.protection) return {Outcome::Complete, {}};
            return {Outcome::Lost, QStringLiteral("the converted book is not complete")};
        case Check::Prefix: {
            if (now.protection != ref.old.protection) return {Outcome::Lost, QStringLiteral("mtable changed")};
            return prefixVerdict(ref.old.grades, ref.done.grades, now.grades);
        }
        case Check::AllOrNothing:
            if (now.protection != ref.old.protection) return {Outcome::Lost, QStringLiteral("mtable changed")};
            if (now.grades == ref.old.grades) return {Outcome::Old, {}};
            if (now.grades == ref.done.grades) return {Outcome::Complete, {}};
            return {Outcome::Lost, QStringLiteral("the grades are neither old nor all new")};
        case Check::Password: {
            if (now.grades != ref.old.grades) return {Outcome::Lost, QStringLiteral("the grades changed")};
            if (now.protection == ref.old.protection) return {Outcome::Old, {}};
            const QVariantList& o = ref.old.protection.front();
            const QVariantList& n = now.protection.front();
            if (now.protection.size() == 1 && passwordMatches(kNewPassword, n.value(0).toString().trimmed()) &&
                n.value(1) == o.value(1) && n.value(2) == o.value(2))
                return {Outcome::Complete, {}};
            return {Outcome::Lost, QStringLiteral("the protection record is neither old nor new")};
        }
        case Check::Output:
            if (now.grades != ref.old.grades || now.protection != ref.old.protection)
                return {Outcome::Lost, QStringLiteral("the book changed")};
            return outputVerdict(f.output, kOldOutput, hadOld, ref.output);
    }
    return {};
}

bool calibrate(const Fixtures& x, const Operation& op, const QString& root, Reference* ref, QString* error) {
    const QString from = x.*op.book;
    if (op.check == Check::Conversion) ref->original = fileBytes(from);
    else if (!readContents(from, &ref->old, error)) return false;
    // An output operation twice, so that an output that differs from one run to
    // the next is caught here rather than taken for damage later.
    QByteArray first;
    for (int i = 0; i < (op.check == Check::Output ? 2 : 1); ++i) {
        const RunFiles f = freshRun(root, QStringLiteral("reference"), from, false);
        const Child c = runChild(x, op.command(x, f), -1);
        if (!c.error.isEmpty()) {
            *error = c.error;
            return false;
        }
        ref->micros = std::max(ref->micros, c.micros);
        if (!readContents(f.book, &ref->done, error)) return false;
        QFile out(f.output);
        if (op.check == Check::Output) {
            if (!out.open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("no output was written");
                return false;
            }
            ref->output = out.readAll();
            if (i == 1 && ref->output != first) {
                *error = QStringLiteral("the output differs from one run to the next");
                return false;
            }
            first = ref->output;
        }
    }
    return true;
}

QStringList strayFiles(const RunFiles& f) {
    const QStringList known = {QStringLiteral("三一班.vmb"), QStringLiteral("输出.xls"),
                               QFileInfo(keptJetOriginal(f)).fileName()};
    QStringList strays;
    for (const QString& name : QDir(f.dir).entryList(QDir::Files | QDir::Hidden))
        if (!known.contains(name) && name != known[0] + QStringLiteral("-journal")) strays << name;
    return strays;
}

// ---- fixtures ------------------------------------------------------------------

bool makeFixtures(Fixtures* x, const QString& root, QString* error) {
    auto sample = [&](const QString& name, const QString& kind, const QString& seed, QString* path) {
        *path = QDir(root).filePath(name);
        QFile::remove(*path);  // left by an earlier --keep
        QProcess p;
        p.start(QDir(x->bin).filePath(QStringLiteral("velmora-sample")),
                {QStringLiteral("--kind"), kind, QStringLiteral("--students"), QString::number(kStudents),
                 QStringLiteral("--seed"), seed, *path});
        if (p.waitForFinished(120000) && p.exitCode() == 0) return true;
        *error = QStringLiteral("velmora-sample: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    };
    if (!sample(QStringLiteral("single.vmb"), QStringLiteral("single"), QStringLiteral("1"), &x->singleBook) ||
        !sample(QStringLiteral("subjects.vmb"), QStringLiteral("all"), QStringLiteral("2"), &x->subjectsBook) ||
        !sample(QStringLiteral("other.vmb"), QStringLiteral("single"), QStringLiteral("3"), &x->otherBook))
        return false;
    // What a teacher copies from a spreadsheet: a new class, and new names for this one.
    QString roster, names;
    for (int i = 0; i < kStudents; ++i) {
        roster += QStringLiteral("%1\t五%2班\t学生%3\r\n").arg(700001 + i).arg(i / 50 + 1).arg(i + 1);
        names += QStringLiteral("新名%1\r\n").arg(i + 1);
    }
    auto write = [&](const QString& name, const QString& text, QString* path) {
        *path = QDir(root).filePath(name);
        QFile file(*path);
        if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0) return true;
        *error = QStringLiteral("cannot write ") + *path;
        return false;
    };
    // A marking platform's export for the students of singleBook.
    QString marks = QStringLiteral("学号,得分\r\n");
    {
        auto db = Db::open(x->singleBook, Db::Mode::ReadOnly, error);
        if (!db) return false;
        Stmt numbers(*db, QStringLiteral("SELECT DISTINCT 学号 FROM 地址薄 WHERE 学号 <> ''"));
        for (int i = 0; numbers.next(); ++i) marks += QStringLiteral("%1,%2\r\n").arg(numbers.text(0)).arg(40 + i % 61);
    }
    x->jetBook = QDir(root).filePath(QStringLiteral("jet.vmb"));
    QFile::remove(x->jetBook);
    if (!QFile::copy(QString::fromUtf8(VELMORA_JET_BOOK), x->jetBook)) {
        *error = QStringLiteral("cannot copy ") + QString::fromUtf8(VELMORA_JET_BOOK);
        return false;
    }
    if (!write(QStringLiteral("marks.csv"), marks, &x->marksCsv) ||
        !write(QStringLiteral("roster.txt"), roster, &x->rosterText) ||
        !write(QStringLiteral("names.txt"), names, &x->namesText) ||
        !write(QStringLiteral("password.txt"), QStringLiteral("芝麻开门\n"), &x->passwordFile))
        return false;
    // The driver reads the encrypted book with the same password as the programs.
    usePasswordFile(x->passwordFile);
    x->encryptedBook = QDir(root).filePath(QStringLiteral("encrypted.vmb"));
    QFile::remove(x->encryptedBook);
    return QFile::copy(x->singleBook, x->encryptedBook) &&
           encryptBook(x->encryptedBook, QStringLiteral("芝麻开门"), error);
}

const char* outcomeName(Outcome o) {
    switch (o) {
        case Outcome::Old: return "old";
        case Outcome::Prefix: return "prefix";
        case Outcome::Complete: return "complete";
        case Outcome::Refused: return "refused";
        case Outcome::Lost: return "lost";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    const QStringList args = app.arguments();
    auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype i = args.indexOf(name);
        return i > 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    Fixtures x;
    x.bin = option(QStringLiteral("--bin"), QString());
    const int runs = option(QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    const quint64 seed = option(QStringLiteral("--seed"), QString::number(std::random_device{}())).toULongLong();
    // Until opening rolls a hot journal back itself, a book refused while its
    // journal is hot is counted and rolled back here instead of failing the run.
    const bool tolerateHotJournal = args.contains(QStringLiteral("--tolerate-hot-journal"));
    const QStringList only = option(QStringLiteral("--only"), QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (x.bin.isEmpty() || runs < 1) {
        std::fputs("usage: crashtest --bin DIR [--runs N] [--seed S] [--only NAME[,NAME]] [--keep DIR] [--tolerate-hot-journal]\n", stderr);
        return 2;
    }
    QTemporaryDir temp;
    // With --keep the work stays, and so does every run that was not plainly old
    // or complete, as kept-OPERATION-RUN.
    const bool keepEvidence = args.contains(QStringLiteral("--keep"));
    const QString root = option(QStringLiteral("--keep"), temp.path());
    QDir().mkpath(root);
    QString error;
    if (!makeFixtures(&x, root, &error)) {
        print(QStringLiteral("crashtest: ") + error);
        return 1;
    }
    print(QStringLiteral("crashtest: seed %1, %2 kills per operation, books of %3 students, work in %4")
              .arg(seed).arg(runs).arg(kStudents).arg(root));
    std::mt19937_64 draw(seed);
    int failures = 0, books = 0;
    print(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
              .arg(QStringLiteral("operation"), -16).arg(QStringLiteral("write µs"), 9).arg(QStringLiteral("kills"), 6)
              .arg(QStringLiteral("in write"), 9).arg(QStringLiteral("old"), 5).arg(QStringLiteral("prefix"), 7)
              .arg(QStringLiteral("complete"), 9).arg(QStringLiteral("refused"), 8).arg(QStringLiteral("lost"), 5)
          + QStringLiteral(" journal hot-refused strays"));
    for (const Operation& op : operations()) {
        if (!only.isEmpty() && !only.contains(op.name)) continue;
        Reference ref;
        if (!calibrate(x, op, root, &ref, &error)) {
            print(QStringLiteral("%1: the uninterrupted run failed: %2").arg(op.name, error));
            ++failures;
            continue;
        }
        Tally t;
        // Delays spread over the write as measured, and a little past its end.
        std::uniform_int_distribution<qint64> delay(0, ref.micros + ref.micros / 10);
        for (int run = 0; run < runs; ++run) {
            const bool hadOld = op.oldOutput && run % 2 == 1;
            const RunFiles f = freshRun(root, QStringLiteral("run"), x.*op.book, hadOld);
            const qint64 wait = delay(draw);
            const Child c = runChild(x, op.command(x, f), wait);
            ++t.runs;
            if (!c.started || !c.error.isEmpty()) {
                print(QStringLiteral("%1 run %2: %3").arg(op.name).arg(run).arg(c.error));
                ++failures;
                continue;
            }
            if (!c.finishedAlone) ++t.hit;
            const QString journal = f.book + QStringLiteral("-journal");
            if (QFileInfo(journal).size() > 0) ++t.hotJournal;
            const QStringList strays = strayFiles(f);
            if (!strays.isEmpty()) ++t.strays;
            QString why;
            Verdict v;
            // The book, and a book the operation made, open in every program.
            auto opensAll = [&] { return opensEverywhere(x, f, f.book, &why); };
            const std::optional<Verdict> early =
                op.check == Check::Conversion ? conversionVerdict(ref, f) : std::nullopt;
            bool opens = early || opensAll();
            if (!opens && tolerateHotJournal && QFileInfo(journal).size() > 0) {
                // Counted, then rolled back the way a writer's connection does, so
                // that the contents can still be judged.
                ++t.hotRefused;
                print(QStringLiteral("%1 run %2: refused while its journal was hot: %3").arg(op.name).arg(run).arg(why));
                auto db = Db::open(f.book, Db::Mode::ReadWrite, &why);
                if (db) Stmt(*db, QStringLiteral("SELECT count(*) FROM sqlite_master")).next();
                db.reset();
                opens = opensAll();
            }
            v = early ? *early : opens ? judge(op, ref, f, hadOld) : Verdict{Outcome::Refused, why};
            ++books;
            ++t.outcomes[v.outcome];
            if (keepEvidence && v.outcome != Outcome::Old && v.outcome != Outcome::Complete) {
                const QString kept = QDir(root).filePath(QStringLiteral("kept-%1-%2").arg(op.name).arg(run));
                QDir(kept).removeRecursively();
                QDir().rename(f.dir, kept);
            }
            if (v.outcome == Outcome::Refused || v.outcome == Outcome::Lost) {
                ++failures;
                print(QStringLiteral("%1 run %2 (killed after %3 µs): %4: %5")
                          .arg(op.name).arg(run).arg(wait).arg(QString::fromLatin1(outcomeName(v.outcome)), v.why));
                if (!strays.isEmpty()) print(QStringLiteral("  left beside it: ") + strays.join(QStringLiteral(", ")));
            }
        }
        print(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                  .arg(op.name, -16).arg(ref.micros, 9).arg(t.runs, 6).arg(t.hit, 9)
                  .arg(t.outcomes[Outcome::Old], 5).arg(t.outcomes[Outcome::Prefix], 7)
                  .arg(t.outcomes[Outcome::Complete], 9).arg(t.outcomes[Outcome::Refused], 8)
                  .arg(t.outcomes[Outcome::Lost], 5)
              + QStringLiteral(" %1 %2 %3").arg(t.hotJournal, 7).arg(t.hotRefused, 11).arg(t.strays, 6));
    }
    print(QStringLiteral("crashtest: %1 books checked, %2 failures (seed %3)").arg(books).arg(failures).arg(seed));
    return failures == 0 ? 0 : 1;
}
