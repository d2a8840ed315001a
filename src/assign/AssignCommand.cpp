/*
 * Declares and reads the options of the assignment command and carries it out. runAssign works in
 * a fixed order: it refuses outputs that would replace a grade book, loads the scheme table and
 * the books, settles the scheme, stores choices if given, reads the cut lines, and then assigns
 * and writes. Each step that fails returns at once with ok still false and a message in error. The
 * scheme comes before choices and cut lines because both are read in its terms.
 */
#include "assign/AssignCommand.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "assign/AssignGroup.h"
#include "assign/ChoiceSheet.h"
#include "core/Files.h"
#include "gradebook/EditingLock.h"
#include "gradebook/Schema.h"
#include "import/SheetReader.h"
#include "stats/TextForms.h"

namespace velmora {

void declareAssignOptions(QCommandLineParser& parser) {
    // An option declared without a value name is a plain switch, such as --assign; the others take
    // an argument.
    const auto option = [&](const QString& name, const QString& help, const QString& value = {}) {
        parser.addOption(QCommandLineOption(name, help, value));
    };
    option(QStringLiteral("assign"), QStringLiteral("等级赋分 of the year group formed by all the books."));
    option(QStringLiteral("scheme"),
           QStringLiteral("The scheme by name (3+1+2, 3+3-21级, 3+3-11级, 3+3-8级, or one of --scheme-file); "
                          "default: the first book's 考试设置, else 3+1+2."),
           QStringLiteral("NAME"));
    option(QStringLiteral("scheme-file"),
           QStringLiteral("A school's own scheme table (方案, 选科方式, 等级, 人数比例%, 赋分上限, 赋分下限)."),
           QStringLiteral("FILE"));
    option(QStringLiteral("cut-lines"),
           QStringLiteral("A joint exam's published lines (科目, 等级, 最低分, 最高分): the assignment uses them."),
           QStringLiteral("FILE"));
    option(QStringLiteral("choices"),
           QStringLiteral("A 选科 list (学号/姓名 and 选科, or 首选 and 再选 columns), kept in the books before assigning."),
           QStringLiteral("FILE"));
    option(QStringLiteral("file-assigned"),
           QStringLiteral("Use the 赋分 an imported platform file gave (a joint exam's) where the books keep one."));
    option(QStringLiteral("password-file"),
           QStringLiteral("For encrypted books, and with --choices for books whose editing is guarded by a password: the password, "
                          "as the first line of FILE."),
           QStringLiteral("FILE"));
    option(QStringLiteral("csv"), QStringLiteral("The 等级赋分 table as UTF-8 CSV to FILE."), QStringLiteral("FILE"));
    option(QStringLiteral("xlsx"), QStringLiteral("The tables as an .xlsx workbook FILE."), QStringLiteral("FILE"));
    // Both spellings name one option, so readAssignOptions finds -o under "output" too.
    parser.addOption(QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                                        QStringLiteral("Save the tables as text to FILE (GBK, CR LF)."),
                                        QStringLiteral("FILE")));
    parser.addPositionalArgument(QStringLiteral("BOOK"), QStringLiteral("The grade books (.vmb) of the year group."),
                                 QStringLiteral("BOOK..."));
}

bool readAssignOptions(const QCommandLineParser& parser, AssignOptions* o, QString* error) {
    const auto value = [&](const char* name) { return parser.value(QLatin1String(name)); };
    // An empty value, as in --csv=, is refused here because runAssign takes an empty string to
    // mean that the option was not given; the request would otherwise be dropped without a word.
    for (const char* name : {"scheme", "scheme-file", "cut-lines", "choices", "password-file", "csv", "xlsx", "output"}) {
        if (parser.isSet(QLatin1String(name)) && value(name).isEmpty()) {
            *error = QStringLiteral("--%1 needs a value").arg(QLatin1String(name));
            return false;
        }
    }
    o->scheme = value("scheme");
    o->schemeFile = value("scheme-file");
    o->cutLines = value("cut-lines");
    o->choices = value("choices");
    o->fileMarks = parser.isSet(QStringLiteral("file-assigned"));
    o->passwordFile = value("password-file");
    o->csv = value("csv");
    o->xlsx = value("xlsx");
    o->output = value("output");
    // Everything on the command line that is not an option counts as a book, and at least one is
    // required.
    o->books = parser.positionalArguments();
    if (o->books.isEmpty()) {
        *error = QStringLiteral("give the books of the year group");
        return false;
    }
    return true;
}

// Returns false with the reason in error when the file cannot be read or holds no sheet. A first
// sheet without rows still succeeds, so callers must cope with an empty list.
bool readTableFile(const QString& path, QList<QStringList>* rows, QString* error) {
    import::Workbook book;
    if (!import::readWorkbook(path, &book, error)) return false;
    if (book.sheets.isEmpty()) {
        *error = path + QStringLiteral(": 表格是空的");
        return false;
    }
    *rows = book.sheets.first().rows;
    return true;
}

