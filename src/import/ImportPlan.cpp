#include "import/ImportPlan.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <limits>
#include <optional>

#include "core/Numbers.h"
#include "exam/ExamBook.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/NewBook.h"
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

struct BookRow {
    long long rowId = 0;
    QString number, cls, name;
    QHash<QString, QVariant> marks;
    QHash<QString, MarkStatus> statuses;
};

struct Book {
    QList<FieldDef> fields;
    BookColumns columns;
    QList<BookRow> rows;
    bool hasExam = false;  // the book's own 考试设置, whose full marks every mark obeys
    ExamSettings exam;
};

bool readBook(const QString& path, const ImportOptions& options, Book* book, QString* error)
{
    if (!QFileInfo::exists(path)) {
        book->columns.newBook = true;
        book->columns.singleSubject = options.singleSubject;
        if (options.singleSubject) {
            book->fields = singleSubjectFields();
            book->columns.marks = singleMarkColumns();
        }
        return true;
    }
    QString why;
    if (!checkGradeBook(path, &why)) {
        *error = why;
        return false;
    }
    auto db = Db::open(path, Db::Mode::ReadOnly, error);
    if (!db || !readFields(*db, kGradeTable, &book->fields, error)) return false;
    const bool single = book->fields.size() > 4 && book->fields[4].name == QStringLiteral("平时1");
    book->columns.singleSubject = single;
    if (single) {
        book->columns.marks = singleMarkColumns();
    } else {
        for (int i = 4; i < book->fields.size() - 4; ++i) book->columns.marks.append(book->fields[i].name);
    }
    QStringList select = {QStringLiteral("Au_ID"), quoteIdentifier(kNumber), quoteIdentifier(kClass), quoteIdentifier(kName)};
    for (const QString& mark : book->columns.marks) select.append(quoteIdentifier(mark));
    Stmt stmt(*db, QStringLiteral("SELECT %1 FROM %2 ORDER BY Au_ID").arg(select.join(QLatin1Char(',')), quoteIdentifier(kGradeTable)));
    while (stmt.next()) {
        BookRow row;
        row.rowId = stmt.integer(0);
        row.number = stmt.text(1).trimmed();
        row.cls = stmt.text(2).trimmed();
        row.name = stmt.text(3).trimmed();
        for (int i = 0; i < book->columns.marks.size(); ++i) row.marks.insert(book->columns.marks[i], stmt.value(4 + i));
        book->rows.append(row);
    }
    if (stmt.failed()) {
        *error = QStringLiteral("%1：读成绩册失败（%2）").arg(QFileInfo(path).fileName(), stmt.error());
        return false;
    }
    ExamBook exam;
    if (!ExamBook::load(*db, &exam, error)) return false;
    book->hasExam = exam.hasSettings;
    book->exam = exam.settings;
    if (!exam.statuses.isEmpty()) {
        QHash<long long, int> byId;
        for (int i = 0; i < book->rows.size(); ++i) byId.insert(book->rows[i].rowId, i);
        for (auto it = exam.statuses.constBegin(); it != exam.statuses.constEnd(); ++it)
            if (const auto row = byId.constFind(it.key().first); row != byId.constEnd())
                book->rows[*row].statuses.insert(it.key().second, it.value());
    }
    return true;
}

enum class CellKind { Empty, Number, Status, Text, Problem };
struct MarkCell {
    CellKind kind = CellKind::Empty;
    int32_t value = 0;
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
    mark.rounded = rounded != number;
    mark.kind = toInt32(rounded, &mark.value) ? CellKind::Number : CellKind::Problem;
    return mark;
}

struct FileRecord {
    QString number, cls, name;
    QHash<QString, QVariant> marks;  // a status's cell holds a null value
    QHash<QString, MarkStatus> statuses;
    QStringList places;
    bool duplicate = false;
};

QString place(const QString& sheet, int row)
{
    return QStringLiteral("工作表“%1”第 %2 行").arg(sheet).arg(row + 1);
}

