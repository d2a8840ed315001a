/*
 * Turns a workbook of per-question scores, or a table of knowledge points and ability levels, into
 * changes to one subject of a grade book. The score import has two steps: makeItemImportPlan reads
 * the sheet and the book and fills an ItemImportPlan without writing, then applyItemImportPlan
 * writes that plan, and itemImportSummary renders it as text. In a plan, a student's scores and
 * responses match the questions by index, so the question list must keep its order between the
 * steps. importBlueprint does its reading and writing in one call and needs the subject's
 * questions to be in the book already. Both imports gather the problems of a sheet and save
 * nothing if there are any.
 */
#include "items/ItemImport.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <optional>

#include "core/Numbers.h"
#include "exam/ExamBook.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/ExamTables.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora::items {

namespace {

// The most problems a refusal lists; the count says how many more there are.
constexpr int kListedProblems = 20;
// Tolerance for comparing marks: sums of decimal scores are not exact in binary (0.1 + 0.2 is not
// equal to 0.3), so a plain == would report false differences.
constexpr double kSame = 1e-6;

// What a sheet column is used for. Ignore also covers the totals and ranks, so their cells are not
// read as scores.
enum class Column { Ignore, Number, Class, Name, Question };

// Headers that hold a digit but no question: totals, ranks, the paper's parts.
bool isSummaryHeader(const QString& header) {
    // Anchored at the start, so a header such as 客观题1 counts as a summary although it ends in a
    // digit.
    static const QRegularExpression words(QStringLiteral("^(总分|总成绩|合计|小计|客观|主观|名次|排名|班名|校名|级名|等级|成绩|得分|赋分|标准分)"));
    return words.match(header).hasMatch();
}

// Whitespace is removed first, so a header spaced out for looks, such as 姓 名, is still recognised.
// After that the whole header must match, not just a part of it.
Column identityOf(const QString& header) {
    const QString h = QString(header).remove(QRegularExpression(QStringLiteral("\\s")));
    if (h == QStringLiteral("学号") || h == QStringLiteral("考号") || h == QStringLiteral("准考证号") ||
        h == QStringLiteral("考生号"))
        return Column::Number;
    if (h == QStringLiteral("班级") || h == QStringLiteral("班别")) return Column::Class;
    if (h == QStringLiteral("姓名") || h == QStringLiteral("学生姓名")) return Column::Name;
    return Column::Ignore;
}

// A header like 语文_3 names another subject's question in a sheet of several.
QString prefixSubject(const QString& header) {
    // One to six Han characters directly followed by _ or -. 语文_3 gives 语文, while 12-1 starts with
    // a digit and gives an empty string, so a sub-question is not taken for a subject.
    static const QRegularExpression prefixed(QStringLiteral("^(\\p{Han}{1,6})[_-]"));
    const auto m = prefixed.match(header);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The header of one sheet. headerRow is a zero-based row index, -1 when no header was found; roles
// and labels have one entry per cell of that row, so an index into them is also the column index.
struct SheetColumns {
    int headerRow = -1;
    QList<Column> roles;
    QList<QString> labels;  // for question columns
};

// Looks through the first 15 rows for the first one that has a number or name column and at least
// one question column, which skips title lines above the header. Without such a row the result
// keeps headerRow at -1, and callers must test that before using the lists.
SheetColumns findColumns(const import::Sheet& sheet, const QString& subject) {
    SheetColumns found;
    const int scan = std::min<int>(int(sheet.rows.size()), 15);
    for (int r = 0; r < scan && found.headerRow < 0; ++r) {
        const QStringList& cells = sheet.rows[r];
        bool key = false;
        for (const QString& c : cells) key = key || identityOf(c) == Column::Number || identityOf(c) == Column::Name;
        if (!key) continue;
        // Has to be known for the whole row before a cell is classified: once one header carries
        // this subject's prefix, a bare 3 or another subject's 数学_3 no longer counts as a
        // question.
        bool ofSubject = false;
        for (const QString& c : cells) ofSubject = ofSubject || prefixSubject(c.trimmed()) == subject;
        SheetColumns columns;
        columns.headerRow = r;
        int questions = 0;
        for (const QString& raw : cells) {
            const QString c = raw.trimmed();
            Column role = identityOf(c);
            QString label;
            if (role == Column::Ignore && !isSummaryHeader(c)) {
                const QString prefix = prefixSubject(c);
                // In a sheet of several subjects only this subject's columns are questions.
                if (!ofSubject || prefix == subject) label = questionLabel(c, subject);
                // The label is tested again because a header like 语文_总分 does not begin with a
                // summary word and passes the first test; only the label without its prefix would
                // show it to be a total.
                if (!label.isEmpty() && !isSummaryHeader(label)) role = Column::Question;
            }
            questions += role == Column::Question;
            columns.roles << role;
            columns.labels << (role == Column::Question ? label : c);
        }
        // A row with a name cell but no question column is passed over and the search goes on
        // below it; setting found ends the loop through headerRow.
        if (questions > 0) found = columns;
    }
    return found;
}

// A row of the grade table as the matching needs it. mark is empty when the book has no mark for
// the subject, which is what lets the import fill one in.
struct BookStudent {
    qint64 id = 0;
    QString number, cls, name;
    std::optional<double> mark;
};

// Builds the text that names a student in messages and lists; empty parts are left out so that no
// double blanks appear.
QString who(const QString& number, const QString& cls, const QString& name) {
    QStringList parts;
    for (const QString& p : {number, cls, name})
        if (!p.isEmpty()) parts << p;
    return parts.join(QLatin1Char(' '));
}

// Runs one statement with its values bound in order. Bind positions start at 1 while the list
// starts at 0, hence i + 1. error may be null.
bool run(Db& db, const QString& sql, const QVariantList& values, QString* error) {
    Stmt stmt(db, sql);
    for (int i = 0; i < values.size(); ++i) stmt.bind(i + 1, values[i]);
    if (stmt.ok() && stmt.run()) return true;
    if (error) *error = stmt.explained(QStringLiteral("导入小题分"));
    return false;
}

}  // namespace

// Stores a mark in up to two places: the grade column holds the rounded whole number, and
// velmora_mark holds tenths when the mark has a decimal. For 85.5 the column gets 86 and
// velmora_mark gets 855; for 85 only the column is written. It opens no transaction itself, so the
// caller must hold one to keep the statements together.
bool writeSubjectMark(Db& db, qint64 auId, const QString& column, double mark, QString* error) {
    const double whole = roundHalfEven(mark);
    const double tenths = mark * 10;
    // Needs both a fractional part and a value that is a whole number of tenths. The tolerance
    // absorbs the binary error of the multiplication by 10.
    const bool exact = whole != mark && std::fabs(tenths - std::round(tenths)) < kSame;
    if (!run(db, QStringLiteral("UPDATE %1 SET %2 = ? WHERE Au_ID = ?").arg(quoteIdentifier(kGradeTable), quoteIdentifier(column)),
             {qlonglong(whole), auId}, error))
        return false;
    // A status left over from before would contradict the new mark. The table is looked for first
    // because a book need not have it, and the DELETE would then fail.
    if (hasTable(db, kStatusTable) &&
        !run(db, QStringLiteral("DELETE FROM velmora_status WHERE au_id = ? AND col = ?"), {auId, column}, error))
        return false;
    // Removed even when no exact mark follows: an old 855 would otherwise remain beside a new
    // whole mark of 90. It also clears the way for the INSERT below.
    if (hasTable(db, kExactMarkTable) &&
        !run(db, QStringLiteral("DELETE FROM velmora_mark WHERE au_id = ? AND col = ?"), {auId, column}, error))
        return false;
    if (!exact) return true;
    return ensureExamTables(db, error) &&
           run(db, QStringLiteral("INSERT INTO velmora_mark VALUES (?, ?, ?)"), {auId, column, qlonglong(std::llround(tenths))}, error);
}

// Works from the book to the sheet: the book's students and known questions are loaded first, then
// the sheet's columns, questions and rows are read against them, and last each row is matched to a
// student. Problems in cells are collected rather than returned at once, so a single refusal can
// show the user many of them. On failure *plan may be partly filled and must not be applied.
bool makeItemImportPlan(const import::Workbook& workbook, const QString& bookPath, const ItemImportOptions& options,
                        ItemImportPlan* plan, QString* error) {
    *plan = ItemImportPlan{};
    plan->bookPath = bookPath;
    plan->subject = options.subject;
    const QString fileName = QFileInfo(workbook.path).fileName();
    const QString bookName = QFileInfo(bookPath).fileName();
    const QString& subject = options.subject;

    // The book: its students, the subject's marks and what it knows of the paper.
    QString why;
    if (!checkGradeBook(bookPath, &why)) {
        *error = why;
        return false;
    }
    // Read-only, since planning must leave the book as it is until the user accepts the plan.
    auto db = Db::open(bookPath, Db::Mode::ReadOnly, error);
    QList<FieldDef> fields;
    if (!db || !readFields(*db, kGradeTable, &fields, error)) return false;
    const auto field = std::find_if(fields.begin(), fields.end(), [&](const FieldDef& f) { return f.name == subject; });
    if (field == fields.end() || !isMarkColumn(*field)) {
        *error = QStringLiteral("%1：成绩册没有科目“%2”").arg(bookName, subject);
        return false;
    }
    QList<Question> known;
    ExamBook exam;
    if (!loadQuestions(*db, subject, &known, error) || !ExamBook::load(*db, &exam, error)) return false;
    QList<BookStudent> students;
    {
        // NULL stands in for an identity column the book lacks, so the result has five columns in
        // fixed positions: the id at 0, number, class and name at 1 to 3, the mark at 4.
        QStringList select{QStringLiteral("Au_ID")};
        for (const QString& name : {QStringLiteral("学号"), QStringLiteral("班级"), QStringLiteral("姓名")})
            select << (std::any_of(fields.begin(), fields.end(), [&](const FieldDef& f) { return f.name == name; })
                           ? quoteIdentifier(name)
                           : QStringLiteral("NULL"));
        select << quoteIdentifier(subject);
        Stmt read(*db, QStringLiteral("SELECT %1 FROM %2 ORDER BY Au_ID").arg(select.join(QLatin1Char(',')), quoteIdentifier(kGradeTable)));
        while (read.next()) {
            BookStudent s{read.integer(0), read.text(1).trimmed(), read.text(2).trimmed(), read.text(3).trimmed(), {}};
            s.mark = exam.markAt(s.id, subject, read.value(4));
            students << s;
        }
        if (read.failed() || !read.ok()) {
            *error = QStringLiteral("%1：%2").arg(bookName, read.explained(QStringLiteral("导入")));
            return false;
        }
    }

    // The sheet: the one named, or the one that holds this subject's questions.
    const import::Sheet* sheet = nullptr;
    SheetColumns columns;
    QStringList candidates;
    for (const import::Sheet& s : workbook.sheets) {
        if (!options.sheet.isEmpty() && s.name != options.sheet) continue;
        const SheetColumns c = findColumns(s, subject);
        if (c.headerRow < 0) continue;
        candidates << s.name;
        const bool named = s.name.contains(subject);
        // The first suitable sheet is kept unless a later one has the subject in its name and the
        // kept one does not; between two sheets named after the subject the earlier wins.
        if (!sheet || (named && !sheet->name.contains(subject))) {
            sheet = &s;
            columns = c;
        }
    }
    if (!options.sheet.isEmpty() && candidates.isEmpty()) {
        const bool exists = std::any_of(workbook.sheets.begin(), workbook.sheets.end(),
                                        [&](const import::Sheet& s) { return s.name == options.sheet; });
        *error = exists ? QStringLiteral("%1：工作表“%2”没有学号（考号）或姓名加题号的表头").arg(fileName, options.sheet)
                        : QStringLiteral("%1：没有名为“%2”的工作表").arg(fileName, options.sheet);
        return false;
    }
    if (!sheet) {
        *error = QStringLiteral("%1：找不到“%2”的小题分：需要一行表头，含学号（考号）或姓名，以及每题一列（如 1、2、12(1)）").arg(fileName, subject);
        return false;
    }
    // Several sheets fit and none is named after the subject, so taking the first would be a guess
    // that could import another subject's scores.
    if (candidates.size() > 1 && !sheet->name.contains(subject)) {
        *error = QStringLiteral("%1：有多个工作表含小题分（%2），请指定工作表").arg(fileName, candidates.join(QStringLiteral("、")));
        return false;
    }
    plan->sheet = sheet->name;

    QStringList problems;
    // Gives a cell's place as the user sees it in the spreadsheet: the row counted from 1 and the
    // column by its header text.
    auto where = [&](int row, int column) {
        return QStringLiteral("工作表“%1”第 %2 行“%3”列").arg(sheet->name).arg(row + 1).arg(sheet->rows[columns.headerRow].value(column).trimmed());
    };
    // The questions, in the sheet's order; a label given twice is refused.
    QList<int> questionColumns;
    QHash<QString, int> firstColumn;
    // questionColumns and plan->questions grow together, so questionColumns[i] is the sheet column
    // of question i. A repeated label is added to neither, which keeps them aligned.
    for (int c = 0; c < columns.roles.size(); ++c) {
        if (columns.roles[c] != Column::Question) continue;
        const QString& label = columns.labels[c];
        if (firstColumn.contains(label)) {
            problems << QStringLiteral("工作表“%1”第 %2 行：题号“%3”重复（第 %4 列和第 %5 列）")
                            .arg(sheet->name).arg(columns.headerRow + 1).arg(label).arg(firstColumn[label] + 1).arg(c + 1);
            continue;
        }
        firstColumn.insert(label, c);
        questionColumns << c;
        Question q;
        q.label = label;
        for (const Question& k : known)
            if (k.label == label) q = k;  // keeps the 双向细目表 and the partial-credit share
        // The copy from the book brings its full marks along; they are cleared so that the block
        // below decides between the sheet's 满分 row and the book, and 0 keeps meaning unknown.
        q.fullMarks = 0;
        plan->questions << q;
    }

    // 满分 and 答案 rows, then the students.
    int fullRow = -1, keyRow = -1;
    // These rows are recognised by their first cell wherever they stand below the header, and the
    // first of each kind is used. They must be found before the students are read, because
    // checking and scoring a cell needs the full marks and the key.
    for (int r = columns.headerRow + 1; r < sheet->rows.size(); ++r) {
        const QString first = sheet->rows[r].value(0).trimmed();
        if (first == QStringLiteral("满分") && fullRow < 0) fullRow = r;
        if ((first == QStringLiteral("答案") || first == QStringLiteral("标准答案")) && keyRow < 0) keyRow = r;
    }
    for (int i = 0; i < plan->questions.size(); ++i) {
        Question& q = plan->questions[i];
        const int c = questionColumns[i];
        if (fullRow >= 0) {
            const QString text = sheet->rows[fullRow].value(c).trimmed();
            bool ok = false;
            const double full = text.toDouble(&ok);
            if (!ok || !(full > 0) || !std::isfinite(full))
                problems << QStringLiteral("%1：满分“%2”不是大于 0 的数").arg(where(fullRow, c), text);
            else
                q.fullMarks = full;
        } else {
            for (const Question& k : known)
                if (k.label == q.label) q.fullMarks = k.fullMarks;
        }
        const QString keyText = keyRow >= 0 ? sheet->rows[keyRow].value(c).trimmed() : QString();
        if (!keyText.isEmpty()) {
            const auto key = readChoice(keyText);
            if (!key || key->isEmpty()) {
                problems << QStringLiteral("%1：答案“%2”不是 A-D 中的字母").arg(where(keyRow, c), keyText);
            } else {
                // A question that was not a choice question before starts with half marks for an
                // incomplete answer; one the book already knew as a choice keeps its own share.
                // The test must come before kind is overwritten.
                if (q.kind == QuestionKind::Score) q.partial = 0.5;
                q.key = *key;
                // The number of letters decides the kind: B makes a single choice, AC a multiple
                // choice.
                q.kind = key->size() > 1 ? QuestionKind::Multiple : QuestionKind::Single;
            }
        } else if (keyRow >= 0) {
            q.kind = QuestionKind::Score;
            q.key.clear();
        }
    }
    if (fullRow < 0) {
        QStringList unknown;
        for (const Question& q : plan->questions)
            if (q.fullMarks <= 0) unknown << q.label;
        if (!unknown.isEmpty())
            problems << QStringLiteral("工作表“%1”：没有第一格为“满分”的行，成绩册也不知道第 %2 题的满分")
                            .arg(sheet->name, unknown.join(QStringLiteral("、")));
    }
    if (plan->questions.isEmpty()) problems << QStringLiteral("工作表“%1”：没有题目列").arg(sheet->name);

    // Students are matched by number when both sides have numbers, else by name (and class).
    int numberColumn = -1, nameColumn = -1, classColumn = -1;
    for (int c = 0; c < columns.roles.size(); ++c) {
        if (columns.roles[c] == Column::Number && numberColumn < 0) numberColumn = c;
        if (columns.roles[c] == Column::Name && nameColumn < 0) nameColumn = c;
        if (columns.roles[c] == Column::Class && classColumn < 0) classColumn = c;
    }
    const bool bookHasNumbers = std::any_of(students.begin(), students.end(), [](const BookStudent& s) { return !s.number.isEmpty(); });
    // If the book holds no numbers at all, matching by number would find nobody, so names are used
    // when the sheet has them.
    const bool byNumber = numberColumn >= 0 && (bookHasNumbers || nameColumn < 0);
    const bool withClass = !byNumber && classColumn >= 0;
    plan->keyName = byNumber ? QStringLiteral("学号") : withClass ? QStringLiteral("班级+姓名") : QStringLiteral("姓名");
    // The same function makes the keys of both sides, so they can be compared. An empty key means
    // the student cannot be identified.
    auto keyOf = [&](const QString& number, const QString& cls, const QString& name) {
        if (byNumber) return number;
        if (name.isEmpty()) return QString();
        // The separator character keeps class and name apart: without it class 1 with name 1X and
        // class 11 with name X would share the key 11X.
        return withClass ? cls + QChar(0x1F) + name : name;
    };
    // Holds a list for each key because two students may share a name; a key with more than one
    // student is not imported, as the right one cannot be told.
    QHash<QString, QList<int>> bookIndex;
    for (int i = 0; i < students.size(); ++i) {
        const QString key = keyOf(students[i].number, students[i].cls, students[i].name);
        if (!key.isEmpty()) bookIndex[key] << i;
    }

    struct FileStudent {
        QString key, who;
        StudentItems items;
        int row = 0;
    };
    QList<FileStudent> rows;
    QHash<QString, int> seen;
    QSet<QString> repeated;
    for (int r = columns.headerRow + 1; r < sheet->rows.size(); ++r) {
        if (r == fullRow || r == keyRow) continue;
        const QStringList& cells = sheet->rows[r];
        const QString number = numberColumn >= 0 ? cells.value(numberColumn).trimmed() : QString();
        const QString name = nameColumn >= 0 ? cells.value(nameColumn).trimmed() : QString();
        const QString cls = classColumn >= 0 ? cells.value(classColumn).trimmed() : QString();
        const QString key = keyOf(number, cls, name);
        if (key.isEmpty()) continue;  // blank rows, footers of averages
        FileStudent s{key, who(number, cls, name), {}, r};
        bool status = false, any = false;
        for (int i = 0; i < plan->questions.size(); ++i) {
            const Question& q = plan->questions[i];
            const int c = questionColumns[i];
            const QString text = cells.value(c).trimmed();
            // Both lists get an entry before the cell is looked at, so they stay as long as the
            // question list whichever branch follows; the branches only overwrite the last entry.
            s.items.scores.push_back(std::nullopt);
            s.items.responses << QString();
            if (text.isEmpty() || text == QStringLiteral("-") || text == QStringLiteral("—")) continue;
            bool ok = false;
            const double value = text.toDouble(&ok);
            if (ok && std::isfinite(value)) {
                // A score out of range is still stored, which does no harm because any problem
                // stops the plan further down. The upper limit is checked only when the full marks
                // are known.
                if (value < 0) problems << QStringLiteral("%1：得分 %2 是负数").arg(where(r, c), text);
                else if (q.fullMarks > 0 && value > q.fullMarks + kSame)
                    problems << QStringLiteral("%1：得分 %2 超过本题满分 %3").arg(where(r, c), text, markText(q.fullMarks));
                s.items.scores.back() = value;
                any = true;
            } else if (const auto letters = readChoice(text)) {
                if (!q.isChoice()) problems << QStringLiteral("%1：“%2”是字母，但本题不是选择题（答案行没有它的答案）").arg(where(r, c), text);
                s.items.scores.back() = scoreChoice(q, *letters);
                s.items.responses.back() = *letters;
                any = true;
            } else if (statusFromSource(text)) {
                status = true;
            } else {
                problems << QStringLiteral("%1：“%2”既不是得分，也不是选项字母").arg(where(r, c), text.left(20));
            }
        }
        // A row without a single score is not written, and is listed as absent only if it held a
        // status word. Leaving here also keeps the loop below from giving an absentee zeros for
        // the choice questions.
        if (!any) {
            if (status) plan->absent << s.who;
            continue;
        }
        // An empty cell of a choice question is a question left unanswered.
        for (int i = 0; i < plan->questions.size(); ++i)
            if (plan->questions[i].isChoice() && !s.items.scores[i]) {
                s.items.scores[i] = 0;
                s.items.responses[i] = QStringLiteral("");
            }
        // A repeat shows up only at the second row, when the first is already in rows. The key is
        // therefore noted here and every row that has it is dropped in the matching loop below.
        if (seen.contains(key)) repeated.insert(key);
        seen.insert(key, int(rows.size()));
        rows << s;
    }
    // checkQuestions runs only when no cell was refused, so its message is not mixed with faults
    // that follow from a bad cell.
    if (!problems.isEmpty() || !checkQuestions(plan->questions, &why)) {
        if (problems.isEmpty()) problems << QStringLiteral("工作表“%1”：%2").arg(sheet->name, why);
        // With 27 problems the first 20 are listed and the last line says there are 7 more.
        const qsizetype more = problems.size() - kListedProblems;
        if (more > 0) {
            problems = problems.mid(0, kListedProblems);
            problems << QStringLiteral("……另有 %1 处").arg(more);
        }
        *error = QStringLiteral("%1：小题分有误，没有导入任何内容：\n%2").arg(fileName, problems.join(QLatin1Char('\n')));
        return false;
    }

    double paperFull = 0;
    for (const Question& q : plan->questions) paperFull += q.fullMarks;
    // Only a note, not a refusal: the import goes on when the paper's total differs from the exam
    // settings.
    if (exam.hasSettings && std::fabs(paperFull - exam.settings.fullMarksOf(subject)) > kSame)
        plan->notes << QStringLiteral("各题满分合计 %1，与考试设置中“%2”的满分 %3 不同")
                           .arg(markText(paperFull), subject, markText(exam.settings.fullMarksOf(subject)));
    for (const FileStudent& s : rows) {
        ++plan->fileStudents;
        if (repeated.contains(s.key)) {
            if (!plan->duplicates.contains(s.who)) plan->duplicates << s.who;
            continue;
        }
        const QList<int> hits = bookIndex.value(s.key);
        // Exactly one student must match. None goes to notInBook, several go to duplicates with
        // their number, and neither is written.
        if (hits.size() != 1) {
            if (hits.isEmpty()) plan->notInBook << s.who;
            else plan->duplicates << QStringLiteral("%1（成绩册里有 %2 个）").arg(s.who).arg(hits.size());
            continue;
        }
        const BookStudent& b = students[hits.first()];
        ItemImportPlan::Write write{b.id, who(b.number, b.cls, b.name), s.items, std::nullopt};
        double sum = 0;
        bool complete = true;
        for (const auto& v : s.items.scores) {
            complete = complete && v.has_value();
            sum += v.value_or(0);
        }
        // The question scores are written in each of these cases; what differs is the subject
        // mark. A missing score leaves it alone, an empty mark is filled with the sum, and an
        // existing mark that differs is reported and replaced only with replaceMarks. With scores
        // 8, 6 and 10 against a mark of 20, the sum 24 is listed as a difference.
        if (!complete) {
            plan->incomplete << write.who;
        } else if (!b.mark) {
            write.mark = sum;
            ++plan->filled;
        } else if (std::fabs(*b.mark - sum) > kSame) {
            plan->differences << QStringLiteral("%1：成绩册 %2，小题合计 %3").arg(write.who, markText(*b.mark), markText(sum));
            if (options.replaceMarks) write.mark = sum;
        }
        plan->writes << write;
    }
    if (plan->writes.isEmpty()) {
        *error = QStringLiteral("%1：表中没有成绩册“%2”的学生（按%3对应）").arg(fileName, bookName, plan->keyName);
        return false;
    }
    return true;
}

// Writes a finished plan without checking scores again, so it relies on makeItemImportPlan having
// succeeded for this book. The questions are saved first, then the students one by one.
bool applyItemImportPlan(const ItemImportPlan& plan, QString* error) {
    const QString bookName = QFileInfo(plan.bookPath).fileName();
    if (!mayWrite(plan.bookPath)) {
        *error = QStringLiteral("%1：成绩册是只读的，没有导入小题分").arg(bookName);
        return false;
    }
    QString why;
    auto db = Db::open(plan.bookPath, Db::Mode::ReadWrite, &why);
    if (!db || db->readOnly()) {
        *error = QStringLiteral("%1：成绩册不能写入，没有导入小题分（%2）").arg(bookName, why);
        return false;
    }
    ChangeLog::Operation logged(db.get(), QStringLiteral("导入小题分"));
    // One transaction spans the questions and all students, and it is committed only if each step
    // succeeded. It is declared after db and logged, so it is destroyed before them.
    Transaction write(*db);
    bool ok = saveQuestions(*db, plan.subject, plan.questions, &why);
    // ok in the condition stops the loop at the first failure, which leaves the message of that
    // failure in why.
    for (int i = 0; ok && i < plan.writes.size(); ++i) {
        const ItemImportPlan::Write& w = plan.writes[i];
        ok = saveStudentItems(*db, plan.subject, plan.questions, w.auId, w.items, &why) &&
             (!w.mark || writeSubjectMark(*db, w.auId, plan.subject, *w.mark, &why));
    }
    if (ok) ok = write.commit(&why);
    if (!ok) *error = QStringLiteral("%1：写入失败，成绩册没有改动（%2）").arg(bookName, why);
    return ok;
}

// Changes only points and levels on questions already in the book; it adds no questions. The whole
// list is loaded, edited in memory and saved back, so questions the table does not mention keep
// what they had.
bool importBlueprint(const import::Workbook& workbook, const QString& bookPath, const QString& subject,
                     QString* summary, QString* error) {
    const QString fileName = QFileInfo(workbook.path).fileName(), bookName = QFileInfo(bookPath).fileName();
    QString why;
    if (!checkGradeBook(bookPath, &why)) {
        *error = why;
        return false;
    }
    auto db = Db::open(bookPath, Db::Mode::ReadWrite, error);
    if (!db) return false;
    if (db->readOnly() || !mayWrite(bookPath)) {
        *error = QStringLiteral("%1：成绩册是只读的，没有导入双向细目表").arg(bookName);
        return false;
    }
    QList<Question> questions;
    if (!loadQuestions(*db, subject, &questions, error)) return false;
    if (questions.isEmpty()) {
        *error = QStringLiteral("%1：没有“%2”的小题，请先导入小题分").arg(bookName, subject);
        return false;
    }
    static const QRegularExpression separators(QStringLiteral("[、，,;；/]"));
    QStringList problems;
    int set = 0;
    bool found = false;
    for (const import::Sheet& sheet : workbook.sheets) {
        // The first header found ends the search in this sheet and in those after it, through
        // found, so a single table is read.
        for (int h = 0; h < std::min<int>(int(sheet.rows.size()), 15) && !found; ++h) {
            const QStringList& header = sheet.rows[h];
            const qsizetype label = header.indexOf(QStringLiteral("题号"));
            const qsizetype point = header.indexOf(QStringLiteral("知识点"));
            const qsizetype level = header.indexOf(QStringLiteral("能力层次"));
            // One of the two columns is enough beside 题号; the one that is absent is then left
            // untouched on the questions.
            if (label < 0 || (point < 0 && level < 0)) continue;
            found = true;
            for (int r = h + 1; r < sheet.rows.size(); ++r) {
                const QStringList& cells = sheet.rows[r];
                const QString raw = cells.value(label).trimmed();
                if (raw.isEmpty()) continue;
                const QString where = QStringLiteral("工作表“%1”第 %2 行").arg(sheet.name).arg(r + 1);
                // The label is brought to the form the book uses, so the table may write a number
                // differently; text that questionLabel does not recognise is compared as it
                // stands.
                const QString name = questionLabel(raw, subject).isEmpty() ? raw : questionLabel(raw, subject);
                const auto q = std::find_if(questions.begin(), questions.end(), [&](const Question& x) { return x.label == name; });
                if (q == questions.end()) {
                    problems << QStringLiteral("%1：试卷没有第 %2 题").arg(where, raw);
                    continue;
                }
                if (point >= 0) {
                    // The cell replaces the old points instead of adding to them, so an empty cell
                    // clears them.
                    q->points.clear();
                    for (const QString& p : cells.value(point).split(separators, Qt::SkipEmptyParts))
                        if (!p.trimmed().isEmpty()) q->points << p.trimmed();
                }
                if (level >= 0) {
                    const QString l = cells.value(level).trimmed();
                    // An empty level is allowed and clears the old one. An unknown level is
                    // assigned too, but the problem it adds ends the import before anything is
                    // saved.
                    if (!l.isEmpty() && !abilityLevels().contains(l))
                        problems << QStringLiteral("%1：能力层次“%2”不是%3之一").arg(where, l, abilityLevels().join(QStringLiteral("、")));
                    q->level = l;
                }
                ++set;
            }
        }
    }
    if (!found) problems << QStringLiteral("找不到含“题号”和“知识点”或“能力层次”的表头");
    if (!problems.isEmpty()) {
        *error = QStringLiteral("%1：双向细目表有误，没有导入：\n%2").arg(fileName, problems.mid(0, kListedProblems).join(QLatin1Char('\n')));
        return false;
    }
    ChangeLog::Operation logged(db.get(), QStringLiteral("导入双向细目表"));
    Transaction write(*db);
    if (!saveQuestions(*db, subject, questions, &why) || !write.commit(&why)) {
        *error = QStringLiteral("%1：写入失败，成绩册没有改动（%2）").arg(bookName, why);
        return false;
    }
    *summary = QStringLiteral("“%1”的 %2 道题设了知识点或能力层次。\n").arg(subject).arg(set);
    return true;
}

// Renders a plan as lines of text for the user to read. It only reads the plan, so it gives the
// same text before and after the plan is applied.
QString itemImportSummary(const ItemImportPlan& p) {
    QStringList lines;
    QStringList labels;
    for (const Question& q : p.questions)
        labels << (q.isChoice() ? QStringLiteral("%1（%2，答案 %3）").arg(q.label, markText(q.fullMarks), q.key)
                                : QStringLiteral("%1（%2）").arg(q.label, markText(q.fullMarks)));
    double full = 0;
    for (const Question& q : p.questions) full += q.fullMarks;
    lines << QStringLiteral("工作表：%1").arg(p.sheet);
    lines << QStringLiteral("科目：%1，%2 道题，满分合计 %3").arg(p.subject).arg(p.questions.size()).arg(markText(full));
    lines << QStringLiteral("题目：%1").arg(labels.join(QStringLiteral("、")));
    lines << QStringLiteral("按%1对应学生").arg(p.keyName);
    lines << QStringLiteral("文件中的学生：%1").arg(p.fileStudents);
    lines << QStringLiteral("写入小题分的学生：%1").arg(p.writes.size());
    lines << QStringLiteral("填入空白科目成绩（小题合计）：%1").arg(p.filled);
    // Prints a title with its count and then one indented line per entry; an empty list prints
    // nothing, so a clean import has a short summary.
    auto list = [&](const QString& title, const QStringList& items) {
        if (items.isEmpty()) return;
        lines << QStringLiteral("%1：%2").arg(title).arg(items.size());
        for (const QString& i : items) lines << QStringLiteral("  ") + i;
    };
    list(QStringLiteral("科目成绩与小题合计不同"), p.differences);
    list(QStringLiteral("成绩册里没有的学生（不导入）"), p.notInBook);
    list(QStringLiteral("重复的学生（不导入）"), p.duplicates);
    list(QStringLiteral("缺考等（不导入）"), p.absent);
    list(QStringLiteral("小题分不全（不计科目成绩）"), p.incomplete);
    for (const QString& n : p.notes) lines << QStringLiteral("注意：") + n;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace velmora::items
