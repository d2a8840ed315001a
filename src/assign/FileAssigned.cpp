/*
 * Takes the assigned marks a file already carries and prepares them for keeping in the book.
 * keepFileAssigned has readFileMarks collect them, recomputes marks from the file's raw ones by
 * the scheme bookScheme finds, and adds the differences to the plan's summary. No marks are
 * written at that stage: writeFileMarks is left in plan->alsoWrite and runs when that callback is
 * called with the open book.
 */
#include "assign/FileAssigned.h"

#include <QFileInfo>
#include <cmath>

#include "assign/AssignGroup.h"
#include "assign/ChoiceSheet.h"
#include "gradebook/ExamTables.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "import/ImportPlan.h"
#include "import/Rows.h"

namespace velmora {

namespace {

// One student of the file with what it says of the assigned subjects.
struct FileRow {
    QString number, cls, name;
    // Raw marks are in tenths, assigned marks in whole points. A subject absent from a map had no
    // usable cell; an absent mark makes writeFileMarks delete the stored one.
    QHash<QString, Tenths> raw;
    QHash<QString, int> mark;      // the file's 赋分
    QHash<QString, QString> level; // the file's 等级
};

struct FileMarks {
    QList<FileRow> rows;
    QStringList subjects;  // the subjects with a 赋分 column, in list order
};

QString compactHeader(const QString& header) {
    QString h;
    // 化学（赋分） and 化学 赋分 both become 化学赋分, so the suffix tests deal with one form.
    for (QChar c : header)
        if (!c.isSpace() && !QStringLiteral("()（）【】[]").contains(c)) h += c;
    return h;
}

// The elective a 赋分 column (化学赋分, 化学（赋分）, 化学等级赋分) or an 等级 column
// (化学等级) names; empty for any other header.
QString assignedColumnOf(const QString& header, bool* level) {
    QString h = compactHeader(header);
    *level = false;
    if (h.endsWith(QStringLiteral("赋分"))) {
        // 化学等级赋分 loses 赋分, then 等级, and leaves 化学; it is a mark column, so *level stays false.
        h.chop(2);
        if (h.endsWith(QStringLiteral("等级"))) h.chop(2);
    } else if (h.endsWith(QStringLiteral("等级"))) {
        h.chop(2);
        *level = true;
    } else {
        return {};
    }
    return electiveOf(h);
}

std::optional<double> numberIn(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Blank cells, words such as 缺考 and values outside 0 to 1000 count as no mark, not as 0.
    if (!ok || !std::isfinite(value) || value < 0 || value > 1000) return std::nullopt;
    return value;
}

FileMarks readFileMarks(import::SheetSource& file, const import::Plan& plan) {
    FileMarks out;
    const QStringList names = file.sheetNames();
    for (const import::SheetLayout& layout : plan.layouts) {
        if (!layout.refusal.isEmpty()) continue;
        const int sheet = int(names.indexOf(layout.sheet));
        if (sheet < 0) continue;
        int number = -1, cls = -1, name = -1;
        QList<std::pair<int, QString>> raw, marks, levels;
        for (int c = 0; c < layout.columns.size(); ++c) {
            const import::SourceColumn& column = layout.columns[c];
            bool level = false;
            // The plan's roles come first, and the header's wording is examined only for columns
            // they do not claim. A Mark column whose target is no elective still reaches the
            // header test.
            if (column.role == import::Role::Number) number = c;
            else if (column.role == import::Role::Class) cls = c;
            else if (column.role == import::Role::Name) name = c;
            else if (column.role == import::Role::Mark && !electiveOf(column.target).isEmpty())
                raw << std::pair{c, electiveOf(column.target)};
            else if (const QString subject = assignedColumnOf(column.header, &level); !subject.isEmpty())
                (level ? levels : marks) << std::pair{c, subject};
        }
        // Without a 赋分 column the whole sheet is left out, raw marks included, so its rows do not
        // enter the recomputation either.
        if (marks.isEmpty()) continue;
        for (const auto& [c, subject] : marks)
            if (!out.subjects.contains(subject)) out.subjects << subject;
        QString error;
        const std::unique_ptr<import::RowReader> rows = file.rows(sheet, &error);
        if (!rows) continue;
        import::Row cells;
        while (rows->next(&cells)) {
            if (cells.index < layout.firstDataRow) continue;
            // Gives an empty text for a column the sheet lacks (-1) and for rows shorter than the
            // layout.
            auto at = [&](int c) {
                return c < 0 || c >= cells.cells.size() ? QString() : cells.cells[c].text.trimmed().toString();
            };
            FileRow row{at(number), at(cls), at(name), {}, {}, {}};
            if (row.number.isEmpty() && row.name.isEmpty()) continue;
            // Raw marks keep one decimal, 72.5 as 725; the assigned marks below are rounded to
            // whole points, 85.6 to 86.
            for (const auto& [c, subject] : raw)
                if (auto v = numberIn(at(c))) row.raw.insert(subject, Tenths(std::llround(*v * 10)));
            for (const auto& [c, subject] : marks)
                if (auto v = numberIn(at(c))) row.mark.insert(subject, int(std::llround(*v)));
            for (const auto& [c, subject] : levels)
                if (const QString l = at(c); !l.isEmpty() && l.size() <= 20) row.level.insert(subject, l);
            out.rows << row;
        }
    }
    // Sheets may bring subjects in different orders; sorting gives the summary one fixed order.
    std::sort(out.subjects.begin(), out.subjects.end(), [](const QString& a, const QString& b) {
        return electiveSubjects().indexOf(a) < electiveSubjects().indexOf(b);
    });
    return out;
}

// The scheme the book's 考试设置 names, else the default.
Scheme bookScheme(const QString& path) {
    Scheme scheme = *findScheme(shippedSchemes(), kDefaultScheme);
    // A new book has no file yet. This case, like a failure to open or load the book, falls back
    // to the default scheme without a message; the result serves only the comparison in the
    // summary.
    if (!QFileInfo::exists(path)) return scheme;
    QString error;
    QList<FieldDef> fields;
    std::unique_ptr<Db> db = openBookToRead(path, &fields, &error);
    ExamBook exam;
    if (!db || !ExamBook::load(*db, &exam, &error) || exam.settings.assignScheme.isEmpty()) return scheme;
    QList<Scheme> own;
    loadOwnSchemes(*db, &own, &error);
    if (const Scheme* named = findScheme(shippedSchemes() + own, exam.settings.assignScheme)) scheme = *named;
    return scheme;
}

// Keeps the file's marks for the book's students: by 学号, else by 班级 and 姓名, else
// by a name only one student has. A 赋分 column left empty for a student forgets what
// an earlier file gave.
bool writeFileMarks(Db& db, const FileMarks& file, QString* error) {
    QStringList columns;
    Stmt info(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    info.bindText(1, kGradeTable);
    while (info.next()) columns << info.text(0);
    // A book may lack one of these columns. NULL then takes its place, so the SELECT stays valid
    // and the text positions 1 to 3 keep their meaning.
    auto column = [&](const char16_t* name) {
        const QString n = QString::fromUtf16(name);
        return columns.contains(n) ? quoteIdentifier(n) : QStringLiteral("NULL");
    };
    Stmt read(db, QStringLiteral("SELECT Au_ID, %1, %2, %3 FROM %4")
                      .arg(column(u"学号"), column(u"班级"), column(u"姓名"), quoteIdentifier(kGradeTable)));
    QHash<QString, QList<qint64>> byNumber, byClassName, byName;
    while (read.next()) {
        const qint64 id = read.integer(0);
        const QString number = read.text(1).trimmed(), cls = read.text(2).trimmed(), name = read.text(3).trimmed();
        if (!number.isEmpty()) byNumber[number] << id;
        if (!name.isEmpty()) {
            byClassName[cls + QLatin1Char('\t') + name] << id;
            byName[name] << id;
        }
    }
    if (read.failed()) {
        *error = read.error();
        return false;
    }
    if (!ensureFileAssignedTable(db, error)) return false;
    // Updated in place rather than replaced, so that undoing the import puts back the earlier file's.
    Stmt keep(db, QStringLiteral("INSERT INTO velmora_file_assigned (au_id, subject, mark, level) VALUES (?, ?, ?, ?) "
                                 "ON CONFLICT (au_id, subject) DO UPDATE SET mark = excluded.mark, level = excluded.level"));
    Stmt forget(db, QStringLiteral("DELETE FROM velmora_file_assigned WHERE au_id = ? AND subject = ?"));
    for (const FileRow& row : file.rows) {
        QList<qint64> found;
        // Each key is accepted only if it names exactly one student, else the next is tried; a row
        // that gave a number or class is not matched by name alone. A row that fits nobody is
        // skipped.
        if (!row.number.isEmpty()) found = byNumber.value(row.number);
        if (found.size() != 1 && !row.name.isEmpty()) found = byClassName.value(row.cls + QLatin1Char('\t') + row.name);
        if (found.size() != 1 && row.number.isEmpty() && row.cls.isEmpty()) found = byName.value(row.name);
        if (found.size() != 1) continue;
        for (const QString& subject : file.subjects) {
            Stmt& stmt = row.mark.contains(subject) ? keep : forget;
            // The two prepared statements are reused throughout, and SQLite refuses new bindings
            // on a stepped statement until it is reset.
            stmt.reset();
            stmt.bindInt(1, found.first());
            stmt.bindText(2, subject);
            // Only keep has the third and fourth parameters; forget needs no more than student and
            // subject.
            if (row.mark.contains(subject)) {
                stmt.bindInt(3, row.mark.value(subject));
                stmt.bindText(4, row.level.value(subject));
            }
            if (!stmt.run()) {
                *error = stmt.error();
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void keepFileAssigned(const import::Workbook& workbook, import::Plan* plan) {
    // The source made here lasts until the call returns, which is enough: the callback holds
    // copied marks, not the source.
    keepFileAssigned(*import::sheetsOf(workbook), plan);
}

void keepFileAssigned(import::SheetSource& source, import::Plan* plan) {
    if (plan->singleSubject) return;
    const FileMarks file = readFileMarks(source, *plan);
    if (file.subjects.isEmpty()) return;
    const Scheme scheme = bookScheme(plan->bookPath);

    // What 等级赋分 gives the file's raw marks, subject by subject, against the file's.
    QStringList given, differ;
    for (const QString& subject : file.subjects) {
        int withMark = 0, differing = 0;
        for (const FileRow& row : file.rows) withMark += row.mark.contains(subject) ? 1 : 0;
        // 3+3 assigns every elective. Under 3+1+2 the first subjects and 技术 are not assigned, so
        // their file marks are counted and kept but not compared.
        const bool assigned = scheme.kind == ChoiceKind::AnyThree ||
                              (!isFirstSubject(subject) && subject != QStringLiteral("技术"));
        if (assigned) {
            // Students without a raw mark are left out, so who[k] records the file row behind
            // marks[k] and ours[k]: raw marks in rows 0, 2 and 3 give who = {0, 2, 3}. A student
            // without an assigned mark in the file still takes part, because the levels' shares
            // apply to the group as a whole.
            std::vector<Tenths> marks;
            std::vector<int> who;
            for (int i = 0; i < file.rows.size(); ++i) {
                if (!file.rows[i].raw.contains(subject)) continue;
                marks.push_back(file.rows[i].raw.value(subject));
                who.push_back(i);
            }
            const std::vector<AssignedMark> ours = assignMarks(marks, scheme);
            for (size_t k = 0; k < who.size(); ++k) {
                const FileRow& row = file.rows[who[k]];
                if (row.mark.contains(subject) && row.mark.value(subject) != ours[k].mark) ++differing;
            }
        }
        given << QStringLiteral("%1 %2 人").arg(subject).arg(withMark);
        if (assigned) differ << QStringLiteral("%1 %2 人").arg(subject).arg(differing);
    }
    plan->moreSummary << QStringLiteral("文件中的赋分：%1（保存在成绩册中）").arg(given.join(QStringLiteral("、")));
    if (!differ.isEmpty())
        plan->moreSummary << QStringLiteral("与按 %1 方案在本文件学生中重算的赋分不同：%2").arg(scheme.name, differ.join(QStringLiteral("、")));
    plan->moreSummary << QStringLiteral("等级赋分 默认按本校重算；联考按全体考生赋分时，可在 等级赋分 中勾选“用导入文件中的赋分”（命令行 --file-assigned）。");
    // The marks are captured by value because the callback outlives this function and its local
    // file.
    plan->alsoWrite = [file](Db& db, QString* error) { return writeFileMarks(db, file, error); };
}

}  // namespace velmora