QString describe(const FileRecord& r)
{
    QStringList parts;
    for (const QString& p : {r.number, r.cls, r.name})
        if (!p.isEmpty()) parts.append(p);
    return parts.join(QLatin1Char(' '));
}

QString describe(const BookRow& r)
{
    QStringList parts;
    for (const QString& p : {r.number, r.cls, r.name})
        if (!p.isEmpty()) parts.append(p);
    return parts.join(QLatin1Char(' '));
}

int textSize(const QList<FieldDef>& fields, const QString& name, int fallback)
{
    for (const FieldDef& f : fields)
        if (f.name == name) return f.textSize;
    return fallback;
}

QString valueText(const QVariant& v) { return v.isNull() ? QStringLiteral("空") : v.toString(); }

QString cellText(const QVariant& value, std::optional<MarkStatus> status)
{
    return status && value.isNull() ? statusWord(*status) : valueText(value);
}

const QString kFullRow = QStringLiteral("满分");

// A mark read from the file, kept until the full marks of its column are known.
struct ReadMark {
    int value;
    int sheet;
    int row;
    int column;
};

QString numberText(double v) { return QString::number(v, 'g', 10); }

}  // namespace

bool bookColumnsOf(const QString& bookPath, bool singleSubject, BookColumns* columns, QString* error)
{
    ImportOptions options;
    options.singleSubject = singleSubject;
    Book book;
    if (!readBook(bookPath, options, &book, error)) return false;
    *columns = book.columns;
    return true;
}

