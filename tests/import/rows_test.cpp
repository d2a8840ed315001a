/*
 * Checks the streamed side of the import: how a cell gets its type, how rows are handed over one
 * by one, and how the planning steps turn sheets into records for students. The row tests write a
 * file, open it with openSheets and drain a sheet through readAll, which keeps copies to compare.
 * The planning steps depend on one another in order: chooseSheets fills the sheets, chooseKey
 * picks from their columns what identifies a student, and mergeRows uses both to join the rows.
 */
#include <gtest/gtest.h>

#include "ImportFixtures.h"
#include "TestBooks.h"
#include "import/PlanSteps.h"
#include "import/Rows.h"

using namespace velmora::import;
using namespace velmora::test;

namespace {

QString u(const char16_t* text) { return QString::fromUtf16(text); }

// An owning copy of a streamed row. kinds and texts run in parallel, one entry per cell.
struct ReadRow {
    int index;
    QList<CellKind> kinds;
    QStringList texts;
};

// Every row a source hands over for a sheet, copied before the next one comes.
QList<ReadRow> readAll(SheetSource& source, int sheet, QString* error)
{
    QList<ReadRow> out;
    auto rows = source.rows(sheet, error);
    if (!rows) return out;
    Row row;
    // The same Row is refilled on each turn, hence the copies. When a row is refused the loop ends
    // just as at the end of the sheet; the rows before it are still returned, and the error
    // fetched afterwards tells the two apart.
    while (rows->next(&row)) {
        ReadRow copy{row.index, {}, {}};
        for (const Cell& cell : row.cells) {
            copy.kinds.append(cell.kind);
            copy.texts.append(cell.text.toString());
        }
        out.append(copy);
    }
    *error = rows->error();
    return out;
}

}  // namespace

TEST(TypedCells, TellNumbersStatusesTextAndEmpty)
{
    struct Case {
        const char16_t* text;
        CellKind kind;
        double number;
        const char16_t* reads;
    } cases[] = {
        {u"85", CellKind::Number, 85, u"85"},
        {u" 85.5 ", CellKind::Number, 85.5, u" 85.5 "},
        {u"-1", CellKind::Number, -1, u"-1"},
        {u"030101", CellKind::Number, 30101, u"030101"},  // the text keeps the student number's zero
        {u"1e2", CellKind::Number, 100, u"1e2"},
        {u"８５", CellKind::Number, 85, u"85"},              // typed in full width
        {u"缺考", CellKind::Status, 0, u"缺考"},
        {u"8，不计排名", CellKind::Text, 0, u"8，不计排名"},
        {u"张三", CellKind::Text, 0, u"张三"},
        {u"1.2.3", CellKind::Text, 0, u"1.2.3"},
        {u"", CellKind::Empty, 0, u""},
    };
    for (const Case& c : cases) {
        Row row;
        // Held in a variable, as is row, so that both outlive the cell made from them.
        const QString text = u(c.text);
        const Cell cell = typedCell(text, row);
        EXPECT_EQ(cell.kind, c.kind) << text.toStdString();
        // Text is kept as typed even where the number ignores part of it, such as the spaces round
        // 85.5. Full-width digits are the exception and come back as 85 in ASCII.
        EXPECT_EQ(cell.text.toString(), u(c.reads)) << text.toStdString();
        // The zeros in the table for the other kinds are fillers and are not compared.
        if (c.kind == CellKind::Number) {
            EXPECT_DOUBLE_EQ(cell.number, c.number) << text.toStdString();
        }
    }
    Row row;
    // Both words are statuses, but they must stay distinct: absent is not exempt.
    EXPECT_EQ(typedCell(u(u"缺考"), row).status, velmora::MarkStatus::Absent);
    EXPECT_EQ(typedCell(u(u"免考"), row).status, velmora::MarkStatus::Exempt);
}

