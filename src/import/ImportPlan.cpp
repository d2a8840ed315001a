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

namespace velmora::import {
namespace {

const QString kNumber = QStringLiteral("学号");
const QString kClass = QStringLiteral("班级");
const QString kName = QStringLiteral("姓名");
const QString kFormal = QStringLiteral("正式否");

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

    Target target(const QString& path) const { return {path, db.get(), &layout, rowKey}; }
};

bool openBook(const QString& path, Db::Mode mode, OpenedBook* book, QString* error)
{
    QString why;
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

struct BookRow {
    long long rowId = 0;
    QString number, cls, name;
    QVariantList marks;  // by the book's mark columns
};

struct Book {
    BookLayout layout;
    BookColumns columns;
    QList<BookRow> rows;
    ExamBook exam;  // its 考试设置, whose rules every mark obeys, and the statuses and halves it holds
};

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
    QList<int> markFields;
    for (const QString& mark : book->columns.marks) markFields.append(layout.indexOf(mark));
    QList<int> read = markFields;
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
    return ExamBook::load(*target.db, &book->exam, error);
}

enum class CellKind { Empty, Number, Status, Text, Problem };
struct MarkCell {
    CellKind kind = CellKind::Empty;
    int32_t value = 0;
    double raw = 0;  // as the file has it, before rounding
    MarkStatus status = MarkStatus::Absent;
    bool rounded = false;
    bool leading = false;
};

MarkCell readMark(const QString& raw)
{
    MarkCell mark;
    const QString text = raw.trimmed();
    if (text.isEmpty() || text == QLatin1String("-") || text == QStringLiteral("—") || text == QStringLiteral("－") ||
        text == QStringLiteral("/"))
        return mark;
    bool whole = false;
    double number = text.toDouble(&whole);
    if (!whole) {
        if (const auto status = statusFromSource(text)) {
            mark.kind = CellKind::Status;
            mark.status = *status;
            return mark;
        }
        if (!startsWithNumber(text)) {
            mark.kind = CellKind::Text;
            return mark;
        }
        number = leadingNumber(text);
        mark.leading = true;
    }
    const double rounded = roundHalfEven(number);
    mark.raw = number;
    mark.rounded = rounded != number;
    mark.kind = toInt32(rounded, &mark.value) ? CellKind::Number : CellKind::Problem;
    return mark;
}

// Where a row of the file is: the sheet (among those taken) and the row.
struct RowAt {
    int sheet;
    int row;
};

struct FileRecord {
    QString number, cls, name;
    QHash<QString, QVariant> marks;  // a status's cell holds a null value
    QHash<QString, MarkStatus> statuses;
    QHash<QString, int> exact;       // marks with a half, in tenths, where the book keeps them
    QList<RowAt> places;
    bool duplicate = false;
};

QString place(const QString& sheet, int row)
{
    return QStringLiteral("工作表“%1”第 %2 行").arg(sheet).arg(row + 1);
}

QString describe(const QString& number, const QString& cls, const QString& name)
{
    QStringList parts;
    for (const QString& p : {number, cls, name})
        if (!p.isEmpty()) parts.append(p);
    return parts.join(QLatin1Char(' '));
}

QString describe(const FileRecord& r) { return describe(r.number, r.cls, r.name); }
QString describe(const BookRow& r) { return describe(r.number, r.cls, r.name); }

int textSize(const BookLayout& layout, int field, int fallback)
{
    return field < 0 ? fallback : layout.fields[field].textSize;
}

QString valueText(const QVariant& v) { return v.isNull() ? QStringLiteral("空") : v.toString(); }

const QString kFullRow = QStringLiteral("满分");

// A mark read from the file, kept until the full marks of its column are known.
struct ReadMark {
    int value;
    double raw;
    int record;
    int sheet;
    int row;
    int column;
};

QString numberText(double v) { return QString::number(v, 'g', 10); }

}  // namespace

BookColumns bookColumnsOf(const BookLayout& layout) { return columnsOf(layout); }