bool makePlan(const Workbook& workbook, const QString& bookPath, const ImportOptions& options, Plan* plan,
              QString* error)
{
    *plan = Plan();
    plan->bookPath = bookPath;
    Book book;
    if (!readBook(bookPath, options, &book, error)) return false;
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
    QHash<QString, FileRecord> records;
    QStringList order;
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
            if (!records.contains(key)) order.append(key);
            FileRecord& record = records[key];
            record.places.append(place(sheet.name, r));
            if (seen.contains(key)) record.duplicate = true;
            seen.insert(key);
            if (record.number.isEmpty()) record.number = number;
            if (record.cls.isEmpty()) record.cls = cls;
            if (record.name.isEmpty()) record.name = name;
            for (const auto& [c, text] : marks) {
                const QString& target = layout.columns[c].target;
                const QString where = QStringLiteral("%1 %2").arg(place(sheet.name, r), layout.columns[c].header);
                const MarkCell mark = readMark(text);
                QVariant value;
                switch (mark.kind) {
                case CellKind::Empty: continue;
                case CellKind::Status:
                    summary.statuses.append({where, QStringLiteral("“%1”记为%2").arg(text, statusWord(mark.status))});
                    if (record.marks.contains(target) &&
                        (!record.marks[target].isNull() || record.statuses.value(target) != mark.status))
                        record.duplicate = true;
                    record.marks.insert(target, QVariant());
                    record.statuses.insert(target, mark.status);
                    continue;
                case CellKind::Text:
                    summary.statuses.append({where, QStringLiteral("“%1”未导入，留空").arg(text)});
                    continue;
                case CellKind::Problem:
                    summary.problems.append({where, QStringLiteral("“%1”超出成绩的范围，未导入").arg(text)});
                    continue;
                case CellKind::Number: value = mark.value; break;
                }
                if (mark.leading) summary.notes.append({where, QStringLiteral("“%1”取开头的数 %2").arg(text).arg(mark.value)});
                if (mark.rounded) ++summary.rounded;
                marksRead[target].append({mark.value, s, r, c});
                if (record.marks.contains(target) && record.marks[target] != value) record.duplicate = true;
                record.marks.insert(target, value);
                record.statuses.remove(target);
            }
        }
    }
    summary.leftOut = QStringList(leftOut.begin(), leftOut.end());
    summary.leftOut.sort();
    summary.fileStudents = int(order.size());

    // New book: its subjects are the file's subject columns, in the file's order.
    if (book.columns.newBook && !book.columns.singleSubject) {
        for (const SheetLayout& layout : plan->layouts)
            for (const SourceColumn& c : layout.columns)
                if (c.role == Role::Mark && !plan->subjects.contains(c.target)) plan->subjects.append(c.target);
        if (const QString problem = checkSubjectList(plan->subjects); !problem.isEmpty()) {
            *error = QStringLiteral("%1：%2").arg(fileName, problem);
            return false;
        }
        book.fields = subjectsFields(plan->subjects);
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
    QStringList aboveFull;
    int aboveCount = 0;
    for (auto it = marksRead.constBegin(); it != marksRead.constEnd(); ++it) {
        const QString& column = it.key();
        int highest = std::numeric_limits<int>::min();
        for (const ReadMark& m : it.value()) highest = std::max(highest, m.value);
        const double current = book.hasExam ? book.exam.fullMarksOf(column) : 100.0;
        double full = 0;
        QString source;
        if (options.fullMarks.contains(column)) {
            full = options.fullMarks.value(column);
            source = QStringLiteral("指定");
        } else if (fileFull.contains(column)) {
            full = fileFull.value(column);
            source = QStringLiteral("表中的“满分”行");
        } else if (book.hasExam) {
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
        if (!book.hasExam || full != current) plan->fullMarks.insert(column, full);
        for (const ReadMark& m : it.value()) {
            if (m.value <= full) continue;
            if (++aboveCount <= 10)
                aboveFull << QStringLiteral("  %1 %2：%3（满分 %4）")
                                 .arg(place(sheets[m.sheet]->name, m.row), plan->layouts[m.sheet].columns[m.column].header)
                                 .arg(m.value)
                                 .arg(numberText(full));
        }
    }
    summary.fullMarks.sort();
    if (aboveCount > 0) {
        if (aboveCount > 10) aboveFull << QStringLiteral("  ……共 %1 个").arg(aboveCount);
        *error = QStringLiteral("%1：有成绩超过满分，没有导入任何成绩（满分在考试设置中改，或用表中的“满分”行给出）：\n%2")
                     .arg(fileName, aboveFull.join(QLatin1Char('\n')));
        return false;
    }

    QHash<QString, QList<int>> bookIndex;
    for (int i = 0; i < book.rows.size(); ++i) {
        const BookRow& row = book.rows[i];
        const QString key = keyOf(row.number, row.cls, row.name);
        if (!key.isEmpty()) bookIndex[key].append(i);
    }
    const bool fill = book.rows.isEmpty();
    QSet<int> matchedRows;
    const int numberSize = textSize(book.fields, kNumber, 12), classSize = textSize(book.fields, kClass, 8),
              nameSize = textSize(book.fields, kName, 8);
    for (const QString& key : order) {
        const FileRecord& record = records[key];
        const QString who = describe(record);
        if (record.duplicate) {
            summary.duplicates.append(QStringLiteral("%1：%2").arg(who, record.places.join(QStringLiteral("、"))));
            continue;
        }
        const QList<int> hits = bookIndex.value(key);
        if (hits.size() > 1) {
            summary.duplicates.append(QStringLiteral("%1：成绩册里有 %2 个这样的学生").arg(who).arg(hits.size()));
            continue;
        }
        RowWrite write;
        if (hits.size() == 1) {
            const BookRow& row = book.rows[hits.first()];
            matchedRows.insert(hits.first());
            ++summary.matched;
            write.rowId = row.rowId;
            for (auto it = record.marks.begin(); it != record.marks.end(); ++it) {
                const QVariant before = row.marks.value(it.key());
                std::optional<MarkStatus> statusBefore, statusAfter;
                if (before.isNull() && row.statuses.contains(it.key())) statusBefore = row.statuses.value(it.key());
                if (record.statuses.contains(it.key())) statusAfter = record.statuses.value(it.key());
                if (statusAfter ? statusBefore == statusAfter
                                : !before.isNull() && before.toLongLong() == it.value().toLongLong())
                    continue;
                if (!before.isNull() || statusBefore)
                    summary.overwrites.append({describe(row), it.key(), cellText(before, statusBefore),
                                               cellText(it.value(), statusAfter)});
                write.values.insert(it.key(), it.value());
                if (statusAfter) write.statuses.insert(it.key(), *statusAfter);
                else if (row.statuses.contains(it.key())) write.clearedStatuses.append(it.key());
            }
        } else if (fill || options.newStudents) {
            const QString where = record.places.first();
            if (record.number.size() > numberSize || record.cls.size() > classSize || record.name.size() > nameSize) {
                summary.problems.append({where, QStringLiteral("%1：学号最多 %2 字、班级 %3 字、姓名 %4 字，未导入")
                                                    .arg(who).arg(numberSize).arg(classSize).arg(nameSize)});
                continue;
            }
            ++summary.added;
            write.values = record.marks;
            write.statuses = record.statuses;
            if (!record.number.isEmpty()) write.values.insert(kNumber, record.number);
            if (!record.cls.isEmpty()) write.values.insert(kClass, record.cls);
            if (!record.name.isEmpty()) write.values.insert(kName, record.name);
            write.values.insert(kFormal, QStringLiteral("正式"));
        } else {
            ++summary.newNotAdded;
            summary.notAdded.append(QStringLiteral("%1（%2）").arg(who, record.places.first()));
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

// The plan's rows and statuses, inside the caller's transaction.
bool writeRows(Db& db, const Plan& plan, QString* error)
{
    QHash<QString, std::shared_ptr<Stmt>> statements;
    for (const RowWrite& write : plan.writes) {
        QStringList columns = write.values.keys();
        columns.sort();
        QStringList quoted;
        for (const QString& c : columns) quoted.append(quoteIdentifier(c));
        const QString sql =
            write.rowId ? QStringLiteral("UPDATE %1 SET %2=? WHERE Au_ID=?")
                              .arg(quoteIdentifier(kGradeTable), quoted.join(QStringLiteral("=?,")))
                        : QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                              .arg(quoteIdentifier(kGradeTable), quoted.join(QLatin1Char(',')),
                                   QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
        auto& stmt = statements[sql];
        if (!stmt) stmt = std::make_shared<Stmt>(db, sql);
        if (!stmt->ok()) {
            *error = stmt->error();
            return false;
        }
        stmt->reset();
        for (int i = 0; i < columns.size(); ++i) stmt->bind(i + 1, write.values.value(columns[i]));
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
    }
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

bool applyPlan(const Plan& plan, QString* error)
{
    const QString bookName = QFileInfo(plan.bookPath).fileName();
    if (plan.newBook) {
        // Made and filled under a temporary name, then named: a killed import leaves no empty book.
        const QList<FieldDef> fields = plan.singleSubject ? singleSubjectFields() : subjectsFields(plan.subjects);
        const auto fill = [&plan](Db& db, QString* why) { return writeRows(db, plan, why); };
        if (createBook(plan.bookPath, fields, fill, error)) return true;
        *error = QStringLiteral("%1：没有建立成绩册（%2）").arg(bookName, bookText(*error));
        return false;
    }
    // The file's permission bits decide, even for a user whom the system would let write.
    if (!mayWrite(plan.bookPath)) {
        *error = QStringLiteral("%1：成绩册是只读的，不能写入，没有导入任何成绩").arg(bookName);
        return false;
    }
    bool ok = false;
    auto db = Db::open(plan.bookPath, Db::Mode::ReadWrite, error);
    if (db && db->readOnly()) *error = QStringLiteral("%1：成绩册是只读的，不能写入").arg(bookName);
    // The whole import is one change the teacher can take back.
    std::optional<ChangeLog::Operation> logged;
    if (db && !db->readOnly()) logged.emplace(db.get(), QStringLiteral("从表格导入"));
    if (db && !db->readOnly()) {
        Transaction transaction(*db);  // rolled back when anything fails
        ok = writeRows(*db, plan, error);
        if (ok && !transaction.commit(error)) {
            *error = bookText(bookFailureText(transaction.failedCode(), *error, QStringLiteral("导入")));
            ok = false;
        }
        if (!ok) *error = QStringLiteral("%1：写入失败，成绩册没有改动（%2）").arg(bookName, *error);
    }
    return ok;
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
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace velmora::import