AssignRunResult runAssign(const AssignOptions& o, AssignXlsxWriter writeXlsx) {
    AssignRunResult result;
    QString why;
    // Checked before any file is read or written. An output is refused if it is one of the books
    // named, or if it is an existing file that checkGradeBook accepts, even one that is not part
    // of this year group.
    for (const QString& out : {o.csv, o.xlsx, o.output}) {
        if (out.isEmpty()) continue;
        const bool overBook = std::any_of(o.books.begin(), o.books.end(), [&](const QString& b) { return sameFile(out, b); }) ||
                              (QFileInfo(out).isFile() && checkGradeBook(out, &why));
        if (overBook) {
            result.error = out + QStringLiteral(": 输出文件是成绩册，不会用报表覆盖它。请另选输出文件名。");
            return result;
        }
    }
    AssignRequest request;
    request.scheme = o.scheme;
    request.fileMarks = o.fileMarks;
    if (!o.schemeFile.isEmpty()) {
        QList<QStringList> rows;
        if (!readTableFile(o.schemeFile, &rows, &result.error)) return result;
        // The reader's reason does not include the path, so it arrives in why and the path is put
        // in front; functions that are given result.error directly word the whole message
        // themselves.
        if (!readOwnSchemeTable(rows, &request.moreSchemes, &why)) {
            result.error = o.schemeFile + QStringLiteral(": ") + why;
            return result;
        }
    }
    ChoiceGroup group;
    if (!loadChoiceGroup(o.books, &group, &result.error)) return result;
    // The scheme decides how choices and lines are read.
    Scheme scheme;
    // Needs the loaded group: without --scheme the first book's settings decide, and a book may
    // carry schemes of its own. The result is a copy, so it stays valid when the group is loaded
    // again below.
    if (!resolveScheme(group, request, &scheme, &result.error)) return result;
    if (!o.choices.isEmpty()) {
        QList<QStringList> rows;
        QList<ChoiceEntry> entries;
        if (!readTableFile(o.choices, &rows, &result.error)) return result;
        if (!readChoiceRows(rows, scheme.kind, &entries, &why)) {
            result.error = o.choices + QStringLiteral(": ") + why;
            return result;
        }
        // byBook runs parallel to group.books, and both loops below index the two together.
        const ChoicePlan plan = planChoices(group, entries);
        // Every guarded book to be written is unlocked first, so a refusal leaves them all
        // as they were; the password is the guarded books', the others need none.
        for (int b = 0; b < group.books.size(); ++b) {
            // A book is passed over when it gets no choices, when it is not locked, or when the
            // password has just unlocked it. The order matters: unlocking is tried last, and only
            // on a locked book that will be written.
            if (plan.byBook[b].isEmpty() || !bookLocked(group.books[b]) ||
                unlockForCommand(group.books[b], o.passwordFile, &why))
                continue;
            result.error = group.books[b] + QStringLiteral(": ") + why;
            return result;
        }
        for (int b = 0; b < group.books.size(); ++b)
            if (!saveChoices(group.books[b], plan.byBook[b], &result.error)) return result;
        result.messages << QStringLiteral("选科：%1 名学生的选科已记入成绩册。").arg(plan.matched);
        if (!plan.unmatched.isEmpty())
            result.messages << QStringLiteral("选科表中 %1 行没有对上学生：%2")
                                   .arg(plan.unmatched.size())
                                   .arg(plan.unmatched.join(QStringLiteral("、")));
        // Loaded afresh so that the assignment sees the choices just saved; the group in memory
        // still holds the old ones.
        if (!loadChoiceGroup(o.books, &group, &result.error)) return result;
    }
    if (!o.cutLines.isEmpty()) {
        QList<QStringList> rows;
        if (!readTableFile(o.cutLines, &rows, &result.error)) return result;
        // The lines name levels, so they are matched against the scheme settled above and stored
        // by level index.
        if (!readCutLines(rows, scheme, &request.cutLines, &why)) {
            result.error = o.cutLines + QStringLiteral(": ") + why;
            return result;
        }
    }
    AssignOutcome outcome;
    if (!assignGroup(group, request, &outcome, &result.error)) return result;
    // Three tables come back in a fixed order. The CSV takes the first, the table of students,
    // while the text and the workbook take them all.
    result.tables = assignTables(group, outcome);
    // The aligned text is what -o saves and what is printed when nothing else is asked.
    if (!o.output.isEmpty() || (o.csv.isEmpty() && o.xlsx.isEmpty()))
        for (const AnalysisTable& t : result.tables) result.text += tableText(t) + QStringLiteral("\r\n");
    if (!o.csv.isEmpty() && !writeWholeFile(o.csv, tableCsv(result.tables.first()), &why)) {
        result.error = QStringLiteral("%1: 存盘失败：%2").arg(o.csv, why);
        return result;
    }
    if (!o.output.isEmpty() && !writeWholeFile(o.output, toGbk(result.text), &why)) {
        result.error = QStringLiteral("%1: 存盘失败：%2").arg(o.output, why);
        return result;
    }
    if (!o.xlsx.isEmpty()) {
        // The writer is a function pointer that the calling program supplies and may be null; the
        // message then names the program that does write workbooks.
        if (!writeXlsx) {
            result.error = QStringLiteral("--xlsx is written by velmora-report-full");
            return result;
        }
        if (!writeXlsx(o.xlsx, result.tables, QString(), &why)) {
            result.error = QStringLiteral("%1: 存盘失败：%2").arg(o.xlsx, why);
            return result;
        }
    }
    // Reached only when every requested output has been written.
    result.ok = true;
    return result;
}

}  // namespace velmora
