// velmora-packet: subject packets out to the teachers, and back into the books.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

#include "collect/MergeCommand.h"
#include "collect/Packet.h"
#include "core/CommandLine.h"
#include "gradebook/EditingLock.h"
#include "gradebook/EncryptedBook.h"

using velmora::CommandLine;
using namespace velmora::collect;

namespace {

// Runs one command per call: the first positional argument picks make or merge, and the rest are
// file names. One parser holds the options of both commands, so each branch first turns away the
// options that belong to the other, then checks the number of files, and only then unlocks books
// and hands over to makePacket or runMerge. Usage mistakes return what usageError gives, a failed
// unlock or make prints its sentence to stderr and returns 1, and a merge returns runMerge's own
// result. Text leaves through print as UTF-8 bytes, whatever the console's code page.
void print(FILE* out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), out);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before QCoreApplication::arguments() is read below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-packet"));
    QLocale::setDefault(QLocale::c());

    CommandLine commandLine(
        QStringLiteral("velmora-packet"),
        QStringLiteral("发出和收回成绩收集表。\n"
                       "  make  --subject 科目 [--class 班级] 成绩册... 收集表   为任课教师写出一份收集表（.vmb 或 .xlsx）\n"
                       "  merge [--theirs|--ours] 收集表 成绩册               把填好的收集表三方合并回成绩册\n"
                       "合并时，只在收集表中改的成绩写入，只在成绩册中改的保留；两边改得不同的是冲突：\n"
                       "不给 --theirs 或 --ours 时冲突都不写入，每个冲突一行，以“冲突：”开头，退出码为 3。"));
    QCommandLineParser& parser = commandLine.parser();
    const QCommandLineOption subject(QStringLiteral("subject"), QStringLiteral("要收集的科目（成绩册的列名，可给多次）。"),
                                     QStringLiteral("NAME"));
    const QCommandLineOption cls(QStringLiteral("class"), QStringLiteral("只收这个班级的学生（可给多次）。"), QStringLiteral("NAME"));
    const QCommandLineOption theirs(QStringLiteral("theirs"), QStringLiteral("冲突都取收集表中的。"));
    const QCommandLineOption ours(QStringLiteral("ours"), QStringLiteral("冲突都保留成绩册中的。"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("只显示合并的结果，不写入。"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("成绩册加密或编辑受密码保护时，存有密码的文件（第一行）。"),
                                          QStringLiteral("FILE"));
    parser.addOptions({subject, cls, theirs, ours, dryRun, passwordFile});
    parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("make 或 merge"));
    parser.addPositionalArgument(QStringLiteral("FILES"), QStringLiteral("make：成绩册... 收集表；merge：收集表 成绩册"),
                                 QStringLiteral("FILES..."));

    // A value here means the run is already over and is the exit code; an empty result means carry
    // on.
    if (const auto status = commandLine.parse(QCoreApplication::arguments())) return *status;
    velmora::usePasswordFile(parser.value(passwordFile));
    QStringList args = parser.positionalArguments();
    // Taking the command off leaves only file names in args. The empty check matters because
    // takeFirst needs a non-empty list; an empty command falls through to the usage error at the
    // end.
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("make")) {
        if (parser.isSet(theirs) || parser.isSet(ours) || parser.isSet(dryRun))
            return commandLine.usageError(QStringLiteral("--theirs、--ours、--dry-run 只用于 merge"));
        // With "make --subject 数学 a.vmb b.vmb out.xlsx" args holds three names here: two books and
        // the target. Two is the least that leaves one book.
        if (args.size() < 2) return commandLine.usageError(QStringLiteral("make 需要至少一本成绩册和收集表的文件名"));
        if (!parser.isSet(subject)) return commandLine.usageError(QStringLiteral("make 需要 --subject"));
        MakeOptions options;
        options.columns = parser.values(subject);
        for (const QString& c : parser.values(cls)) options.classes << c.trimmed();
        // The target comes off before the loop, so that what remains in args is only source books;
        // otherwise the packet's file would be unlocked as a book too.
        const QString out = args.takeLast();
        QString error;
        int students = 0;
        // Making a packet records it in each book: a guarded book needs its password.
        bool unlocked = true;
        // Once one book fails, the && skips the unlock of those after it, so error still holds the
        // sentence about the book that failed.
        for (const QString& book : args) unlocked = unlocked && velmora::unlockForCommand(book, parser.value(passwordFile), &error);
        if (!unlocked || !makePacket(args, out, options, &error, &students)) {
            print(stderr, error + QLatin1Char('\n'));
            return 1;
        }
        print(stdout, QStringLiteral("已写出收集表 %1：%2 名学生，科目 %3\n")
                          .arg(out)
                          .arg(students)
                          .arg(options.columns.join(QStringLiteral("、"))));
        return 0;
    }
    if (command == QLatin1String("merge")) {
        if (parser.isSet(subject) || parser.isSet(cls))
            return commandLine.usageError(QStringLiteral("--subject 和 --class 只用于 make"));
        if (args.size() != 2) return commandLine.usageError(QStringLiteral("merge 需要收集表和成绩册两个参数"));
        if (parser.isSet(theirs) && parser.isSet(ours))
            return commandLine.usageError(QStringLiteral("--theirs 和 --ours 只能给一个"));
        // Both options together were refused above, so the order of the two tests doesn't matter.
        // With neither, conflicts stay undecided.
        const Choice choice = parser.isSet(theirs) ? Choice::Theirs : parser.isSet(ours) ? Choice::Ours : Choice::Undecided;
        // args[1] is the grade book, args[0] the packet. A dry run writes nothing and so goes
        // ahead without unlocking.
        if (QString error; !parser.isSet(dryRun) && !velmora::unlockForCommand(args[1], parser.value(passwordFile), &error)) {
            print(stderr, error + QLatin1Char('\n'));
            return 1;
        }
        return runMerge(args[0], args[1], choice, parser.isSet(dryRun), stdout, stderr);
    }
    return commandLine.usageError(command.isEmpty() ? QStringLiteral("需要命令 make 或 merge")
                                                    : QStringLiteral("不认识的命令：%1").arg(command));
}
