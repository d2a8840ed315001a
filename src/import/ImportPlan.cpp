/*
 * Turns a spreadsheet of marks into a plan of writes on a grade book, and carries such a plan out
 * as a separate step. Planning reads the book's rows, picks the usable sheets and the key students
 * are matched by, merges the sheets into one record per student, checks the marks against the full
 * marks, and then matches the records with the book's rows. Plan and its Summary are filled along
 * the way, and a step that fails ends the planning with a reason. Applying writes rows, statuses,
 * halves and full marks in one transaction, or fills a newly made book. Existing rows are
 * addressed by the ids read while planning, so a plan belongs to the book it was made from.
 */
#include "import/ImportPlan.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>
#include <optional>

#include "core/Numbers.h"
#include "exam/ExamBook.h"
#include "gradebook/BookLayout.h"
#include "gradebook/BookTable.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/ExamTables.h"
#include "gradebook/NewBook.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "import/PlanSteps.h"

namespace velmora::import {
namespace {

const QString kNumber = QStringLiteral("学号");
const QString kClass = QStringLiteral("班级");
const QString kName = QStringLiteral("姓名");
const QString kFormal = QStringLiteral("正式否");

// The order here becomes the order of the mark columns in a new single-subject book's plan; for an
// existing book, columnsOf keeps the order but drops the names its layout lacks.
QStringList singleMarkColumns()
{
    return {QStringLiteral("平时1"), QStringLiteral("平时2"), QStringLiteral("平时3"), QStringLiteral("平时4"),
            QStringLiteral("中期"), QStringLiteral("期末")};
}

// A book opened by its path for one step of a command.
struct OpenedBook {
    std::unique_ptr<Db> db;
    BookLayout layout;
    QString rowKey;