TEST(StreamedRows, CsvRowsComeTypedWithEmptyRowsSkipped)
{
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("marks.csv"));
    writeBytes(path, QStringLiteral("学号,姓名,语文\n\n1001,\"张\"\"三\",98\n1002,李四,缺考,\n,,\n").toUtf8());
    QString error;
    const auto source = openSheets(path, &error);
    ASSERT_TRUE(source) << error.toStdString();
    const QList<ReadRow> rows = readAll(*source, 0, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Five lines give three rows: the blank line and the one with nothing but commas are skipped.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].index, 2);
    EXPECT_EQ(rows[1].texts, (QStringList{u(u"1001"), u(u"张\"三"), u(u"98")}));
    EXPECT_EQ(rows[1].kinds, (QList<CellKind>{CellKind::Number, CellKind::Text, CellKind::Number}));
    // The comma after 缺考 adds no fourth, empty cell.
    EXPECT_EQ(rows[2].kinds, (QList<CellKind>{CellKind::Number, CellKind::Text, CellKind::Status}));
}

TEST(StreamedRows, LimitsAreCheckedAsTheRowsCome)
{
    TempFolder dir;
    const QString wide = dir.path(QStringLiteral("wide.csv"));
    // kMaxSheetColumns commas put the x one column past the limit, column 1025 of the third line.
    writeBytes(wide, (QByteArray("学号,语文\n1,2\n") + QByteArray(kMaxSheetColumns, ',') + "x\n"));
    const QString longCell = dir.path(QStringLiteral("long.csv"));
    writeBytes(longCell, QByteArray("学号,姓名\n1,") + QByteArray(kMaxCellChars + 1, 'a') + "\n");
    const struct {
        QString path;
        int before;  // the rows handed over before the one refused
        const char16_t* says;
    } cases[] = {{wide, 2, u"第 3 行第 1025 列有内容"}, {longCell, 1, u"第 2 行有一格的文字超过 32767 个字符"}};
    for (const auto& c : cases) {
        QString error;
        const auto source = openSheets(c.path, &error);
        // Opening succeeds even for these files; the refusal comes while the rows are read, after
        // the good ones have been handed over.
        ASSERT_TRUE(source) << error.toStdString();
        const QList<ReadRow> rows = readAll(*source, 0, &error);
        EXPECT_EQ(rows.size(), c.before) << c.path.toStdString();
        EXPECT_TRUE(error.contains(u(c.says))) << error.toStdString();
    }
}

TEST(StreamedRows, XlsxMergedCellsFillTheHeadAndTheRows)
{
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("exam.xlsx"));
    // A merged title over the header, and a class merged down over its students.
    writeXlsx(path, {{u(u"成绩"),
                      rowsOf({u"高一期中考试||", u"班级|姓名|语文", u"一班|张三|98", u"|李四|缺考", u"二班|王五|70"}),
                      {{0, 0, 0, 2}, {2, 0, 3, 0}}}});
    QString error;
    const auto source = openSheets(path, &error);
    ASSERT_TRUE(source) << error.toStdString();
    Sheet head;
    bool more = false;
    // Asks for two of the five rows, so more must be true. Reading the head uses nothing up:
    // readAll below still starts at the title and gets five rows.
    ASSERT_TRUE(source->head(0, 2, &head, &more, &error)) << error.toStdString();
    EXPECT_TRUE(more);
    ASSERT_EQ(head.rows.size(), 2);
    EXPECT_EQ(head.rows[0], (QStringList{u(u"高一期中考试"), u(u"高一期中考试"), u(u"高一期中考试")}));
    const QList<ReadRow> rows = readAll(*source, 0, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(rows.size(), 5);
    // The class cell of this row was written empty and takes 一班 from the merge over rows 2 and 3;
    // 二班 below lies outside it.
    EXPECT_EQ(rows[3].texts, (QStringList{u(u"一班"), u(u"李四"), u(u"缺考")}));
    EXPECT_EQ(rows[3].kinds.last(), CellKind::Status);
    EXPECT_EQ(rows[4].texts.first(), u(u"二班"));
}

