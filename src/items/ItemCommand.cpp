/*
 * Carries out the item import for the command line: it reads the workbook, then either imports a
 * blueprint or plans, prints and applies the students' item scores. Each step reports through the
 * same error string, which goes to err with exit status 1.
 */
#include "items/ItemCommand.h"

#include "items/ItemImport.h"

namespace velmora::items {

namespace {

// Writes UTF-8 bytes directly, whatever the locale.
void print(FILE* to, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), to);
}

}  // namespace

int runItemImport(const ItemImportCommand& c, FILE* out, FILE* err) {
    import::Workbook workbook;
    import::ReadOptions read;
    read.encoding = c.encoding;
    ItemImportOptions options;
    options.subject = c.subject;
    options.sheet = c.sheet;
    options.replaceMarks = c.replaceMarks;
    ItemImportPlan plan;
    QString error;
    if (c.blueprint) {
        QString summary;
        if (!import::readWorkbook(c.file, &workbook, &error, read) ||
            !importBlueprint(workbook, c.book, c.subject, &summary, &error)) {
            print(err, error + QLatin1Char('\n'));
            return 1;
        }
        print(out, summary);
        return 0;
    }
    if (!import::readWorkbook(c.file, &workbook, &error, read) ||
        !makeItemImportPlan(workbook, c.book, options, &plan, &error)) {
        print(err, error + QLatin1Char('\n'));
        return 1;
    }
    print(out, itemImportSummary(plan));
    if (!plan.differences.isEmpty() && !c.replaceMarks)
        print(out, QStringLiteral("科目成绩与小题合计不同的，保留成绩册中的成绩；要改为小题合计，请加 --replace-marks。\n"));
    // The summary comes from the plan, so a dry run prints the same text as a real one and stops
    // before the book is written.
    if (c.dryRun) return 0;
    // The summary is already on out if this fails, so only err and the exit status tell.
    if (!applyItemImportPlan(plan, &error)) {
        print(err, error + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}

}  // namespace velmora::items