    // The Target borrows the connection and the layout from this object, so the OpenedBook has to
    // outlive each call the Target is passed to.
    Target target(const QString& path) const { return {path, db.get(), &layout, rowKey}; }
};

// Checks the file, opens it, and then derives layout and row key from the fields of the grade
// table. A failure after the opening leaves book partly filled, so callers go by the return value
// alone.
bool openBook(const QString& path, Db::Mode mode, OpenedBook* book, QString* error)
{
    QString why;
    // The reason goes through a local string, and *error is written only on refusal.
    if (!checkGradeBook(path, &why)) {
        *error = why;
        return false;
    }
    book->db = Db::open(path, mode, error);
    QList<FieldDef> fields;
    if (!book->db || !readFields(*book->db, kGradeTable, &fields, error)) return false;
    book->layout = BookLayout::of(fields);
    const auto key = RecordSet::rowKeyOf(*book->db, fields, error);
    if (!key) return false;
    book->rowKey = *key;
    return true;
}

// One student of the book as it stood when the plan was made. The identity texts are trimmed and
// stay empty where the book has no such column; rowId is what a later UPDATE finds the row by.
struct BookRow {
    long long rowId = 0;
    QString number, cls, name;
    QVariantList marks;  // by the book's mark columns
};

// What planning knows of the book. For a new book rows and exam stay empty, and with free subjects
// layout and columns.marks are filled only after the file's own subject columns are known.
struct Book {
    BookLayout layout;
    BookColumns columns;
    QList<BookRow> rows;
    ExamBook exam;  // its 考试设置, whose rules every mark obeys, and the statuses and halves it holds
};

// A book counts as single-subject when it has 平时1 and its layout is not that of a subjects book;
// the second test keeps a subject that happens to be called 平时1 from switching the kind. Otherwise
// the layout itself says which fields are marks.
BookColumns columnsOf(const BookLayout& layout)
{
    BookColumns columns;
    columns.singleSubject = layout.indexOf(QStringLiteral("平时1")) >= 0 && !layout.isSubjectsBook();
    if (columns.singleSubject) {
        for (const QString& mark : singleMarkColumns())
            if (layout.indexOf(mark) >= 0) columns.marks.append(mark);
    } else {
        for (int field : layout.marks) columns.marks.append(layout.fields[field].name);
    }
    return columns;
}

// A target without a connection stands for a book still to be made, and this branch cannot fail,
// which bookColumnsOf relies on. With free subjects the mark columns are left empty for makePlan
// to fill.
bool readBook(const Target& target, const ImportOptions& options, Book* book, QString* error)
{
    if (!target.db) {
        book->columns.newBook = true;
        book->columns.singleSubject = options.singleSubject;
        if (options.singleSubject) {
            book->layout = BookLayout::of(singleSubjectFields());
            book->columns.marks = singleMarkColumns();
        }
        return true;
    }
    const BookLayout& layout = *target.layout;
    book->layout = layout;
    book->columns = columnsOf(layout);
    // Kept parallel to columns.marks: entry i of both is the same column, and so is entry i of
    // BookRow::marks. matchBook looks up a column's position in the one and indexes the other with
    // it.
    QList<int> markFields;
    for (const QString& mark : book->columns.marks) markFields.append(layout.indexOf(mark));
    QList<int> read = markFields;
    // An identity column the book lacks has index -1 and must not be asked of the scan; textOf
    // gives an empty string for it instead.
    for (int identity : {layout.number, layout.className, layout.name})
        if (identity >= 0) read.append(identity);
    const BookTable table(*target.db, layout, target.rowKey);
    const auto textOf = [](const BookTable::Row& r, int field) { return field < 0 ? QString() : r.text(field).trimmed(); };
    QString why;
    const bool scanned = table.scan(
        read,
        [&](const BookTable::Row& r) {
            BookRow row;
            row.rowId = r.key();
            row.number = textOf(r, layout.number);
            row.cls = textOf(r, layout.className);
            row.name = textOf(r, layout.name);
            row.marks.reserve(markFields.size());
            for (int field : markFields) row.marks.append(r.value(field));
            book->rows.append(std::move(row));
            return true;
        },
        &why);
    if (!scanned) {
        *error = QStringLiteral("%1：读成绩册失败（%2）").arg(QFileInfo(target.path).fileName(), why);
        return false;
    }
    // Statuses and exact halves live beside the grade table, so they are loaded separately;
    // matchBook needs them to tell an empty cell from one marked absent, and a plain 86 from a
    // rounded 85.5.
    return ExamBook::load(*target.db, &book->exam, error);
}

// Decides what mergeRows does with a cell: Empty is passed over silently, Number and Status are
// stored in the record, Text and Problem are only reported and leave the student's mark unset.
enum class MarkKind { Empty, Number, Status, Text, Problem };
struct MarkCell {
    MarkKind kind = MarkKind::Empty;
    int32_t value = 0;
    double raw = 0;  // as the file has it, before rounding
    MarkStatus status = MarkStatus::Absent;
    // True when rounding changed the number, which the summary counts; checkMarks takes a mark off
    // that count again when the book keeps its half exactly.
    bool rounded = false;
    // The number was cut from the front of a text cell, so the teacher is shown what was taken
    // from it.
    bool leading = false;
};

// Rows are counted from 0 inside the program and from 1 in a spreadsheet, so index 4 is shown as 第
// 5 行.
QString place(const QString& sheet, int row)
{
    return QStringLiteral("工作表“%1”第 %2 行").arg(sheet).arg(row + 1);
}

// Empty parts are left out, so a student known only by class and name reads as those two with one
// space between them and no leading gap.
QString describe(const QString& number, const QString& cls, const QString& name)
{
    QStringList parts;
    for (const QString& p : {number, cls, name})
        if (!p.isEmpty()) parts.append(p);
    return parts.join(QLatin1Char(' '));
}

QString describe(const BookRow& r) { return describe(r.number, r.cls, r.name); }

// The fallback stands in when the book has no such column. matchBook uses the result only for the
// wording of its message; the decision itself rests on BookLayout::check.
int textSize(const BookLayout& layout, int field, int fallback)
{
    return field < 0 ? fallback : layout.fields[field].textSize;
}

QString valueText(const QVariant& v) { return v.isNull() ? QStringLiteral("空") : v.toString(); }

const QString kFullRow = QStringLiteral("满分");

// Ten significant digits without trailing zeros: 120.0 gives "120" and 89.5 gives "89.5".
// checkMarks feeds this text to readMarkInput, so the form has to be one a teacher could have
// typed.
QString numberText(double v) { return QString::number(v, 'g', 10); }

}  // namespace

// Replaces a held column in place, so the order of the items stays as it was; writeRows builds its
// SQL and its bindings from that order. The search is linear through the items.
void RowValues::insert(const QString& column, const QVariant& value)
{
    for (auto& [name, held] : items_)
        if (name == column) {
            held = value;
            return;
        }
    append(column, value);
}

// A column that is not held and a column held as NULL both give a null QVariant; contains() tells
// them apart, which matters because a NULL here is a write that empties the cell.
QVariant RowValues::value(const QString& column) const
{
    for (const auto& [name, held] : items_)
        if (name == column) return held;
    return {};
}

bool RowValues::contains(const QString& column) const
{
    for (const auto& item : items_)
        if (item.first == column) return true;
    return false;
}

QStringList RowValues::keys() const
{
    QStringList names;
    for (const auto& item : items_) names.append(item.first);
    return names;
}

BookColumns bookColumnsOf(const BookLayout& layout) { return columnsOf(layout); }

bool bookColumnsOf(const QString& bookPath, bool singleSubject, BookColumns* columns, QString* error)
{
    *columns = BookColumns();
    // A path without a file means a book to be made, as it does in makePlan. The result of
    // readBook is not looked at because it returns true whenever the target has no connection.
    if (!QFileInfo::exists(bookPath)) {
        ImportOptions options;
        options.singleSubject = singleSubject;
        Book book;
        readBook(Target{bookPath, nullptr, nullptr, {}}, options, &book, error);
        *columns = book.columns;
        return true;
    }
    OpenedBook opened;
    if (!openBook(bookPath, Db::Mode::ReadOnly, &opened, error)) return false;
    *columns = columnsOf(opened.layout);
    return true;
}

bool makePlan(const Workbook& workbook, const QString& bookPath, const ImportOptions& options, Plan* plan,
              QString* error)
{
    return makePlan(*sheetsOf(workbook), bookPath, options, plan, error);
}

bool makePlan(const Workbook& workbook, const Target& target, const ImportOptions& options, Plan* plan, QString* error)
{
    return makePlan(*sheetsOf(workbook), target, options, plan, error);
}

// Planning by path opens the book read-only. The opened book stays in scope until the inner
// makePlan returns, which its borrowed pointers need.
bool makePlan(SheetSource& file, const QString& bookPath, const ImportOptions& options, Plan* plan, QString* error)
{
    if (!QFileInfo::exists(bookPath)) return makePlan(file, Target{bookPath, nullptr, nullptr, {}}, options, plan, error);
    OpenedBook opened;
    if (!openBook(bookPath, Db::Mode::ReadOnly, &opened, error)) return false;
    return makePlan(file, opened.target(bookPath), options, plan, error);
}

// Rows a header is looked for in, and the one under it.
constexpr int kHeadRows = 32;

// Tries the sheets in file order and keeps those whose layout is not refused. A refused sheet is
// only noted in the summary; the call fails when a sheet asked for by name does not exist, a head
// cannot be read, or nothing is left to take.
bool chooseSheets(SheetSource& file, const BookColumns& book, const ImportOptions& options, QList<TakenSheet>* taken,
                  Summary* summary, QString* error)
{
    const QString fileName = QFileInfo(file.path()).fileName();
    const QStringList names = file.sheetNames();
    // Checked before any sheet is read, so that a mistyped sheet name is reported with the list of
    // names instead of being passed over by the filter in the loop.
    for (const QString& wanted : options.sheets)
        if (!names.contains(wanted)) {
            *error = QStringLiteral("%1：没有名为“%2”的工作表（有：%3）").arg(fileName, wanted, names.join(QStringLiteral("、")));
            return false;
        }
    QStringList refusals;
    bool anyCell = false;
    for (int i = 0; i < names.size(); ++i) {
        if (!options.sheets.isEmpty() && !options.sheets.contains(names[i])) continue;
        // -1 tells analyseSheet that no header row was given for this sheet.
        const int headerRow = options.headerRows.value(names[i], -1);
        Sheet head;
        bool more = false;
        // Enough rows for the search, or more when a given header lies further down: a header row
        // of 40 asks for 42 rows, which takes in the header itself and the row under it.
        if (!file.head(i, std::max(kHeadRows, headerRow + 2), &head, &more, error)) return false;
        // Blank rows at the top alone do not make a sheet empty: the head must also have ended
        // without more rows to follow.
        bool empty = !more;
        for (const QStringList& row : head.rows) empty = empty && row.isEmpty();
        anyCell = anyCell || !empty;
        SheetLayout layout;
        if (empty) {
            layout.refusal = QStringLiteral("工作表“%1”是空的").arg(names[i]);
        } else {
            layout = analyseSheet(head, book, headerRow);
            applyMapping(&layout, options.map, book);
        }
        if (!layout.refusal.isEmpty()) {
            refusals.append(layout.refusal);
            summary->skippedSheets.append(layout.refusal);
            continue;
        }
        // The index is the sheet's place among all the sheets of the file, skipped ones included.
        // Later steps use it both to open the rows and to look up the name, while the position in
        // taken is what marks and places store as their sheet.
        taken->append({i, layout});
        summary->sheets.append(names[i]);
    }
    // The plain "file is empty" message is used only when no sheet had a cell and no sheet was
    // asked for by name; otherwise the collected refusals explain why each examined sheet was not
    // taken.
    if (taken->isEmpty()) {
        *error = !anyCell && options.sheets.isEmpty()
                     ? QStringLiteral("%1：表格是空的，没有任何数据").arg(fileName)
                     : QStringLiteral("%1：%2").arg(fileName, refusals.join(QStringLiteral("；")));
        return false;
    }
    return true;
}

// One key serves all the sheets, since records from different sheets are joined by it. A column
// therefore counts as present only when every taken sheet has it.
bool chooseKey(const QList<TakenSheet>& sheets, bool bookHasNumbers, MatchKey wanted, const QString& fileName,
               StudentKey* key, QString* error)
{
    bool fileHasNumber = true, fileHasName = true, fileHasClass = true;
    for (const TakenSheet& sheet : sheets) {
        bool number = false, name = false, cls = false;
        for (const SourceColumn& c : sheet.layout.columns) {
            number = number || c.role == Role::Number;
            name = name || c.role == Role::Name;
            cls = cls || c.role == Role::Class;
        }
        fileHasNumber = fileHasNumber && number;
        fileHasName = fileHasName && name;
        fileHasClass = fileHasClass && cls;
    }
    // With Auto, numbers are used if all sheets have them and either the book has numbers to
    // compare with or names are not available throughout. A file with both columns against a book
    // without any numbers is thus matched by name; the same file without names is matched by
    // number.
    key->byNumber = wanted == MatchKey::Number || (wanted == MatchKey::Auto && fileHasNumber && (bookHasNumbers || !fileHasName));
    if (key->byNumber && !fileHasNumber) {
        *error = QStringLiteral("%1：按学号对应，但有工作表没有学号（考号）列").arg(fileName);
        return false;
    }
    if (!key->byNumber && !fileHasName) {
        *error = QStringLiteral("%1：按姓名对应，但有工作表没有姓名列").arg(fileName);
        return false;
    }
    // The class joins the key only when all sheets carry it. Otherwise one student would get a key
    // with a class from one sheet and without it from another, and the two halves would not meet.
    key->withClass = !key->byNumber && fileHasClass;
    return true;
}

QString StudentKey::name() const { return byNumber ? kNumber : (withClass ? QStringLiteral("班级+姓名") : kName); }

// An empty result means the row cannot be matched, and callers must not use it as a key. The
// separator keeps the parts apart: class "1" with name "2王" and class "12" with name "王" would
// otherwise both give "12王". An empty class is allowed and still gives a key.
QString StudentKey::of(const QString& number, const QString& cls, const QString& name) const
{
    if (byNumber) return number;
    if (name.isEmpty()) return QString();
    return withClass ? cls + QChar(0x1F) + name : name;
}

namespace {

// A mark cell as the import reads it: what a typed cell of a mark column holds.
MarkCell readMark(const Cell& cell)
{
    MarkCell mark;
    const QStringView text = cell.text.trimmed();
    double number = cell.number;
    switch (cell.kind) {
    // The kind is still Empty here, so an untouched MarkCell is the answer for a blank cell, and
    // likewise for the dashes and the slash below.
    case CellKind::Empty: return mark;
    case CellKind::Status:
        mark.kind = MarkKind::Status;
        mark.status = cell.status;
        return mark;
    case CellKind::Text:
        if (text.isEmpty() || text == QLatin1String("-") || text == QStringLiteral("—") || text == QStringLiteral("－") ||
            text == QStringLiteral("/"))
            return mark;
        // Text without a number at its front stays out of the book. Text with one, such as "85分",
        // goes on to the same rounding and range check as a numeric cell.
        if (!startsWithNumber(text.toString())) {
            mark.kind = MarkKind::Text;
            return mark;
        }
        number = leadingNumber(text.toString());
        mark.leading = true;
        break;
    case CellKind::Number: break;
    }
    // Ties go to the even neighbour: 88.5 becomes 88 and 89.5 becomes 90. The unrounded number is
    // kept in raw, because checkMarks may still store the half exactly.
    const double rounded = roundHalfEven(number);
    mark.raw = number;
    mark.rounded = rounded != number;
    // A number that does not fit 32 bits after rounding becomes a Problem, so value is meaningful
    // only for the kind Number.
    mark.kind = toInt32(rounded, &mark.value) ? MarkKind::Number : MarkKind::Problem;
    return mark;
}

}  // namespace

// Reads the taken sheets row by row and joins rows with the same key into one record, even across
// sheets. Columns with the same target share one file column. Contradictions do not stop the
// reading; they flag the record as duplicate, and matchBook then leaves that student out.
bool mergeRows(SheetSource& file, const QList<TakenSheet>& sheets, const StudentKey& key, const ImportOptions& options,
               FileRows* out, Summary* summary, QString* error)
{
    const QStringList names = file.sheetNames();
    // Holds positions rather than pointers, because the list of records grows while the rows are
    // read and growing may move its elements.
    QHash<QString, int> recordIndex;
    QSet<QString> leftOut;
    // Finds or adds the file column for a target. The two lists grow together so that one index
    // serves both; the smallest int in highest means no mark has been read for the column, and
    // checkMarks skips it on that sign.
    const auto columnAt = [out](const QString& target) {
        qsizetype at = out->columns.indexOf(target);
        if (at < 0) {
            at = out->columns.size();
            out->columns.append(target);
            out->highest.push_back(std::numeric_limits<int>::min());
        }
        return int(at);
    };
    Row row;
    for (int s = 0; s < sheets.size(); ++s) {
        const SheetLayout& layout = sheets[s].layout;
        const QString& sheetName = names[sheets[s].index];
        int numberAt = -1, classAt = -1, nameAt = -1;
        QList<QPair<int, int>> markColumns;  // source column, file column
        for (int c = 0; c < layout.columns.size(); ++c) {
            const SourceColumn& column = layout.columns[c];
            switch (column.role) {
            // When a sheet has several columns with the same identity role, the last one is used,
            // since each replaces the index before it.
            case Role::Number: numberAt = c; break;
            case Role::Class: classAt = c; break;
            case Role::Name: nameAt = c; break;
            case Role::Mark: markColumns.append({c, columnAt(column.target)}); break;
            case Role::Ignore:
                if (!column.header.isEmpty())
                    leftOut.insert(column.note.isEmpty() ? column.header : QStringLiteral("%1（%2）").arg(column.header, column.note));
                break;
            }
        }
        std::unique_ptr<RowReader> rows = file.rows(sheets[s].index, error);
        if (!rows) return false;
        // Captures the row by reference, so the same lambda reads whatever row the loop has just
        // fetched. Rows may be shorter than the header, hence the bounds check.
        const auto textAt = [&row](int c) {
            return c < 0 || c >= row.cells.size() ? QString() : row.cells[c].text.trimmed().toString();
        };
        while (rows->next(&row)) {
            if (row.index < layout.firstDataRow) continue;
            const QString number = textAt(numberAt), name = textAt(nameAt);
            QString cls = textAt(classAt);
            // A platform's 满分 row, where a student's number or name would be.
            if (number == kFullRow || name == kFullRow || (!row.cells.isEmpty() && row.cells.first().text.trimmed() == kFullRow)) {
                // Only positive numeric cells give full marks; a blank or a word in this row is
                // passed over. When two such rows name the same column, the later one replaces the
                // earlier. The row itself is not a student and ends here.
                for (const auto& [c, column] : markColumns) {
                    if (c >= row.cells.size() || row.cells[c].kind != CellKind::Number) continue;
                    const double full = row.cells[c].number;
                    if (full > 0) out->fileFull.insert(out->columns[column], full);
                }
                continue;
            }
            // A row that names another class is dropped, while a row without a class is kept and
            // takes the filter's class on the next line. The order matters: filled in first, the
            // class could no longer show that the cell was blank.
            if (!options.classFilter.isEmpty() && !cls.isEmpty() && cls != options.classFilter) continue;
            if (cls.isEmpty()) cls = options.classFilter;
            const QString studentKey = key.of(number, cls, name);
            if (studentKey.isEmpty()) {
                // Only a row that has a mark and at least part of an identity is reported as lost,
                // for example a name without the number the key asks for.
                bool anyMark = false;
                for (const auto& [c, column] : markColumns)
                    anyMark = anyMark || (c < row.cells.size() && !row.cells[c].text.trimmed().isEmpty());
                // A footer of averages has no number and no name: nothing of a student.
                if (anyMark && (!number.isEmpty() || !name.isEmpty()))
                    summary->problems.append({place(sheetName, row.index), QStringLiteral("没有%1，未导入").arg(key.name())});
                continue;
            }
            auto found = recordIndex.constFind(studentKey);
            if (found == recordIndex.constEnd()) {
                found = recordIndex.insert(studentKey, int(out->records.size()));
                out->records.emplace_back();
            }
            const int recordAt = *found;
            // Valid for this row only: the next new student may make the list move its records.
            FileRecord& record = out->records[recordAt];
            record.places.append({s, row.index});
            // Sheets are read one after another, so a record last touched by the same sheet has
            // appeared in it twice. The same student on two different sheets is normal, such as
            // one sheet per subject, and merges.
            if (record.lastSheet == s) record.duplicate = true;
            record.lastSheet = s;
            // The first non-empty value wins, so a later sheet can supply a missing name or class
            // but not change one already known.
            if (record.number.isEmpty()) record.number = number;
            if (record.cls.isEmpty()) record.cls = cls;
            if (record.name.isEmpty()) record.name = name;
            for (const auto& [c, column] : markColumns) {
                if (c >= row.cells.size()) continue;
                const Cell& cell = row.cells[c];
                const auto where = [&] { return QStringLiteral("%1 %2").arg(place(sheetName, row.index), layout.columns[c].header); };
                const auto text = [&] { return cell.text.trimmed().toString(); };
                const MarkCell mark = readMark(cell);
                // Looked up before record.set, since the comparison needs the earlier mark and set
                // stores the new one.
                FileMark* already = record.mark(column);
                switch (mark.kind) {
                // A continue inside this switch moves on to the next mark column, so only numbers
                // reach the code after it.
                case MarkKind::Empty: continue;
                case MarkKind::Status:
                    summary->statuses.append({where(), QStringLiteral("“%1”记为%2").arg(text(), statusWord(mark.status))});
                    // A status that meets a number, or a different status, from an earlier cell is
                    // a contradiction; the same status twice is not.
                    if (already && (!already->isStatus || already->status != mark.status)) record.duplicate = true;
                    record.set({column, 0, s, row.index, c, mark.status, true, 0});
                    continue;
                case MarkKind::Text:
                    summary->statuses.append({where(), QStringLiteral("“%1”未导入，留空").arg(text())});
                    continue;
                case MarkKind::Problem:
                    summary->problems.append({where(), QStringLiteral("“%1”超出成绩的范围，未导入").arg(text())});
                    continue;
                case MarkKind::Number: break;
                }
                if (mark.leading) summary->notes.append({where(), QStringLiteral("“%1”取开头的数 %2").arg(text()).arg(mark.value)});
                if (mark.rounded) ++summary->rounded;
                // Equal marks in two places agree, so 85 and 85 pass, while 85 and 86 flag the
                // whole record. The new mark is stored all the same, which does no harm because a
                // flagged record is not written.
                if (already && (already->isStatus || already->value != mark.value)) record.duplicate = true;
                record.set({column, mark.value, s, row.index, c, MarkStatus::Absent, false, mark.raw});
                out->highest[column] = std::max(out->highest[column], mark.value);
            }
        }
        // next() returns false both at the end of the sheet and on a read error, so only this
        // check tells a finished sheet from one cut short.
        if (!rows->error().isEmpty()) {
            *error = rows->error();
            return false;
        }
    }
    summary->leftOut = QStringList(leftOut.begin(), leftOut.end());
    // The set has no fixed order; sorting gives the same summary for the same file each time.
    summary->leftOut.sort();
    summary->fileStudents = int(out->records.size());
    return true;
}

namespace {

// Each column's full marks: given by the teacher, a 满分 row, the book's 考试设置, or,
// for a column with marks above 100 and nothing else to go by, proposed from its marks.
// A mark above them refuses the whole file, as typing it would be refused; so does,
// in a book with 考试设置, a mark typing would not take.
bool checkMarks(FileRows& file, const Book& book, const ImportOptions& options, const QStringList& sheetNames,
                const QList<TakenSheet>& sheets, Plan* plan, QString* error)
{
    Summary& summary = plan->summary;
    const QString fileName = QFileInfo(plan->sourcePath).fileName();
    const bool hasExam = book.exam.hasSettings;
    struct Refused {
        // Points into file.records, so no record or mark may be added or removed while a list of
        // these is in use.
        const FileMark* mark;
        QString why;
    };
    // Puts the refused marks in the order a teacher finds them in the file. Records are ordered by
    // a student's first appearance, and one record may hold marks of several sheets. Twelve
    // refused marks give ten lines and then 共 12 个.
    const auto refusedText = [&](std::vector<Refused> refused) {
        std::sort(refused.begin(), refused.end(), [](const Refused& a, const Refused& b) {
            return std::tie(a.mark->sheet, a.mark->row, a.mark->source) < std::tie(b.mark->sheet, b.mark->row, b.mark->source);
        });
        QStringList lines;
        for (size_t i = 0; i < refused.size() && i < 10; ++i)
            lines << QStringLiteral("  %1 %2：%3")
                         .arg(place(sheetNames[sheets[refused[i].mark->sheet].index], refused[i].mark->row),
                              sheets[refused[i].mark->sheet].layout.columns[refused[i].mark->source].header, refused[i].why);
        if (refused.size() > 10) lines << QStringLiteral("  ……共 %1 个").arg(refused.size());
        return lines.join(QLatin1Char('\n'));
    };
    QHash<int, double> fullOf;  // by file column, where a column has full marks
    for (int column = 0; column < file.columns.size(); ++column) {
        const QString& name = file.columns[column];
        const int highest = file.highest[column];
        if (highest == std::numeric_limits<int>::min()) continue;  // no mark read
        // The 100 is only a filler for books without settings: the code below uses current only
        // when hasExam is true.
        const double current = hasExam ? book.exam.settings.fullMarksOf(name) : 100.0;
        double full = 0;
        QString source;
        // The sources are tried from the most to the least deliberate, and the first one that
        // knows the column wins. The source is named in the summary so that the teacher sees where
        // the figure came from.
        if (options.fullMarks.contains(name)) {
            full = options.fullMarks.value(name);
            source = QStringLiteral("指定");
        } else if (file.fileFull.contains(name)) {
            full = file.fileFull.value(name);
            source = QStringLiteral("表中的“满分”行");
        } else if (hasExam) {
            full = current;
            source = QStringLiteral("考试设置");
        } else if (highest > 100) {
            // Reached only without settings, a given figure or a 满分 row. The highest mark is also
            // kept in proposedFrom, which marks this full mark as a proposal and not something
            // anyone stated.
            full = proposedFullMarks(highest);
            source = QStringLiteral("按成绩推定：最高 %1").arg(highest);
            plan->proposedFrom.insert(name, highest);
        } else {
            continue;  // a book that never set full marks keeps taking what it always took
        }
        summary.fullMarks.append(QStringLiteral("%1 %2（%3）").arg(name, numberText(full), source));
        // Only full marks that the settings do not already hold go into the plan; an empty
        // plan->fullMarks lets writeRows leave the settings alone.
        if (!hasExam || full != current) plan->fullMarks.insert(name, full);
        // Only columns with a mark above their full marks are entered, so an empty map means there
        // is nothing to refuse and the records need not be walked.
        if (highest > full) fullOf.insert(column, full);
    }
    summary.fullMarks.sort();
    if (!fullOf.isEmpty()) {
        std::vector<Refused> aboveFull;
        for (const FileRecord& record : file.records)
            for (const FileMark& m : record.marks)
                if (!m.isStatus && fullOf.contains(m.column) && m.value > fullOf.value(m.column))
                    aboveFull.push_back({&m, QStringLiteral("%1（满分 %2）").arg(m.value).arg(numberText(fullOf.value(m.column)))});
        *error = QStringLiteral("%1：有成绩超过满分，没有导入任何成绩（满分在考试设置中改，或用表中的“满分”行给出）：\n%2")
                     .arg(fileName, refusedText(std::move(aboveFull)));
        return false;
    }
    // Without settings there are no further rules: fractions stay rounded and the only limit was
    // the full marks above.
    if (!hasExam) return true;
    // No mark below zero but the classic -1, and a half only where the settings keep
    // halves (then kept exactly, beside the rounded classic cell).
    ExamBook rules;
    // A copy of the book's settings with the plan's full marks laid over it, so that marks are
    // judged by the limits that will be in force once the plan is written, not by those it
    // replaces.
    rules.hasSettings = true;
    rules.settings = book.exam.settings;
    for (auto it = plan->fullMarks.constBegin(); it != plan->fullMarks.constEnd(); ++it)
        rules.settings.fullMarks.insert(it.key(), it.value());
    std::vector<Refused> refused;
    for (FileRecord& record : file.records) {
        for (FileMark& m : record.marks) {
            // Whole marks from -1 up need no second look, since those above the full marks were
            // refused earlier. An 85.5 or a -2 goes on to readMarkInput.
            if (m.isStatus || (m.raw == m.value && m.value >= -1)) continue;
            // The raw number is passed, not the rounded one; rounded, a fraction the settings do
            // not allow would slip through as a whole mark.
            const MarkInput input = readMarkInput(rules, file.columns[m.column], numberText(m.raw));
            if (input.kind == MarkInput::Kind::Refused) {
                refused.push_back({&m, input.reason});
            } else if (input.kind == MarkInput::Kind::Mark && input.mark != std::floor(input.mark)) {
                // Halves are kept as whole tenths, so 85.5 is stored as 855 with no binary
                // fraction to compare later. The mark is then no longer lost to rounding, and the
                // count made in mergeRows is taken back.
                m.tenths = int(std::llround(input.mark * 10));
                --summary.rounded;
            }
        }
    }
    if (!refused.empty()) {
        *error = QStringLiteral("%1：有成绩不合考试设置，没有导入任何成绩：\n%2").arg(fileName, refusedText(std::move(refused)));
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The file's students matched with the book's: what each row of the book gets, the
// new students, the ones the book has and the file lacks.
void matchBook(const FileRows& file, const Book& book, const StudentKey& key, const ImportOptions& options,
               const QStringList& sheetNames, const QList<TakenSheet>& sheets, Plan* plan)
{
    Summary& summary = plan->summary;
    // Maps a key to all the rows that have it, so that two students of the same name in the book
    // are noticed rather than one of them being picked. Rows without a usable key are left out.
    QHash<QString, QList<int>> bookIndex;
    for (int i = 0; i < book.rows.size(); ++i) {
        const BookRow& row = book.rows[i];
        const QString k = key.of(row.number, row.cls, row.name);
        if (!k.isEmpty()) bookIndex[k].append(i);
    }
    // An empty or new book takes all the students, whether or not adding new ones was chosen.
    const bool fill = book.rows.isEmpty();
    std::vector<bool> matchedRows(size_t(book.rows.size()), false);
    const BookLayout& layout = book.layout;
    const int numberSize = textSize(layout, layout.number, 12), classSize = textSize(layout, layout.className, 8),
              nameSize = textSize(layout, layout.name, 8);
    const auto placesOf = [&](const FileRecord& record) {
        QStringList places;
        for (const RowAt& at : record.places) places.append(place(sheetNames[sheets[at.sheet].index], at.row));
        return places;
    };
    // A student's identity goes in as the book counts it: in characters, so 𠮷 is one.
    const auto fits = [&](int field, const QString& text) {
        QVariant stored;
        // A missing value fits anywhere. Text for a column the book does not have does not fit,
        // and the student is refused as a whole instead of losing part of the identity.
        return text.isEmpty() || (field >= 0 && layout.check(field, text, &stored, nullptr));
    };
    // Means "no exact half". The comparisons below rely on FileMark::tenths holding this same
    // value wherever checkMarks stored no half.
    constexpr int kNoHalf = std::numeric_limits<int>::min();
    const QString formal = QStringLiteral("正式");
    for (const FileRecord& record : file.records) {
        const QString who = describe(record.number, record.cls, record.name);
        if (record.duplicate) {
            summary.duplicates.append(QStringLiteral("%1：%2").arg(who, placesOf(record).join(QStringLiteral("、"))));
            continue;
        }
        const QList<int> hits = bookIndex.value(key.of(record.number, record.cls, record.name));
        // The key is not unique in the book, so there is no telling which row the marks belong to,
        // and none is written.
        if (hits.size() > 1) {
            summary.duplicates.append(QStringLiteral("%1：成绩册里有 %2 个这样的学生").arg(who).arg(hits.size()));
            continue;
        }
        // A row id of 0 makes writeRows insert a row; any other value makes it update that row.
        RowWrite write;
        if (hits.size() == 1) {
            const BookRow& row = book.rows[hits.first()];
            matchedRows[size_t(hits.first())] = true;
            ++summary.matched;
            write.rowId = row.rowId;
            for (const FileMark& m : record.marks) {
                const QString& column = file.columns[m.column];
                // A status empties the mark cell; the word itself goes into write.statuses and is
                // stored beside the grade table.
                const QVariant value = m.isStatus ? QVariant() : QVariant(m.value);
                const qsizetype markAt = book.columns.marks.indexOf(column);
                const QVariant before = markAt < 0 ? QVariant() : row.marks[markAt];
                const CellKey cell{row.rowId, column};
                std::optional<MarkStatus> statusBefore, statusAfter;
                // A status counts as the old content only when the cell is empty. One stored
                // beside a number is not shown as overwritten, but it is still cleared further
                // down when a number is written.
                if (before.isNull() && book.exam.statuses.contains(cell)) statusBefore = book.exam.statuses.value(cell);
                if (m.isStatus) statusAfter = m.status;
                const int exactBefore = book.exam.tenths.value(cell, kNoHalf);
                const int exactAfter = m.tenths;
                // Skips cells that already hold what the file says, so importing a file twice
                // writes nothing the second time. The half has to agree too: a book with 86 kept
                // exactly as 85.5 differs from a file with a plain 86, and the write then drops
                // the half.
                if (statusAfter ? statusBefore == statusAfter
                                : !before.isNull() && before.toLongLong() == m.value && exactBefore == exactAfter)
                    continue;
                // Filling an empty cell without a status is not an overwrite, so only content that
                // would be lost is listed for the teacher.
                if (!before.isNull() || statusBefore)
                    summary.overwrites.append({describe(row), column, book.exam.cellText(row.rowId, column, before),
                                               statusAfter  ? statusWord(*statusAfter)
                                               : exactAfter != kNoHalf ? markText(exactAfter / 10.0)
                                                                       : valueText(value)});
                write.values.append(column, value);
                // The removal is asked for whenever the book holds a status for this cell, since a
                // number written beside an old status would leave the two contradicting each
                // other.
                if (statusAfter) write.statuses.insert(column, *statusAfter);
                else if (statusBefore || book.exam.statuses.contains(cell)) write.clearedStatuses.append(column);
                if (exactAfter != kNoHalf) write.exact.insert(column, exactAfter);
                else if (exactBefore != kNoHalf) write.clearedExact.append(column);
            }
        } else if (fill || options.newStudents) {
            // Checked before the student is counted as added. Only new students need it, because
            // the identity of a matched row is not rewritten.
            if (!fits(layout.number, record.number) || !fits(layout.className, record.cls) || !fits(layout.name, record.name)) {
                summary.problems.append({placesOf(record).first(), QStringLiteral("%1：学号最多 %2 字、班级 %3 字、姓名 %4 字，未导入")
                                                                      .arg(who)
                                                                      .arg(numberSize)
                                                                      .arg(classSize)
                                                                      .arg(nameSize)});
                continue;
            }
            ++summary.added;
            for (const FileMark& m : record.marks) {
                const QString& column = file.columns[m.column];
                write.values.append(column, m.isStatus ? QVariant() : QVariant(m.value));
                if (m.isStatus) write.statuses.insert(column, m.status);
                if (m.tenths != kNoHalf) write.exact.insert(column, m.tenths);
            }
            // Empty identity parts are not named in the INSERT, which leaves those columns to the
            // table's defaults.
            if (!record.number.isEmpty()) write.values.append(kNumber, record.number);
            if (!record.cls.isEmpty()) write.values.append(kClass, record.cls);
            if (!record.name.isEmpty()) write.values.append(kName, record.name);
            write.values.append(kFormal, formal);
        } else {
            ++summary.newNotAdded;
            summary.notAdded.append(QStringLiteral("%1（%2）").arg(who, placesOf(record).first()));
            continue;
        }
        // Marks that change: unchanged ones and a new student's identity are not counted.
        summary.storedStatuses += int(write.statuses.size());
        // For a matched row the values are exactly the changed cells; for a new student they also
        // hold the identity, so the record's marks are counted instead. In both cases statuses
        // come off: a new student with three marks, one of them a status, adds 2.
        summary.marks += (write.rowId ? int(write.values.size()) : int(record.marks.size())) - int(write.statuses.size());
        // A matched student with no changed cell has no values and gets no write.
        if (!write.values.isEmpty()) plan->writes.append(std::move(write));
    }
    for (int i = 0; i < book.rows.size(); ++i) {
        const BookRow& row = book.rows[i];
        // With a class filter, students of other classes are not reported missing, since the file
        // was not read for them. A book row without a class might belong to the chosen one and
        // stays in scope.
        const bool inScope = options.classFilter.isEmpty() || row.cls.isEmpty() || row.cls == options.classFilter;
        if (inScope && !matchedRows[size_t(i)]) {
            ++summary.missing;
            summary.missingStudents.append(describe(row));
        }
    }
}

}  // namespace

// The steps build on each other, so their order is fixed: sheets, key, merged records, a new
// book's subjects, mark checks, matching. The plan is cleared first and filled as the steps run,
// so after a failure it holds partial content that must not be applied.
bool makePlan(SheetSource& file, const Target& target, const ImportOptions& options, Plan* plan, QString* error)
{
    *plan = Plan();
    plan->bookPath = target.path;
    plan->sourcePath = file.path();
    const QString bookPath = target.path;
    Book book;
    if (!readBook(target, options, &book, error)) return false;
    plan->newBook = book.columns.newBook;
    plan->singleSubject = book.columns.singleSubject;
    Summary& summary = plan->summary;
    const QString fileName = QFileInfo(file.path()).fileName();
    const QStringList sheetNames = file.sheetNames();

    QList<TakenSheet> sheets;
    if (!chooseSheets(file, book.columns, options, &sheets, &summary, error)) return false;
    for (const TakenSheet& sheet : sheets) plan->layouts.append(sheet.layout);
    // A mapping to a column the book lacks is a mistake the teacher must see.
    for (auto it = options.map.begin(); it != options.map.end(); ++it) {
        // It is enough that one taken sheet has the header, since sheets may differ in their
        // columns.
        bool found = false;
        for (const SheetLayout& layout : plan->layouts)
            for (const SourceColumn& c : layout.columns) found = found || c.header == it.key();
        if (!found) {
            *error = QStringLiteral("%1：没有名为“%2”的列").arg(fileName, it.key());
            return false;
        }
        const QString wanted = it.value().trimmed();
        const bool identity = wanted == kNumber || wanted == kClass || wanted == kName;
        // A new book with free subjects takes its columns from the file, so any target name is
        // acceptable; in the other books it must be a mark column that exists. Identity columns,
        // an empty target and "-" pass in both.
        const bool freeSubjects = book.columns.newBook && !book.columns.singleSubject;
        if (!identity && !wanted.isEmpty() && wanted != QLatin1String("-") && !freeSubjects &&
            !book.columns.marks.contains(wanted)) {
            *error = QStringLiteral("%1：成绩册没有可以导入的“%2”列").arg(QFileInfo(bookPath).fileName(), wanted);
            return false;
        }
    }

    // An empty book starts as having numbers: it has no rows to contradict them, so Auto can
    // choose the number whenever all sheets carry one.
    bool bookHasNumbers = book.rows.isEmpty();
    for (const BookRow& row : book.rows) bookHasNumbers = bookHasNumbers || !row.number.isEmpty();
    StudentKey key;
    if (!chooseKey(sheets, bookHasNumbers, options.key, fileName, &key, error)) return false;
    summary.keyName = key.name();

    FileRows file_;
    if (!mergeRows(file, sheets, key, options, &file_, &summary, error)) return false;

    // New book: its subjects are the file's subject columns, in the file's order.
    if (book.columns.newBook && !book.columns.singleSubject) {
        for (const SheetLayout& layout : plan->layouts)
            for (const SourceColumn& c : layout.columns)
                if (c.role == Role::Mark && !plan->subjects.contains(c.target)) plan->subjects.append(c.target);
        if (const QString problem = checkSubjectList(plan->subjects); !problem.isEmpty()) {
            *error = QStringLiteral("%1：%2").arg(fileName, problem);
            return false;
        }
        // Gives the new book the layout it will be created with, so that matchBook can check
        // identities against real column sizes. The mark columns must be in place before the full
        // marks given in the options are looked up below.
        book.layout = BookLayout::of(subjectsFields(plan->subjects));
        book.columns.marks = plan->subjects;
    }
    for (auto it = options.fullMarks.constBegin(); it != options.fullMarks.constEnd(); ++it)
        if (!book.columns.marks.contains(it.key())) {
            *error = QStringLiteral("%1：给了“%2”的满分，但%3没有这个成绩列（有：%4）")
                         .arg(fileName, it.key(), book.columns.newBook ? QStringLiteral("文件") : QStringLiteral("成绩册"),
                              book.columns.marks.join(QStringLiteral("、")));
            return false;
        }
    // Must come before matchBook, which copies the exact halves set here and would otherwise plan
    // the rounded marks alone.
    if (!checkMarks(file_, book, options, sheetNames, sheets, plan, error)) return false;
    matchBook(file_, book, key, options, sheetNames, sheets, plan);
    if (summary.fileStudents == 0) {
        *error = QStringLiteral("%1：表中没有学生%2").arg(
            fileName, options.classFilter.isEmpty() ? QString() : QStringLiteral("（班级“%1”）").arg(options.classFilter));
        return false;
    }
    return true;
}

namespace {

// A sentence set inside brackets loses its full stop.
QString bookText(QString text)
{
    if (text.endsWith(QStringLiteral("。"))) text.chop(1);
    return text;
}

// The plan's rows, statuses and halves, inside the caller's transaction; every value
// passes the book's own column checks before SQLite sees it.
bool writeRows(Db& db, const BookLayout& layout, const QString& rowKey, const Plan& plan, QString* error)
{
    // Keeps one compiled statement per SQL text. The shared pointers also keep a Stmt at its
    // address when the hash grows, which the plain pointers in Prepared depend on.
    QHash<QString, std::shared_ptr<Stmt>> statements;
    const auto statement = [&](const QString& sql) -> Stmt* {
        auto& stmt = statements[sql];
        if (!stmt) stmt = std::make_shared<Stmt>(db, sql);
        if (!stmt->ok()) {
            *error = stmt->error();
            return nullptr;
        }
        // SQLite refuses new bindings on a statement that has been stepped until it is reset, and
        // a cached one may have just run for the row before.
        stmt->reset();
        return stmt.get();
    };
    // The table of exact halves may not exist yet, so it is made once, before any row is written,
    // and only when the plan has a half to store.
    bool halves = false;
    for (const RowWrite& write : plan.writes) halves = halves || !write.exact.isEmpty();
    if (halves && !ensureExamTables(db, error)) return false;
    // Rows that set the same columns share one statement, made the first time, and
    // each value is bound with its type.
    struct Prepared {
        Stmt* stmt = nullptr;
        QList<int> fields;
    };
    QHash<QString, Prepared> prepared;
    for (const RowWrite& write : plan.writes) {
        const auto& items = write.values.items();
        // Identifies a statement by its kind and its columns in order, for instance U, 语文, 数学 with
        // a separator before each name. The order is part of the key because values are bound by
        // position.
        QString columnsKey;
        columnsKey.reserve(256);
        columnsKey += write.rowId ? QLatin1Char('U') : QLatin1Char('I');
        for (const auto& item : items) {
            columnsKey += QChar(0x1F);
            columnsKey += item.first;
        }
        Prepared& entry = prepared[columnsKey];
        if (!entry.stmt) {
            QStringList quoted;
            for (const auto& item : items) {
                const int field = layout.indexOf(item.first);
                // The plan may name a column that this layout lacks; stopping here keeps the name
                // from reaching the SQL, and the caller's rollback takes back the rows before it.
                if (field < 0) {
                    *error = QStringLiteral("成绩册没有“%1”列").arg(item.first);
                    return false;
                }
                entry.fields.append(field);
                quoted.append(quoteIdentifier(item.first));
            }
            // Joining with "=?," leaves the last name bare, and the pattern supplies its "=?": two
            // columns give "A"=?,"B"=? and then the row key. Names pass through quoteIdentifier
            // and values stay parameters.
            const QString sql =
                write.rowId ? QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?")
                                  .arg(quoteIdentifier(kGradeTable), quoted.join(QStringLiteral("=?,")), rowKey)
                            : QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                  .arg(quoteIdentifier(kGradeTable), quoted.join(QLatin1Char(',')),
                                       QStringList(items.size(), QStringLiteral("?")).join(QLatin1Char(',')));
            entry.stmt = statement(sql);
            if (!entry.stmt) return false;
        } else {
            entry.stmt->reset();
        }
        Stmt* stmt = entry.stmt;
        const QList<int>& fields = entry.fields;
        for (int i = 0; i < items.size(); ++i) {
            QVariant stored;
            // What is bound is the converted value from check, not the planned one, so a value the
            // column does not accept fails with the book's own reason.
            if (!layout.check(fields[i], items[i].second, &stored, error)) return false;
            stmt->bind(i + 1, stored);
        }
        // The row key is the last parameter: after two values it is number 3.
        if (write.rowId) stmt->bindInt(int(items.size()) + 1, write.rowId);
        if (!stmt->run()) {
            *error = bookText(stmt->explained(QStringLiteral("导入")));
            return false;
        }
        // Read straight after the INSERT, because the statements below may insert into other
        // tables on the same connection and change the last id.
        const qint64 id = write.rowId ? write.rowId : db.lastInsertRowId();
        for (auto it = write.statuses.begin(); it != write.statuses.end(); ++it)
            if (!setCellStatus(db, id, it.key(), it.value(), error)) return false;
        for (const QString& column : write.clearedStatuses)
            if (!setCellStatus(db, id, column, std::nullopt, error)) return false;
        // On an existing row the old half is deleted before a new one is inserted, so that a cell
        // has one exact value at most. A newly inserted row has none to delete.
        QStringList replaced = write.clearedExact;
        if (write.rowId) replaced += write.exact.keys();
        for (const QString& column : replaced) {
            Stmt* clear = statement(QStringLiteral("DELETE FROM %1 WHERE au_id = ? AND col = ?").arg(kExactMarkTable));
            if (!clear) return false;
            clear->bindInt(1, id);
            clear->bindText(2, column);
            if (!clear->run()) return (*error = clear->error(), false);
        }
        for (auto it = write.exact.begin(); it != write.exact.end(); ++it) {
            Stmt* keep = statement(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(kExactMarkTable));
            if (!keep) return false;
            keep->bindInt(1, id);
            keep->bindText(2, it.key());
            keep->bindInt(3, it.value());
            if (!keep->run()) return (*error = keep->error(), false);
        }
    }
    // An extra write the plan may carry; it runs in the same transaction, so its failure takes the
    // marks back too.
    if (plan.alsoWrite && !plan.alsoWrite(db, error)) return false;
    // The full marks go into 考试设置 with the marks they were checked against.
    if (plan.fullMarks.isEmpty()) return true;
    // The settings are loaded afresh from this connection and only the plan's full marks are laid
    // over them, so the other settings are saved as they stand now.
    ExamBook exam;
    if (!ExamBook::load(db, &exam, error)) return false;
    ExamSettings settings = exam.settings;
    for (auto it = plan.fullMarks.constBegin(); it != plan.fullMarks.constEnd(); ++it)
        settings.fullMarks.insert(it.key(), it.value());
    return saveExamSettings(db, settings, error);
}

}  // namespace

// Writes what the plan says without matching again: rows are found by the ids read while planning,
// so the book must not have had rows replaced in between. A new-book plan ignores the target and
// works from plan.bookPath.
bool applyPlan(const Plan& plan, const Target& book, QString* error)
{
    const QString bookName = QFileInfo(plan.bookPath).fileName();
    if (plan.newBook) {
        // Made and filled under a temporary name, then named: a killed import leaves no empty book.
        const QList<FieldDef> fields = plan.singleSubject ? singleSubjectFields() : subjectsFields(plan.subjects);
        // Runs on the connection of the book being made, so the layout and row key are worked out
        // here; the target has none for a new book.
        const auto fill = [&plan, &fields](Db& db, QString* why) {
            const BookLayout layout = BookLayout::of(fields);
            const auto key = RecordSet::rowKeyOf(db, fields, why);
            return key && writeRows(db, layout, *key, plan, why);
        };
        if (createBook(plan.bookPath, fields, fill, error)) return true;
        *error = QStringLiteral("%1：没有建立成绩册（%2）").arg(bookName, bookText(*error));
        return false;
    }
    if (!book.db || !book.layout) {
        *error = QStringLiteral("%1：成绩册没有打开，没有导入任何成绩").arg(bookName);
        return false;
    }
    Db& db = *book.db;
    if (db.readOnly()) {
        *error = QStringLiteral("%1：成绩册是只读的，不能写入").arg(bookName);
        return false;
    }
    // The whole import is one change the teacher can take back.
    const ChangeLog::Operation logged(&db, QStringLiteral("从表格导入"));
    // Declared after the logged operation and so destroyed before it: a rollback on leaving this
    // scope happens while the operation is still open.
    Transaction transaction(db);  // rolled back when anything fails
    bool ok = writeRows(db, *book.layout, book.rowKey, plan, error);
    // Committed only after all the writes succeeded. After a failed write the transaction is left
    // uncommitted, and its destructor rolls it back.
    if (ok && !transaction.commit(error)) {
        *error = bookText(bookFailureText(transaction.failedCode(), *error, QStringLiteral("导入")));
        ok = false;
    }
    if (!ok) *error = QStringLiteral("%1：写入失败，成绩册没有改动（%2）").arg(bookName, *error);
    return ok;
}

// Opens the book itself for writing and keeps it open until the inner call returns. A new-book
// plan skips the checks, as there is no file yet to test or open.
bool applyPlan(const Plan& plan, QString* error)
{
    if (plan.newBook) return applyPlan(plan, Target{plan.bookPath, nullptr, nullptr, {}}, error);
    // The file's permission bits decide, even for a user whom the system would let write.
    if (!mayWrite(plan.bookPath)) {
        *error = QStringLiteral("%1：成绩册是只读的，不能写入，没有导入任何成绩").arg(QFileInfo(plan.bookPath).fileName());
        return false;
    }
    OpenedBook opened;
    if (!openBook(plan.bookPath, Db::Mode::ReadWrite, &opened, error)) return false;
    return applyPlan(plan, opened.target(plan.bookPath), error);
}

QString summaryText(const Plan& plan)
{
    const Summary& s = plan.summary;
    QStringList lines;
    lines << QStringLiteral("工作表：%1").arg(s.sheets.join(QStringLiteral("、")));
    for (const QString& skipped : s.skippedSheets) lines << QStringLiteral("跳过：%1").arg(skipped);
    lines << QStringLiteral("按%1对应学生").arg(s.keyName);
    if (plan.newBook)
        lines << (plan.singleSubject ? QStringLiteral("新建单科成绩册")
                                          : QStringLiteral("新建各科成绩册，科目：%1").arg(plan.subjects.join(QStringLiteral("、"))));
    lines << QStringLiteral("文件中的学生：%1").arg(s.fileStudents);
    lines << QStringLiteral("对上的学生：%1").arg(s.matched);
    // Counts all students the book did not have, whether or not they are imported; the addition in
    // brackets says when they were left out.
    lines << QStringLiteral("新学生：%1%2").arg(s.added + s.newNotAdded).arg(
                 s.newNotAdded ? QStringLiteral("（未勾选添加新学生，不导入）") : QString());
    // The students that did not match are named, a screenful at most.
    auto names = [&](const QStringList& list) {
        // Of 25 names, 20 are listed and the last line says 还有 5 名. Overwrites, duplicates and
        // cell notes further down are listed in full, because the teacher has to act on them one
        // by one.
        constexpr int kNamed = 20;
        for (const QString& n : list.mid(0, kNamed)) lines << QStringLiteral("  ") + n;
        if (list.size() > kNamed) lines << QStringLiteral("  ……还有 %1 名").arg(list.size() - kNamed);
    };
    names(s.notAdded);
    lines << QStringLiteral("成绩册中有、文件中没有的学生：%1").arg(s.missing);
    names(s.missingStudents);
    lines << QStringLiteral("写入的成绩：%1，其中小数四舍五入：%2").arg(s.marks).arg(s.rounded);
    if (!s.fullMarks.isEmpty()) lines << QStringLiteral("满分：%1").arg(s.fullMarks.join(QStringLiteral("、")));
    if (s.storedStatuses)
        lines << QStringLiteral("记为缺考、免考、缓考或作弊的单元格：%1").arg(s.storedStatuses);
    lines << QStringLiteral("将覆盖的成绩：%1").arg(s.overwrites.size());
    for (const Overwrite& o : s.overwrites)
        lines << QStringLiteral("  %1 %2：%3 → %4").arg(o.student, o.column, o.before, o.after);
    if (!s.duplicates.isEmpty()) {
        lines << QStringLiteral("重复的学生（都不写入，请先在文件中改正）：%1").arg(s.duplicates.size());
        for (const QString& d : s.duplicates) lines << QStringLiteral("  ") + d;
    }
    auto cells = [&](const QString& title, const QList<CellNote>& list) {
        // An empty list leaves out its heading too, so the summary names only the kinds of cells
        // that occurred.
        if (list.isEmpty()) return;
        lines << QStringLiteral("%1：%2").arg(title).arg(list.size());
        for (const CellNote& n : list) lines << QStringLiteral("  %1：%2").arg(n.where, n.text);
    };
    cells(QStringLiteral("不是分数的单元格"), s.statuses);
    cells(QStringLiteral("取开头数字的单元格"), s.notes);
    cells(QStringLiteral("未导入的行或单元格"), s.problems);
    if (!s.leftOut.isEmpty()) lines << QStringLiteral("未导入的列：%1").arg(s.leftOut.join(QStringLiteral("、")));
    lines << plan.moreSummary;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace velmora::import