TEST(PlanSteps, KeyChoiceFollowsTheFileAndTheBook)
{
    // Builds a sheet with column roles and nothing else, which is what the choice of key is tested
    // on.
    const auto sheetWith = [](std::initializer_list<Role> roles) {
        TakenSheet sheet;
        for (Role role : roles) sheet.layout.columns.append(SourceColumn{QString(), role, QString(), QString()});
        return sheet;
    };
    const TakenSheet all = sheetWith({Role::Number, Role::Class, Role::Name, Role::Mark});
    const TakenSheet named = sheetWith({Role::Class, Role::Name, Role::Mark});
    // With numbers and marks alone there is no name to go by, so the number is chosen even for a
    // book without numbers, and asking for names is refused. Asking for numbers is likewise
    // refused once one sheet lacks them.
    const struct {
        QList<TakenSheet> sheets;
        bool bookHasNumbers;
        MatchKey wanted;
        const char16_t* key;  // empty: refused
    } cases[] = {
        {{all}, true, MatchKey::Auto, u"学号"},
        {{all}, false, MatchKey::Auto, u"班级+姓名"},  // a book without numbers goes by names
        {{all, named}, true, MatchKey::Auto, u"班级+姓名"},  // every sheet must have the number
        {{all, named}, true, MatchKey::Number, u""},
        {{sheetWith({Role::Number, Role::Mark})}, false, MatchKey::Auto, u"学号"},
        {{sheetWith({Role::Number, Role::Mark})}, true, MatchKey::Name, u""},
    };
    for (const auto& c : cases) {
        StudentKey key;
        QString error;
        const bool ok = chooseKey(c.sheets, c.bookHasNumbers, c.wanted, QStringLiteral("f.xlsx"), &key, &error);
        // An empty key in the table means chooseKey must return false.
        EXPECT_EQ(ok, !QString::fromUtf16(c.key).isEmpty()) << error.toStdString();
        if (ok) {
            EXPECT_EQ(key.name(), u(c.key));
        }
    }
}

TEST(PlanSteps, MergingTheRowsJoinsSheetsAndMarksDuplicates)
{
    TempFolder dir;
    const QString path = dir.path(QStringLiteral("exam.xlsx"));
    // The second sheet lists the students in the other order, so the rows can be joined by number
    // but not by position.
    writeXlsx(path, {{u(u"语文"), rowsOf({u"学号|姓名|语文", u"1001|张三|98", u"1002|李四|90", u"1002|李四|91"}), {}},
                     {u(u"数学"), rowsOf({u"学号|姓名|数学", u"1002|李四|88", u"1001|张三|缺考"}), {}}});
    QString error;
    const auto source = openSheets(path, &error);
    ASSERT_TRUE(source) << error.toStdString();
    BookColumns book;
    book.newBook = true;
    QList<TakenSheet> sheets;
    Summary summary;
    // Asserted, like the two steps after it, because the next step works on what this one fills
    // in.
    ASSERT_TRUE(chooseSheets(*source, book, {}, &sheets, &summary, &error)) << error.toStdString();
    ASSERT_EQ(sheets.size(), 2);
    StudentKey key;
    ASSERT_TRUE(chooseKey(sheets, true, MatchKey::Auto, path, &key, &error));
    FileRows file;
    ASSERT_TRUE(mergeRows(*source, sheets, key, {}, &file, &summary, &error)) << error.toStdString();
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.columns, (QStringList{u(u"语文"), u(u"数学")}));
    // Records follow the order of first appearance, so 1001 comes first. Marks follow
    // file.columns: 0 is 语文, 1 is 数学.
    FileRecord& zhang = file.records[0];
    EXPECT_FALSE(zhang.duplicate);
    ASSERT_EQ(zhang.marks.size(), 2u);
    EXPECT_EQ(zhang.mark(0)->value, 98);
    EXPECT_TRUE(zhang.mark(1)->isStatus);
    EXPECT_TRUE(file.records[1].duplicate);  // twice in one sheet with two marks
    // The highest number in each column: 98 over 90 and 91 in 语文, and 88 in 数学, where the other
    // entry is a status and does not count.
    EXPECT_EQ(file.highest, (std::vector<int>{98, 88}));
}
