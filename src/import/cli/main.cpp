// velmora-import: exam results from a spreadsheet into a grade book, in one step.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <cstdio>

#include "assign/FileAssigned.h"
#include "collect/MergeCommand.h"
#include "core/CommandLine.h"
#include "gradebook/EditingLock.h"
#include "gradebook/EncryptedBook.h"
#include "import/ImportPlan.h"
#include "import/Rows.h"
#include "items/ItemCommand.h"

using velmora::CommandLine;
using namespace velmora::import;

namespace {

// Encodes the text as UTF-8 and writes it by length with fwrite. No format string is involved, so
// a percent sign in a sheet name or an error passes through unchanged, and the bytes do not depend
// on the C locale.
void print(FILE* out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), out);
}

}  // namespace

// Declares the options, parses them, then takes one of three paths: --items runs the question-mark
// import, --merge runs the three-way merge, and anything else is a plain import. The first two
// return from inside their branch. The plain import collects its options, makes a plan, prints its
// summary and only then unlocks the book and applies the plan. Failures on that path print to
// stderr and return 1, so stdout carries only the summary.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-import"));
    // Any QLocale built by default from here on formats and parses the same way on every machine,
    // whatever the system's regional settings are.
    QLocale::setDefault(QLocale::c());

    CommandLine commandLine(QStringLiteral("velmora-import"),
                            QStringLiteral("把考试成绩从表格文件（.xlsx、.xls、.csv 或它们的 .zip）导入成绩册。\n"
                                           "成绩册不存在时，按文件中的科目列新建各科成绩册（--single 则新建单科成绩册）。"));
    // The parser belongs to commandLine. Options are added through this reference, and all of them
    // must be registered before commandLine.parse() runs, since Qt rejects options it does not
    // know.
    QCommandLineParser& parser = commandLine.parser();
    const QCommandLineOption sheet(QStringLiteral("sheet"), QStringLiteral("只导入这个工作表（可给多次）。"), QStringLiteral("NAME"));
    const QCommandLineOption cls(QStringLiteral("class"), QStringLiteral("只导入这个班级的学生。"), QStringLiteral("NAME"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("按学号（number）或班级内姓名（name）对应学生。"),
                                 QStringLiteral("number|name"));
    const QCommandLineOption map(QStringLiteral("map"),
                                 QStringLiteral("把文件的 SOURCE 列导入成绩册的 COLUMN 列；COLUMN 为空或 - 表示不导入（可给多次）。"),
                                 QStringLiteral("SOURCE=COLUMN"));
    const QCommandLineOption newStudents(QStringLiteral("new-students"), QStringLiteral("把成绩册里没有的学生添加到末尾。"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("只显示摘要，不写入。"));
    const QCommandLineOption single(QStringLiteral("single"), QStringLiteral("新建的成绩册为单科成绩册。"));
    const QCommandLineOption encoding(QStringLiteral("encoding"), QStringLiteral("CSV 文件的编码（如 GB18030、UTF-8），默认自动识别。"),
                                      QStringLiteral("NAME"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("成绩册加密或有编辑密码时，从这个文件的第一行读密码。"), QStringLiteral("FILE"));
    const QCommandLineOption full(QStringLiteral("full"),
                                  QStringLiteral("科目的满分，记入考试设置，如 语文=150,数学=150（可给多次）；"
                                                 "超过满分的成绩使整个文件不导入。"),
                                  QStringLiteral("COLUMN=MARKS,..."));
    parser.addOptions({sheet, cls, key, map, newStudents, dryRun, single, encoding, passwordFile, full});
    // A returned subject packet is merged three ways, never imported over the book.
    const QCommandLineOption merge(QStringLiteral("merge"), QStringLiteral("FILE 是填好的成绩收集表：三方合并回成绩册（见 velmora-packet）。"));
    const QCommandLineOption theirs(QStringLiteral("theirs"), QStringLiteral("与 --merge 同用：冲突都取收集表中的。"));
    const QCommandLineOption ours(QStringLiteral("ours"), QStringLiteral("与 --merge 同用：冲突都保留成绩册中的。"));
    parser.addOptions({merge, theirs, ours});
    // A sheet of per-question marks (小题分) goes into the book's question tables.
    const QCommandLineOption items(QStringLiteral("items"), QStringLiteral("FILE 是科目 SUBJECT 的小题分表：导入每题得分（表头含学号或考号、题号，满分行、答案行）。"),
                                   QStringLiteral("SUBJECT"));
    const QCommandLineOption replaceMarks(QStringLiteral("replace-marks"),
                                          QStringLiteral("与 --items 同用：科目成绩与小题合计不同时，改为小题合计。"));
    const QCommandLineOption blueprint(QStringLiteral("blueprint"),
                                       QStringLiteral("与 --items 同用：FILE 是双向细目表（题号、知识点、能力层次）。"));
    parser.addOptions({items, replaceMarks, blueprint});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("表格文件"));
    parser.addPositionalArgument(QStringLiteral("BOOK"), QStringLiteral("成绩册（.vmb）"));

    // A result that holds a value is the exit status to leave with at once; an empty one means the
    // arguments parsed and the run goes on.
    if (const auto status = commandLine.parse(QCoreApplication::arguments())) return *status;
    // Set before the paths split, so it is in place whichever command runs.
    velmora::usePasswordFile(parser.value(passwordFile));
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) return commandLine.usageError(QStringLiteral("需要表格文件和成绩册两个参数"));
    // These dependency checks stand before the branches. The plain import never looks at --theirs,
    // --ours, --replace-marks or --blueprint, so without the checks they would be dropped
    // silently.
    if ((parser.isSet(theirs) || parser.isSet(ours)) && !parser.isSet(merge))
        return commandLine.usageError(QStringLiteral("--theirs 和 --ours 只与 --merge 同用"));
    if ((parser.isSet(replaceMarks) || parser.isSet(blueprint)) && !parser.isSet(items))
        return commandLine.usageError(QStringLiteral("--replace-marks 和 --blueprint 只与 --items 同用"));
    if (parser.isSet(items)) {
        if (parser.isSet(merge)) return commandLine.usageError(QStringLiteral("--items 和 --merge 不能同用"));
        const QStringList sheets = parser.values(sheet);
        if (sheets.size() > 1) return commandLine.usageError(QStringLiteral("--items 只导入一个工作表"));
        // The fields are filled by position, so this order must follow the struct's declaration.
        // Three of the values are bools, and swapping two of them would still compile.
        // sheets.value(0) gives an empty string when no --sheet was given.
        velmora::items::ItemImportCommand command{args[0], args[1], parser.value(items).trimmed(), sheets.value(0),
                                                  parser.value(encoding).toLatin1(), parser.isSet(replaceMarks),
                                                  parser.isSet(dryRun), parser.isSet(blueprint)};
        // The subject was trimmed above, so a value of blanks only is refused here too.
        if (command.subject.isEmpty()) return commandLine.usageError(QStringLiteral("--items 需要科目名"));
        return velmora::items::runItemImport(command, stdout, stderr);
    }
    if (parser.isSet(merge)) {
        if (parser.isSet(theirs) && parser.isSet(ours))
            return commandLine.usageError(QStringLiteral("--theirs 和 --ours 只能给一个"));
        using velmora::collect::Choice;
        const Choice choice = parser.isSet(theirs) ? Choice::Theirs : parser.isSet(ours) ? Choice::Ours : Choice::Undecided;
        // A dry run skips the unlocking. Otherwise it has to come before runMerge, which does the
        // whole merge in one call and leaves no later point to unlock at.
        if (QString error; !parser.isSet(dryRun) && !velmora::unlockForCommand(args[1], parser.value(passwordFile), &error)) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(error));
            return 1;
        }
        return velmora::collect::runMerge(args[0], args[1], choice, parser.isSet(dryRun), stdout, stderr);
    }

    ImportOptions options;
    options.sheets = parser.values(sheet);
    options.classFilter = parser.value(cls).trimmed();
    options.newStudents = parser.isSet(newStudents);
    options.singleSubject = parser.isSet(single);
    // Without --key, options.key keeps the default that ImportOptions gives it. Any value other
    // than the two exact words is a usage error rather than a fallback to that default.
    if (parser.isSet(key)) {
        const QString k = parser.value(key);
        if (k == QLatin1String("number")) options.key = MatchKey::Number;
        else if (k == QLatin1String("name")) options.key = MatchKey::Name;
        else return commandLine.usageError(QStringLiteral("--key 只能是 number 或 name"));
    }
    for (const QString& m : parser.values(map)) {
        const qsizetype eq = m.indexOf(QLatin1Char('='));
        // Refuses both a missing equals sign (-1) and an empty source (0). An empty target is
        // allowed and means the column is left out. Only the first equals sign splits, so A=B=C
        // maps A to B=C.
        if (eq <= 0) return commandLine.usageError(QStringLiteral("--map 要写成 SOURCE=COLUMN：%1").arg(m));
        options.map.insert(m.left(eq).trimmed(), m.mid(eq + 1).trimmed());
    }

    for (const QString& given : parser.values(full)) {
        // Splits at the ASCII and the full-width comma alike and skips empty parts, so
        // 语文=150，数学=150, gives two entries despite the trailing comma.
        for (const QString& part : given.split(QRegularExpression(QStringLiteral("[,，]")), Qt::SkipEmptyParts)) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            bool isNumber = false;
            const double marks = eq > 0 ? part.mid(eq + 1).trimmed().toDouble(&isNumber) : 0;
            if (!isNumber || marks <= 0 || marks > 1000)
                return commandLine.usageError(QStringLiteral("--full 要写成 科目=满分（满分在 1 到 1000 之间）：%1").arg(part));
            options.fullMarks.insert(part.left(eq).trimmed(), marks);
        }
    }

    QString error;
    ReadOptions read;
    read.encoding = parser.value(encoding).toLatin1();
    Plan plan;
    // The file is read row by row as the plan is made, never held whole.
    const std::unique_ptr<SheetSource> file = openSheets(args[0], &error, read);
    // The null test must come first, because makePlan gets the dereferenced source. Either failure
    // leaves its reason in the same error string.
    if (!file || !makePlan(*file, args[1], options, &plan, &error)) {
        print(stderr, error + QLatin1Char('\n'));
        return 1;
    }
    // Runs between planning and the summary. It gets the plan by pointer, so whatever it changes
    // there shows in the summary and in what applyPlan receives.
    velmora::keepFileAssigned(*file, &plan);
    print(stdout, summaryText(plan));
    // A dry run ends after the summary, before the book is unlocked or the plan applied.
    if (parser.isSet(dryRun)) return 0;
    // The order matters: if unlocking fails, the short circuit keeps applyPlan from running. The
    // summary is already on stdout by then, so the exit status of 1 is what tells a script that
    // the import did not finish.
    if (!velmora::unlockForCommand(args[1], parser.value(passwordFile), &error) || !applyPlan(plan, &error)) {
        print(stderr, error + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}