bool bookColumnsOf(const QString& bookPath, bool singleSubject, BookColumns* columns, QString* error)
{
    *columns = BookColumns();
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
    if (!QFileInfo::exists(bookPath)) return makePlan(workbook, Target{bookPath, nullptr, nullptr, {}}, options, plan, error);
    OpenedBook opened;
    if (!openBook(bookPath, Db::Mode::ReadOnly, &opened, error)) return false;
    return makePlan(workbook, opened.target(bookPath), options, plan, error);
}

bool makePlan(const Workbook& workbook, const Target& target, const ImportOptions& options, Plan* plan, QString* error)
{
    *plan = Plan();
    plan->bookPath = target.path;
    const QString bookPath = target.path;
    Book book;
    if (!readBook(target, options, &book, error)) return false;
    plan->newBook = book.columns.newBook;
    plan->singleSubject = book.columns.singleSubject;
    Summary& summary = plan->summary;
    const QString fileName = QFileInfo(workbook.path).fileName();

    // The sheets: the ones asked for, or every sheet that holds marks.
    for (const QString& wanted : options.sheets) {
        bool found = false;
        for (const Sheet& sheet : workbook.sheets) found = found || sheet.name == wanted;
        if (!found) {
            *error = QStringLiteral("%1：没有名为“%2”的工作表（有：%3）").arg(fileName, wanted, [&] {
                QStringList names;
                for (const Sheet& s : workbook.sheets) names.append(s.name);
                return names.join(QStringLiteral("、"));
            }());
            return false;
        }
    }
    QList<const Sheet*> sheets;
    QStringList refusals;
    for (const Sheet& sheet : workbook.sheets) {
        if (!options.sheets.isEmpty() && !options.sheets.contains(sheet.name)) continue;
        bool empty = true;
        for (const QStringList& row : sheet.rows) empty = empty && row.isEmpty();
        SheetLayout layout;
        if (empty) {
            layout.refusal = QStringLiteral("工作表“%1”是空的").arg(sheet.name);
        } else {
            layout = analyseSheet(sheet, book.columns, options.headerRows.value(sheet.name, -1));
            const QStringList unknown = applyMapping(&layout, options.map, book.columns);
            Q_UNUSED(unknown);
        }
        if (!layout.refusal.isEmpty()) {
            refusals.append(layout.refusal);
            summary.skippedSheets.append(layout.refusal);
            continue;
        }
        plan->layouts.append(layout);
        sheets.append(&sheet);
        summary.sheets.append(sheet.name);
    }
    if (plan->layouts.isEmpty()) {
        *error = QStringLiteral("%1：%2").arg(fileName, refusals.join(QStringLiteral("；")));
        return false;
    }
    // A mapping to a column the book lacks is a mistake the teacher must see.
    for (auto it = options.map.begin(); it != options.map.end(); ++it) {
        bool found = false;
        for (const SheetLayout& layout : plan->layouts)
            for (const SourceColumn& c : layout.columns) found = found || c.header == it.key();
        if (!found) {
            *error = QStringLiteral("%1：没有名为“%2”的列").arg(fileName, it.key());
            return false;
        }
        const QString target = it.value().trimmed();
        const bool identity = target == kNumber || target == kClass || target == kName;
        const bool freeSubjects = book.columns.newBook && !book.columns.singleSubject;
        if (!identity && !target.isEmpty() && target != QLatin1String("-") && !freeSubjects &&
            !book.columns.marks.contains(target)) {
            *error = QStringLiteral("%1：成绩册没有可以导入的“%2”列").arg(QFileInfo(bookPath).fileName(), target);
            return false;
        }
    }

    // Which key: the student number when the file has one and the book uses them.
    bool fileHasNumber = true, fileHasName = true, fileHasClass = true;
    for (const SheetLayout& layout : plan->layouts) {
        bool number = false, name = false, cls = false;
        for (const SourceColumn& c : layout.columns) {
            number = number || c.role == Role::Number;
            name = name || c.role == Role::Name;
            cls = cls || c.role == Role::Class;
        }
        fileHasNumber = fileHasNumber && number;
        fileHasName = fileHasName && name;
        fileHasClass = fileHasClass && cls;
    }
    bool bookHasNumbers = book.rows.isEmpty();
    for (const BookRow& row : book.rows) bookHasNumbers = bookHasNumbers || !row.number.isEmpty();
    bool byNumber = options.key == MatchKey::Number ||
                    (options.key == MatchKey::Auto && fileHasNumber && (bookHasNumbers || !fileHasName));
    if (byNumber && !fileHasNumber) {
        *error = QStringLiteral("%1：按学号对应，但有工作表没有学号（考号）列").arg(fileName);
        return false;
    }
    if (!byNumber && !fileHasName) {
        *error = QStringLiteral("%1：按姓名对应，但有工作表没有姓名列").arg(fileName);
        return false;
    }
    const bool withClass = !byNumber && fileHasClass;
    summary.keyName = byNumber ? kNumber : (withClass ? QStringLiteral("班级+姓名") : kName);
    auto keyOf = [&](const QString& number, const QString& cls, const QString& name) {
        if (byNumber) return number;
        if (name.isEmpty()) return QString();
        return withClass ? cls + QChar(0x1F) + name : name;
    };

    // The file's students, merged over the sheets by the key.
    QHash<QString, int> recordIndex;
    QList<FileRecord> records;  // in the file's order
    QSet<QString> leftOut;
    QHash<QString, double> fileFull;          // from a 满分 row
    QHash<QString, QList<ReadMark>> marksRead;  // by book column
    for (int s = 0; s < plan->layouts.size(); ++s) {
        const SheetLayout& layout = plan->layouts[s];
        const Sheet& sheet = *sheets[s];
        for (const SourceColumn& c : layout.columns)
            if (c.role == Role::Ignore && !c.header.isEmpty())
                leftOut.insert(c.note.isEmpty() ? c.header : QStringLiteral("%1（%2）").arg(c.header, c.note));
        QSet<QString> seen;
        for (int r = layout.firstDataRow; r < sheet.rows.size(); ++r) {
            const QStringList& cells = sheet.rows[r];
            if (cells.isEmpty()) continue;
            QString number, cls, name;
            QList<QPair<int, QString>> marks;
            for (int c = 0; c < layout.columns.size() && c < cells.size(); ++c) {
                const QString text = cells[c].trimmed();
                switch (layout.columns[c].role) {
                case Role::Number: number = text; break;
                case Role::Class: cls = text; break;
                case Role::Name: name = text; break;
                case Role::Mark: marks.append({c, text}); break;
                case Role::Ignore: break;
                }
            }
            // A platform's 满分 row, where a student's number or name would be.
            if (number == kFullRow || name == kFullRow || (!cells.isEmpty() && cells.first().trimmed() == kFullRow)) {
                for (const auto& [c, text] : marks) {
                    bool isNumber = false;
                    const double full = text.toDouble(&isNumber);
                    if (isNumber && full > 0) fileFull.insert(layout.columns[c].target, full);
                }
                continue;
            }
            if (!options.classFilter.isEmpty() && !cls.isEmpty() && cls != options.classFilter) continue;
            if (cls.isEmpty()) cls = options.classFilter;
            const QString key = keyOf(number, cls, name);
            if (key.isEmpty()) {
                bool anyMark = false;
                for (const auto& m : marks) anyMark = anyMark || !m.second.isEmpty();
                // A footer of averages has no number and no name: nothing of a student.
                if (anyMark && (!number.isEmpty() || !name.isEmpty()))
                    summary.problems.append({place(sheet.name, r), QStringLiteral("没有%1，未导入").arg(summary.keyName)});
                continue;
            }
            auto found = recordIndex.constFind(key);
            if (found == recordIndex.constEnd()) {
                found = recordIndex.insert(key, int(records.size()));
                records.append(FileRecord());
            }
            const int recordAt = *found;
            FileRecord& record = records[recordAt];
            record.places.append({s, r});
            if (seen.contains(key)) record.duplicate = true;
            seen.insert(key);
            if (record.number.isEmpty()) record.number = number;
            if (record.cls.isEmpty()) record.cls = cls;
            if (record.name.isEmpty()) record.name = name;
            for (const auto& [c, text] : marks) {
                const QString& target = layout.columns[c].target;
                const auto where = [&] { return QStringLiteral("%1 %2").arg(place(sheet.name, r), layout.columns[c].header); };
                const MarkCell mark = readMark(text);
                QVariant value;
                switch (mark.kind) {
                case CellKind::Empty: continue;
                case CellKind::Status:
                    summary.statuses.append({where(), QStringLiteral("“%1”记为%2").arg(text, statusWord(mark.status))});
                    if (record.marks.contains(target) &&
                        (!record.marks[target].isNull() || record.statuses.value(target) != mark.status))
                        record.duplicate = true;
                    record.marks.insert(target, QVariant());
                    record.statuses.insert(target, mark.status);
                    continue;
                case CellKind::Text:
                    summary.statuses.append({where(), QStringLiteral("“%1”未导入，留空").arg(text)});
                    continue;
                case CellKind::Problem:
                    summary.problems.append({where(), QStringLiteral("“%1”超出成绩的范围，未导入").arg(text)});
                    continue;
                case CellKind::Number: value = mark.value; break;
                }
                if (mark.leading) summary.notes.append({where(), QStringLiteral("“%1”取开头的数 %2").arg(text).arg(mark.value)});
                if (mark.rounded) ++summary.rounded;
                marksRead[target].append({mark.value, mark.raw, recordAt, s, r, c});
                if (record.marks.contains(target) && record.marks[target] != value) record.duplicate = true;
                record.marks.insert(target, value);
                record.statuses.remove(target);
            }
        }
    }
    summary.leftOut = QStringList(leftOut.begin(), leftOut.end());
    summary.leftOut.sort();
    summary.fileStudents = int(records.size());

    // New book: its subjects are the file's subject columns, in the file's order.
    if (book.columns.newBook && !book.columns.singleSubject) {
        for (const SheetLayout& layout : plan->layouts)
            for (const SourceColumn& c : layout.columns)
                if (c.role == Role::Mark && !plan->subjects.contains(c.target)) plan->subjects.append(c.target);
        if (const QString problem = checkSubjectList(plan->subjects); !problem.isEmpty()) {
            *error = QStringLiteral("%1：%2").arg(fileName, problem);
            return false;
        }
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

    // Each column's full marks: given by the teacher, a 满分 row, the book's 考试设置, or,
    // for a column with marks above 100 and nothing else to go by, proposed from its marks.
    // A mark above them refuses the whole file, as typing it would be refused.
    const bool hasExam = book.exam.hasSettings;
    // The cells a file is refused for, told in the file's order.
    struct Refused {
        const ReadMark* mark;
        QString why;
    };
    const auto refusedText = [&](std::vector<Refused> refused) {
        std::sort(refused.begin(), refused.end(), [](const Refused& a, const Refused& b) {
            return std::tie(a.mark->sheet, a.mark->row, a.mark->column) < std::tie(b.mark->sheet, b.mark->row, b.mark->column);
        });
        QStringList lines;
        for (size_t i = 0; i < refused.size() && i < 10; ++i)
            lines << QStringLiteral("  %1 %2：%3")
                         .arg(place(sheets[refused[i].mark->sheet]->name, refused[i].mark->row),
                              plan->layouts[refused[i].mark->sheet].columns[refused[i].mark->column].header, refused[i].why);
        if (refused.size() > 10) lines << QStringLiteral("  ……共 %1 个").arg(refused.size());
        return lines.join(QLatin1Char('\n'));
    };
    std::vector<Refused> aboveFull;
    for (auto it = marksRead.constBegin(); it != marksRead.constEnd(); ++it) {
        const QString& column = it.key();
        int highest = std::numeric_limits<int>::min();
        for (const ReadMark& m : it.value()) highest = std::max(highest, m.value);
        const double current = hasExam ? book.exam.settings.fullMarksOf(column) : 100.0;
        double full = 0;
        QString source;
        if (options.fullMarks.contains(column)) {
            full = options.fullMarks.value(column);
            source = QStringLiteral("指定");
        } else if (fileFull.contains(column)) {
            full = fileFull.value(column);
            source = QStringLiteral("表中的“满分”行");
        } else if (hasExam) {
            full = current;
            source = QStringLiteral("考试设置");
        } else if (highest > 100) {
            full = proposedFullMarks(highest);
            source = QStringLiteral("按成绩推定：最高 %1").arg(highest);
            plan->proposedFrom.insert(column, highest);
        } else {
            continue;  // a book that never set full marks keeps taking what it always took
        }
        summary.fullMarks.append(QStringLiteral("%1 %2（%3）").arg(column, numberText(full), source));
        if (!hasExam || full != current) plan->fullMarks.insert(column, full);
        for (const ReadMark& m : it.value())
            if (m.value > full) aboveFull.push_back({&m, QStringLiteral("%1（满分 %2）").arg(m.value).arg(numberText(full))});
    }
    summary.fullMarks.sort();
    if (!aboveFull.empty()) {
        *error = QStringLiteral("%1：有成绩超过满分，没有导入任何成绩（满分在考试设置中改，或用表中的“满分”行给出）：\n%2")
                     .arg(fileName, refusedText(std::move(aboveFull)));
        return false;
    }

    // A book with 考试设置 takes from a file only what typing would take: no mark below
    // zero but the classic -1, and a half only where the settings keep halves (then kept
    // exactly, beside the rounded classic cell).
    if (hasExam) {
        ExamBook rules;
        rules.hasSettings = true;
        rules.settings = book.exam.settings;
        for (auto it = plan->fullMarks.constBegin(); it != plan->fullMarks.constEnd(); ++it)
            rules.settings.fullMarks.insert(it.key(), it.value());
        std::vector<Refused> refused;
        for (auto it = marksRead.constBegin(); it != marksRead.constEnd(); ++it) {
            for (const ReadMark& m : it.value()) {
                if (m.raw == m.value && m.value >= -1) continue;
                const MarkInput input = readMarkInput(rules, it.key(), numberText(m.raw));
                if (input.kind == MarkInput::Kind::Refused) {
                    refused.push_back({&m, input.reason});
                } else if (input.kind == MarkInput::Kind::Mark && input.mark != std::floor(input.mark)) {
                    FileRecord& record = records[m.record];
                    if (record.marks.value(it.key()) == QVariant(m.value)) {
                        record.exact.insert(it.key(), int(std::llround(input.mark * 10)));
                        --summary.rounded;
                    }
                }
            }
        }
        if (!refused.empty()) {
            *error = QStringLiteral("%1：有成绩不合考试设置，没有导入任何成绩：\n%2").arg(fileName, refusedText(std::move(refused)));
            return false;
        }
    }

    QHash<QString, QList<int>> bookIndex;
    for (int i = 0; i < book.rows.size(); ++i) {
        const BookRow& row = book.rows[i];
        const QString key = keyOf(row.number, row.cls, row.name);
        if (!key.isEmpty()) bookIndex[key].append(i);
    }
    const bool fill = book.rows.isEmpty();
    QSet<int> matchedRows;
    const BookLayout& layout = book.layout;
    const int numberSize = textSize(layout, layout.number, 12), classSize = textSize(layout, layout.className, 8),
              nameSize = textSize(layout, layout.name, 8);
    const auto placesOf = [&](const FileRecord& record) {
        QStringList places;
        for (const RowAt& at : record.places) places.append(place(sheets[at.sheet]->name, at.row));
        return places;
    };
    // A student's identity goes in as the book counts it: in characters, so 𠮷 is one.
    const auto fits = [&](int field, const QString& text) {
        QVariant stored;
        return text.isEmpty() || (field >= 0 && layout.check(field, text, &stored, nullptr));
    };
    for (FileRecord& record : records) {
        if (record.duplicate) {
            summary.duplicates.append(QStringLiteral("%1：%2").arg(describe(record), placesOf(record).join(QStringLiteral("、"))));
            continue;
        }
        const QString key = keyOf(record.number, record.cls, record.name);
        const QList<int> hits = bookIndex.value(key);
        if (hits.size() > 1) {
            summary.duplicates.append(QStringLiteral("%1：成绩册里有 %2 个这样的学生").arg(describe(record)).arg(hits.size()));
            continue;
        }
        RowWrite write;
        if (hits.size() == 1) {
            const BookRow& row = book.rows[hits.first()];
            matchedRows.insert(hits.first());
            ++summary.matched;
            write.rowId = row.rowId;
            for (auto it = record.marks.begin(); it != record.marks.end(); ++it) {
                const qsizetype markAt = book.columns.marks.indexOf(it.key());
                const QVariant before = markAt < 0 ? QVariant() : row.marks[markAt];
                const CellKey cell{row.rowId, it.key()};
                std::optional<MarkStatus> statusBefore, statusAfter;
                if (before.isNull() && book.exam.statuses.contains(cell)) statusBefore = book.exam.statuses.value(cell);
                if (record.statuses.contains(it.key())) statusAfter = record.statuses.value(it.key());
                // Tenths of a mark with a half, or kNoHalf.
                constexpr int kNoHalf = std::numeric_limits<int>::min();
                const int exactBefore = book.exam.tenths.value(cell, kNoHalf);
                const int exactAfter = record.exact.value(it.key(), kNoHalf);
                if (statusAfter ? statusBefore == statusAfter
                                : !before.isNull() && before.toLongLong() == it.value().toLongLong() &&
                                      exactBefore == exactAfter)
                    continue;
                if (!before.isNull() || statusBefore)
                    summary.overwrites.append({describe(row), it.key(), book.exam.cellText(row.rowId, it.key(), before),
                                               statusAfter  ? statusWord(*statusAfter)
                                               : exactAfter != kNoHalf ? markText(exactAfter / 10.0)
                                                            : valueText(it.value())});
                write.values.insert(it.key(), it.value());
                if (statusAfter) write.statuses.insert(it.key(), *statusAfter);
                else if (statusBefore || book.exam.statuses.contains(cell)) write.clearedStatuses.append(it.key());
                if (exactAfter != kNoHalf) write.exact.insert(it.key(), exactAfter);
                else if (exactBefore != kNoHalf) write.clearedExact.append(it.key());
            }
        } else if (fill || options.newStudents) {
            if (!fits(layout.number, record.number) || !fits(layout.className, record.cls) || !fits(layout.name, record.name)) {
                summary.problems.append({placesOf(record).first(), QStringLiteral("%1：学号最多 %2 字、班级 %3 字、姓名 %4 字，未导入")
                                                                      .arg(describe(record))
                                                                      .arg(numberSize)
                                                                      .arg(classSize)
                                                                      .arg(nameSize)});
                continue;
            }
            ++summary.added;
            write.values = record.marks;
            write.statuses = record.statuses;
            write.exact = record.exact;
            if (!record.number.isEmpty()) write.values.insert(kNumber, record.number);
            if (!record.cls.isEmpty()) write.values.insert(kClass, record.cls);
            if (!record.name.isEmpty()) write.values.insert(kName, record.name);
            write.values.insert(kFormal, QStringLiteral("正式"));
        } else {
            ++summary.newNotAdded;
            summary.notAdded.append(QStringLiteral("%1（%2）").arg(describe(record), placesOf(record).first()));
            continue;
        }
        // Marks that change: unchanged ones and a new student's identity are not counted.
        summary.storedStatuses += int(write.statuses.size());
        summary.marks += (write.rowId ? int(write.values.size()) : int(record.marks.size())) - int(write.statuses.size());
        if (!write.values.isEmpty()) plan->writes.append(write);
    }
    for (int i = 0; i < book.rows.size(); ++i) {
        const BookRow& row = book.rows[i];
        const bool inScope = options.classFilter.isEmpty() || row.cls.isEmpty() || row.cls == options.classFilter;
        if (inScope && !matchedRows.contains(i)) {
            ++summary.missing;
            summary.missingStudents.append(describe(row));
        }
    }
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
    QHash<QString, std::shared_ptr<Stmt>> statements;
    const auto statement = [&](const QString& sql) -> Stmt* {
        auto& stmt = statements[sql];
        if (!stmt) stmt = std::make_shared<Stmt>(db, sql);
        if (!stmt->ok()) {
            *error = stmt->error();
            return nullptr;
        }
        stmt->reset();
        return stmt.get();
    };
    bool halves = false;
    for (const RowWrite& write : plan.writes) halves = halves || !write.exact.isEmpty();
    if (halves && !ensureExamTables(db, error)) return false;
    for (const RowWrite& write : plan.writes) {
        QStringList columns = write.values.keys();
        columns.sort();
        QStringList quoted;
        for (const QString& c : columns) quoted.append(quoteIdentifier(c));
        const QString sql =
            write.rowId ? QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?")
                              .arg(quoteIdentifier(kGradeTable), quoted.join(QStringLiteral("=?,")), rowKey)
                        : QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                              .arg(quoteIdentifier(kGradeTable), quoted.join(QLatin1Char(',')),
                                   QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
        Stmt* stmt = statement(sql);
        if (!stmt) return false;
        for (int i = 0; i < columns.size(); ++i) {
            const int field = layout.indexOf(columns[i]);
            QVariant stored;
            if (field < 0) {
                *error = QStringLiteral("成绩册没有“%1”列").arg(columns[i]);
                return false;
            }
            if (!layout.check(field, write.values.value(columns[i]), &stored, error)) return false;
            stmt->bind(i + 1, stored);
        }
        if (write.rowId) stmt->bindInt(int(columns.size()) + 1, write.rowId);
        if (!stmt->run()) {
            *error = bookText(stmt->explained(QStringLiteral("导入")));
            return false;
        }
        const qint64 id = write.rowId ? write.rowId : db.lastInsertRowId();
        for (auto it = write.statuses.begin(); it != write.statuses.end(); ++it)
            if (!setCellStatus(db, id, it.key(), it.value(), error)) return false;
        for (const QString& column : write.clearedStatuses)
            if (!setCellStatus(db, id, column, std::nullopt, error)) return false;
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
    if (plan.alsoWrite && !plan.alsoWrite(db, error)) return false;
    // The full marks go into 考试设置 with the marks they were checked against.
    if (plan.fullMarks.isEmpty()) return true;
    ExamBook exam;
    if (!ExamBook::load(db, &exam, error)) return false;
    ExamSettings settings = exam.settings;
    for (auto it = plan.fullMarks.constBegin(); it != plan.fullMarks.constEnd(); ++it)
        settings.fullMarks.insert(it.key(), it.value());
    return saveExamSettings(db, settings, error);
}

}  // namespace

bool applyPlan(const Plan& plan, const Target& book, QString* error)
{
    const QString bookName = QFileInfo(plan.bookPath).fileName();
    if (plan.newBook) {
        // Made and filled under a temporary name, then named: a killed import leaves no empty book.
        const QList<FieldDef> fields = plan.singleSubject ? singleSubjectFields() : subjectsFields(plan.subjects);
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
    Transaction transaction(db);  // rolled back when anything fails
    bool ok = writeRows(db, *book.layout, book.rowKey, plan, error);
    if (ok && !transaction.commit(error)) {
        *error = bookText(bookFailureText(transaction.failedCode(), *error, QStringLiteral("导入")));
        ok = false;
    }
    if (!ok) *error = QStringLiteral("%1：写入失败，成绩册没有改动（%2）").arg(bookName, *error);
    return ok;
}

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
    lines << QStringLiteral("新学生：%1%2").arg(s.added + s.newNotAdded).arg(
                 s.newNotAdded ? QStringLiteral("（未勾选添加新学生，不导入）") : QString());
    // The students that did not match are named, a screenful at most.
    auto names = [&](const QStringList& list) {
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
