/*
 * Loads a year group's books into one list of students, assigns marks across all of them and lays
 * the results out as tables. loadChoiceGroup reads the books through loadBook, assignGroup settles
 * choices, marks, totals and ranks, and assignTables formats them. The results run parallel to the
 * input: student i of the outcome is student i of the group, and a student's book number indexes
 * the group's lists of books, settings and core columns. The last functions use the same path to
 * extend an existing year group or analysis output, but act only if the first book names a scheme.
 */
#include "assign/AssignGroup.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>
#include <tuple>

#include "analysis/Analyses.h"
#include "analysis/AnalysisReport.h"
#include "assign/ChoiceSheet.h"
#include "gradebook/ExamTables.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// Tried in this order for the foreign language: a book with both 英语 and 日语 columns counts 英语. In
// kCoreNames the third entry only holds the place, as loadBook swaps in this list.
const char16_t* const kForeignNames[] = {u"外语", u"英语", u"日语", u"俄语", u"德语", u"法语", u"西班牙语"};
const char16_t* const kCoreNames[] = {u"语文", u"数学", u"外语"};

struct BookColumns {
    int number = -1, cls = -1, name = -1;  // positions in the select, -1 when absent
    std::array<int, kCoreCount> core{-1, -1, -1};
    std::array<int, kElectiveCount> electives{-1, -1, -1, -1, -1, -1, -1};
};

// A cell as the assignment counts it: an exact half mark as it is, -1 and every
// status as not sat, 作弊 as 0 where the book's 考试设置 says it was sat.
SubjectCell cellOf(sqlite3_stmt* stmt, int at, qint64 id, const QString& column, const ExamBook& exam) {
    // Starts as neither mark nor status, and is returned like that for a cell that says nothing.
    SubjectCell cell;
    switch (sqlite3_column_type(stmt, at)) {
    // An empty cell may have its reason in the book's statuses, stored by record and column.
    case SQLITE_NULL: {
        auto it = exam.statuses.isEmpty() ? exam.statuses.constEnd() : exam.statuses.constFind({id, column});
        if (it == exam.statuses.constEnd()) return cell;
        // Becomes a real mark of 0 and so joins the population, unlike the other statuses, which
        // keep the student out of it.
        if (*it == MarkStatus::Voided && exam.settings.voidedCountsAsSat) return {SubjectCell::Kind::Mark, *it, 0};
        return {SubjectCell::Kind::Status, *it, 0};
    }
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const double whole = sqlite3_column_double(stmt, at);
        // Any negative number counts as absent, not just -1.
        if (whole < 0) return {SubjectCell::Kind::Status, MarkStatus::Absent, 0};
        double mark = whole;
        // Where the book keeps exact marks, the one for this cell replaces the number in the
        // column.
        if (!exam.tenths.isEmpty())
            if (auto exact = exam.markAt(id, column, QVariant(whole))) mark = *exact;
        // Tested before the multiplication, so the tenths fit easily in an int.
        if (mark > 100000) return cell;
        // 84.5 becomes 845; rounding to the nearest keeps a tiny floating-point error from costing
        // a tenth.
        return {SubjectCell::Kind::Mark, MarkStatus::Absent, Tenths(std::llround(mark * 10))};
    }
    default:
        return cell;  // text in a mark column is no mark
    }
}

// Appends one book to the group. The index given must be the book's coming position in
// group->books, because the students store it. After a failure the group may already hold part of
// the book, so the caller must discard it.
bool loadBook(const QString& path, int index, ChoiceGroup* group, QString* error) {
    auto fail = [&](const QString& why) {
        *error = path + QStringLiteral(": ") + why;
        return false;
    };
    QList<FieldDef> fields;
    std::unique_ptr<Db> db = openBookToRead(path, &fields, error);
    if (!db) return false;
    QString why;
    ExamBook exam;
    if (!ExamBook::load(*db, &exam, &why)) return fail(why);

    QStringList columns{QStringLiteral("Au_ID")};
    BookColumns at;
    std::array<QString, kCoreCount> coreNames;
    // Adds a column to the SELECT and returns its position there. Au_ID holds position 0, so the
    // first column taken gets 1 and -1 is free to mean absent.
    auto take = [&](const QString& name) {
        columns << name;
        return int(columns.size()) - 1;
    };
    for (const FieldDef& f : fields) {
        // The first field of each name wins; the check for a negative position keeps a later one
        // from being selected as well.
        if (f.name == QStringLiteral("学号") && at.number < 0) at.number = take(f.name);
        else if (f.name == QStringLiteral("班级") && at.cls < 0) at.cls = take(f.name);
        else if (f.name == QStringLiteral("姓名") && at.name < 0) at.name = take(f.name);
    }
    QList<FieldDef> marks;
    for (const FieldDef& f : fields)
        if (isMarkColumn(f)) marks << f;
    for (int c = 0; c < kCoreCount; ++c) {
        QList<const char16_t*> names{kCoreNames[c]};
        if (c == 2) names = QList<const char16_t*>(std::begin(kForeignNames), std::end(kForeignNames));
        for (const char16_t* n : names) {
            const QString name = QString::fromUtf16(n);
            // Stops at the first name that has a mark column, so a core subject is counted from
            // one column at most.
            if (at.core[c] >= 0) break;
            for (const FieldDef& f : marks)
                if (f.name == name) {
                    at.core[c] = take(name);
                    coreNames[c] = name;
                    break;
                }
        }
    }
    std::array<QString, kElectiveCount> electiveColumns;
    for (const FieldDef& f : marks) {
        const int e = int(electiveSubjects().indexOf(electiveOf(f.name)));
        // Skips fields that are no elective, and further columns for an elective that already has
        // one.
        if (e < 0 || at.electives[e] >= 0) continue;
        at.electives[e] = take(f.name);
        electiveColumns[e] = f.name;
        // One book with the column is enough for the subject to be assigned over the whole group;
        // students from other books simply have no mark in it.
        group->hasElective[e] = true;
    }

    QHash<qint64, QString> kept;
    // A book need not have this table, and selecting from a missing one would fail, so its
    // presence is checked first. The same goes for the file's marks below.
    if (hasTable(*db, kChoiceTable)) {
        Stmt read(*db, QStringLiteral("SELECT au_id, choice FROM velmora_choice"));
        while (read.next()) kept.insert(read.integer(0), read.text(1));
        if (read.failed()) return fail(read.error());
    }
    QHash<qint64, QList<std::tuple<int, int, QString>>> fileMarks;  // by student: elective, mark, level
    if (hasTable(*db, kFileAssignedTable)) {
        Stmt read(*db, QStringLiteral("SELECT au_id, subject, mark, level FROM velmora_file_assigned"));
        while (read.next()) {
            const int e = int(electiveSubjects().indexOf(read.text(1)));
            const qint64 mark = read.integer(2);
            // Rows with an unknown subject or a mark outside 0 to 1000 are dropped without failing
            // the load.
            if (e >= 0 && mark >= 0 && mark <= 1000) fileMarks[read.integer(0)] << std::tuple{e, int(mark), read.text(3)};
        }
        if (read.failed()) return fail(read.error());
    }
    QList<Scheme> own;
    if (!loadOwnSchemes(*db, &own, &why)) return fail(why);
    // When two books carry a scheme of the same name, the one loaded first is kept.
    for (const Scheme& s : own)
        if (!findScheme(group->ownSchemes, s.name)) group->ownSchemes << s;

    QStringList quoted;
    for (const QString& c : columns) quoted << quoteIdentifier(c);
    // The order is fixed by record id: the row number in messages counts along it, and
    // addAssignedMarks pairs these students with another reading of the same books by position.
    Stmt select(*db, QStringLiteral("SELECT %1 FROM %2 ORDER BY Au_ID")
                         .arg(quoted.join(QStringLiteral(", ")), quoteIdentifier(kGradeTable)));
    if (!select.ok()) return fail(select.error());
    sqlite3_stmt* stmt = select.handle();
    const QString fileClass = QFileInfo(path).completeBaseName();
    int row = 0;
    while (select.next()) {
        ChoiceStudent s;
        s.book = index;
        s.id = select.integer(0);
        s.row = ++row;
        auto text = [&](int c) { return c < 0 ? QString() : select.text(c).trimmed(); };
        s.number = text(at.number);
        s.cls = text(at.cls);
        // A student without a class goes under the file's name without its extension, so a book
        // for one class needs no 班级 column.
        if (s.cls.isEmpty()) s.cls = fileClass;
        s.name = text(at.name);
        s.keptChoice = kept.value(s.id);
        for (const auto& [e, mark, level] : fileMarks.value(s.id)) {
            s.fileMark[e] = mark;
            s.fileLevel[e] = level;
        }
        for (int c = 0; c < kCoreCount; ++c)
            if (at.core[c] >= 0) s.core[c] = cellOf(stmt, at.core[c], s.id, coreNames[c], exam);
        for (int e = 0; e < kElectiveCount; ++e)
            if (at.electives[e] >= 0) s.electives[e] = cellOf(stmt, at.electives[e], s.id, electiveColumns[e], exam);
        group->students << s;
    }
    // next() also ends the loop on a read error, so the two endings are told apart here.
    if (select.failed()) return fail(select.error());
    // These three lists grow together, and only once the book has been read in full; s.book
    // indexes all of them.
    group->books << path;
    group->settings << exam.settings;
    group->coreColumns << coreNames;
    return true;
}

QString joinedLevels(const Scheme& scheme) {
    QStringList parts;
    for (const SchemeLevel& l : scheme.levels) {
        // A level worth a single mark prints one number; otherwise the band reads from high to
        // low, such as 100-86.
        const QString band = l.high == l.low ? QString::number(l.high) : QStringLiteral("%1-%2").arg(l.high).arg(l.low);
        parts << QStringLiteral("%1 %2 %3").arg(l.name, shareText(l.shareBp), band);
    }
    return parts.join(QStringLiteral("，"));
}

}  // namespace

QString ChoiceStudent::who(const QStringList& books) const {
    QString text = QStringLiteral("%1 第 %2 行").arg(QFileInfo(books.value(book)).fileName()).arg(row);
    if (!name.isEmpty()) text += QLatin1Char(' ') + name;
    return text;
}

// 845 gives 84.5 and 840 gives 84, without a trailing zero.
QString tenthsText(Tenths value) {
    const QString whole = QString::number(value / 10);
    return value % 10 ? QStringLiteral("%1.%2").arg(whole).arg(std::abs(value % 10)) : whole;
}

bool loadChoiceGroup(const QStringList& paths, ChoiceGroup* group, QString* error) {
    *group = ChoiceGroup{};
    if (paths.isEmpty()) {
        *error = QStringLiteral("没有给出成绩册");
        return false;
    }
    QStringList seen;
    for (const QString& path : paths) {
        // The canonical path catches one book given through two spellings or a link, which would
        // count its students twice. It is empty for a file that does not exist; that case is left
        // to loadBook to report.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && seen.contains(canonical)) {
            *error = path + QStringLiteral(": 同一成绩册给了两次");
            return false;
        }
        seen << canonical;
        if (!loadBook(path, int(group->books.size()), group, error)) return false;
    }
    if (group->students.isEmpty()) {
        *error = QStringLiteral("成绩册中没有学生：") + paths.join(QStringLiteral("、"));
        return false;
    }
    return true;
}

bool resolveScheme(const ChoiceGroup& group, const AssignRequest& request, Scheme* scheme, QString* error) {
    // The name comes from the request, else from the first book's settings, else from the default.
    // Settings of later books have no say.
    QString name = request.scheme;
    if (name.isEmpty() && !group.settings.isEmpty()) name = group.settings.first().assignScheme;
    if (name.isEmpty()) name = kDefaultScheme;
    const QList<Scheme> known = shippedSchemes() + group.ownSchemes + request.moreSchemes;
    if (const Scheme* found = findScheme(known, name)) {
        *scheme = *found;
        return true;
    }
    QStringList names;
    for (const Scheme& s : known) names << s.name;
    *error = QStringLiteral("没有名为“%1”的赋分方案（有：%2）。").arg(name, names.join(QStringLiteral("、")));
    return false;
}

// Works on a local outcome and copies it out at the very end, so a refusal leaves the caller's
// outcome as it was. It goes in passes over the group: choices first, then marks by subject, then
// totals, then ranks, each needing the one before to be complete.
bool assignGroup(const ChoiceGroup& group, const AssignRequest& request, AssignOutcome* outcome, QString* error) {
    AssignOutcome out;
    if (!resolveScheme(group, request, &out.scheme, error)) return false;
    const Scheme* scheme = &out.scheme;
    const ChoiceKind kind = scheme->kind;

    // Each student's combination: kept, or read from the cells.
    int derived = 0, unknown = 0;
    out.students.resize(group.students.size());
    for (int i = 0; i < group.students.size(); ++i) {
        const ChoiceStudent& s = group.students[i];
        AssignedStudent& a = out.students[i];
        QString why;
        // A kept choice takes precedence over what the cells suggest. One that does not fit the
        // scheme refuses the whole group, since leaving a student out would shift the levels of
        // the others.
        if (!s.keptChoice.trimmed().isEmpty()) {
            if (!parseChoice(s.keptChoice, kind, &a.choice, &why)) {
                *error = QStringLiteral("%1：选科“%2”不合 %3 方案：%4。")
                             .arg(s.who(group.books), s.keptChoice, choiceKindText(kind), why);
                return false;
            }
            continue;
        }
        QStringList held;
        bool firstHeld = false;
        for (int e = 0; e < kElectiveCount; ++e) {
            if (!s.electives[e].held()) continue;
            held << electiveSubjects()[e];
            // Marks a student who evidently takes part: under AnyThree any held elective shows it,
            // otherwise only a held first subject does.
            if (kind == ChoiceKind::AnyThree || isFirstSubject(electiveSubjects()[e])) firstHeld = true;
        }
        // A combination that follows from the held subjects is used and counted for the notes. If
        // it does not follow, a student who evidently takes part stops the run, and one who does
        // not is left without a choice and so without marks, total or rank.
        if (auto c = choiceFromSubjects(held, kind, &why)) {
            a.choice = *c;
            a.derived = true;
            ++derived;
        } else if (firstHeld) {
            *error = QStringLiteral("%1：成绩册中没有记下选科，从成绩也定不出选科组合（%2）；请先录入选科。")
                         .arg(s.who(group.books), why);
            return false;
        } else {
            ++unknown;
        }
    }

    // The assigned marks, subject by subject, over the whole year group.
    bool anyFromFile = false;
    for (int e = 0; e < kElectiveCount; ++e) {
        const QString& subject = electiveSubjects()[e];
        if (!group.hasElective[e]) continue;
        // With this kind of scheme the first subject counts with its raw mark and 技术 is not
        // assigned, so neither gets a population.
        if (kind == ChoiceKind::FirstAndTwo && (isFirstSubject(subject) || subject == QStringLiteral("技术"))) continue;
        std::vector<Tenths> marks;
        std::vector<int> who;
        for (int i = 0; i < group.students.size(); ++i) {
            const SubjectCell& cell = group.students[i].electives[e];
            // The population is those who have a mark and chose the subject for assignment. Absent
            // students, and marks in a subject that was not chosen, must stay out because the
            // level shares are taken of this number.
            if (cell.kind != SubjectCell::Kind::Mark || !out.students[i].choice.assigned.contains(subject)) continue;
            marks.push_back(cell.mark);
            // who leads from a position in marks back to the student, as assignMarks answers in
            // the order of marks.
            who.push_back(i);
        }
        const CutLines* lines = request.cutLines.contains(subject) ? &*request.cutLines.constFind(subject) : nullptr;
        const std::vector<AssignedMark> assigned = assignMarks(marks, *scheme, lines);
        int fromFile = 0;
        for (size_t k = 0; k < who.size(); ++k) {
            AssignedStudent& a = out.students[who[k]];
            a.assigned[e] = assigned[k];
            const ChoiceStudent& s = group.students[who[k]];
            // The file's mark replaces ours only after the whole population has been assigned, so
            // it does not move the levels of the others. A negative fileMark means that the file
            // gave none.
            if (!request.fileMarks || s.fileMark[e] < 0) continue;
            // The file's level where the scheme knows it; ours otherwise.
            a.assigned[e]->mark = s.fileMark[e];
            for (int l = 0; l < scheme->levels.size(); ++l)
                if (scheme->levels[l].name == s.fileLevel[e]) a.assigned[e]->level = l;
            a.fromFile[e] = true;
            ++fromFile;
        }
        anyFromFile = anyFromFile || fromFile > 0;
        if (fromFile)
            out.notes << QStringLiteral("%1 用导入文件中的赋分：%2 人；其余 %3 人按本次考试重算。")
                             .arg(subject)
                             .arg(fromFile)
                             .arg(int(who.size()) - fromFile);
        out.subjects << subject;
        std::vector<int> counts(scheme->levels.size());
        // Counts the levels worked out above; a level taken from the file does not change them.
        for (const AssignedMark& m : assigned) ++counts[m.level];
        out.counts << counts;
        if (lines) {
            // With published lines the table shows those lines and not the extremes reached here;
            // a level without a line stays empty. The keys are indexes into this scheme's levels.
            std::vector<std::optional<LevelRange>> published(scheme->levels.size());
            for (auto it = lines->constBegin(); it != lines->constEnd(); ++it) published[it.key()] = *it;
            out.ranges << published;
            out.notes << QStringLiteral("%1 按联考公布的各等级原始分区间赋分。").arg(subject);
        } else {
            out.ranges << levelRanges(marks, assigned, int(scheme->levels.size()));
        }
    }

    if (request.fileMarks && !anyFromFile)
        out.notes << QStringLiteral("成绩册中没有导入文件的赋分，全部按本次考试重算。");

    // 赋分总分 and the raw total, then the rank within each track.
    QHash<QString, std::vector<Tenths>> byTrack;
    for (int i = 0; i < group.students.size(); ++i) {
        const ChoiceStudent& s = group.students[i];
        AssignedStudent& a = out.students[i];
        if (a.choice.isEmpty()) continue;
        Tenths raw = 0, total = 0;
        bool complete = true;
        const auto& columns = group.coreColumns[s.book];
        for (int c = 0; c < kCoreCount; ++c) {
            // A core subject that the book has no column for is left out of the total and does not
            // make it incomplete.
            if (columns[c].isEmpty()) continue;
            // One missing mark means no total at all, so the student is not ranked either.
            if (s.core[c].kind != SubjectCell::Kind::Mark) complete = false;
            raw += s.core[c].mark;
            total += s.core[c].mark;
        }
        for (const QString& subject : a.choice.subjects()) {
            const int e = int(electiveSubjects().indexOf(subject));
            if (s.electives[e].kind != SubjectCell::Kind::Mark) {
                complete = false;
                continue;
            }
            raw += s.electives[e].mark;
            // Raw marks are in tenths and assigned marks are whole, hence the factor 10. Example:
            // core 110, 120.5 and 105 give 3355, a first subject of 78 adds 780, and assigned 85
            // and 90 add 1750: 5885, shown as 588.5.
            if (subject == a.choice.first) total += s.electives[e].mark;
            else if (a.assigned[e]) total += a.assigned[e]->mark * 10;
            else complete = false;
        }
        if (!complete) continue;
        a.rawTotal = raw;
        a.total = total;
        byTrack[a.choice.track()].push_back(total);
    }
    // Sorted from high to low, which the search below needs with the same comparison.
    for (auto& totals : byTrack) std::sort(totals.begin(), totals.end(), std::greater<>());
    for (AssignedStudent& a : out.students) {
        if (!a.total) continue;
        const std::vector<Tenths>& totals = byTrack[a.choice.track()];
        // The position found is the number of totals strictly above. With 600, 590, 590, 580 both
        // 590s land at 1 and rank 2, and 580 lands at 3 and ranks 4.
        a.rank = 1 + int(std::lower_bound(totals.begin(), totals.end(), *a.total, std::greater<>()) - totals.begin());
    }

    QStringList added{QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("外语")};
    // Put in front of the notes gathered so far; the scheme's own note is prepended after it and
    // so ends up first.
    out.notes.prepend(kind == ChoiceKind::FirstAndTwo
                          ? QStringLiteral("赋分总分 = %1 + 首选科目原始分 + 两门再选科目赋分；名次在物理类、历史类内分别排列，"
                                           "同分同名次（1, 2, 2, 4）。")
                                .arg(added.join(QStringLiteral(" + ")))
                          : QStringLiteral("赋分总分 = %1 + 三门选考科目赋分；名次同分同名次（1, 2, 2, 4）。")
                                .arg(added.join(QStringLiteral(" + "))));
    out.notes.prepend(QStringLiteral("赋分方案 %1（%2）：%3；等级按全年级实际参考人数划分，同分同等级，赋分四舍五入取整。")
                          .arg(scheme->name, choiceKindText(kind), joinedLevels(*scheme)));
    if (derived)
        out.notes << QStringLiteral("%1 名学生的成绩册未记选科，选科组合按其有成绩或缺考等记录的科目推定。").arg(derived);
    if (unknown) out.notes << QStringLiteral("%1 名学生没有选科，也没有选考科目的成绩，不参加赋分和排名。").arg(unknown);
    // One book that counts 作弊 as absent is enough for the wording that refers to the books'
    // individual settings.
    const bool voidedAbsent = std::any_of(group.settings.begin(), group.settings.end(),
                                          [](const ExamSettings& s) { return !s.voidedCountsAsSat; });
    out.notes << (voidedAbsent ? QStringLiteral("作弊按各成绩册的考试设置计：计为缺考的不参加赋分。")
                               : QStringLiteral("作弊按考试设置计 0 分参加赋分；缺考、免考、缓考不参加赋分，也没有赋分总分。"));
    *outcome = out;
    return true;
}

// Builds the tables for students, level bounds and choice counts. The outcome must come from this
// same group, because the two are read side by side by index.
QList<AnalysisTable> assignTables(const ChoiceGroup& group, const AssignOutcome& outcome) {
    AnalysisTable students;
    students.title = QStringLiteral("等级赋分");
    students.header = QStringList{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级"),
                                  QStringLiteral("选科组合"), QStringLiteral("首选科目")};
    for (const QString& s : outcome.subjects)
        students.header << s + QStringLiteral("原始分") << s + QStringLiteral("等级") << s + QStringLiteral("赋分");
    students.header << QStringLiteral("赋分总分") << QStringLiteral("类内名次");
    // Taken before the last two columns are added, so it covers those up to 类内名次. With two
    // subjects that is 5 + 6 + 2 = 13 of 15.
    students.csvColumns = int(students.header.size());
    students.header << QStringLiteral("原始总分") << QStringLiteral("类别");
    for (int i = 0; i < group.students.size(); ++i) {
        const ChoiceStudent& s = group.students[i];
        const AssignedStudent& a = outcome.students[i];
        QStringList row{s.number, s.name, s.cls, a.choice.text(), a.choice.first};
        for (const QString& subject : outcome.subjects) {
            const int e = int(electiveSubjects().indexOf(subject));
            if (!a.choice.assigned.contains(subject)) {
                // Three blanks keep the later columns in line for a student who did not choose the
                // subject.
                row << QString() << QString() << QString();
                continue;
            }
            const SubjectCell& cell = s.electives[e];
            // A status prints its word in place of the mark; 作弊 that counted as sat is a mark by
            // now and prints 0.
            row << (cell.kind == SubjectCell::Kind::Mark     ? tenthsText(cell.mark)
                    : cell.kind == SubjectCell::Kind::Status ? statusWord(cell.status)
                                                             : QString());
            if (a.assigned[e])
                row << outcome.scheme.levels[a.assigned[e]->level].name << QString::number(a.assigned[e]->mark);
            else
                row << QString() << QString();
        }
        row << (a.total ? tenthsText(*a.total) : QString()) << (a.rank ? QString::number(a.rank) : QString());
        row << (a.rawTotal ? tenthsText(*a.rawTotal) : QString()) << (a.choice.isEmpty() ? QString() : a.choice.track());
        students.rows << row;
    }
    students.notes = outcome.notes;

    AnalysisTable bounds;
    bounds.title = QStringLiteral("等级分界");
    bounds.header = QStringList{QStringLiteral("科目"),       QStringLiteral("等级"),       QStringLiteral("人数比例"),
                                QStringLiteral("人数"),       QStringLiteral("原始分下限"), QStringLiteral("原始分上限"),
                                QStringLiteral("赋分区间")};
    for (int k = 0; k < outcome.subjects.size(); ++k) {
        // Lists every level of the scheme, including those nobody reached, whose raw bounds print
        // as a dash.
        for (int l = 0; l < outcome.scheme.levels.size(); ++l) {
            const SchemeLevel& level = outcome.scheme.levels[l];
            const auto& range = outcome.ranges[k][l];
            bounds.rows << QStringList{outcome.subjects[k],
                                       level.name,
                                       shareText(level.shareBp),
                                       QString::number(outcome.counts[k][l]),
                                       range ? tenthsText(range->low) : QStringLiteral("-"),
                                       range ? tenthsText(range->high) : QStringLiteral("-"),
                                       level.high == level.low ? QString::number(level.high)
                                                               : QStringLiteral("%1-%2").arg(level.low).arg(level.high)};
        }
    }

    AnalysisTable counts;
    counts.title = QStringLiteral("选科人数");
    const QList<Choice> all = allChoices(outcome.scheme.kind);
    // QHash keeps no order, so the classes are listed separately and their rows follow the order
    // of the books.
    QStringList classes;  // as they first appear
    QHash<QString, QHash<QString, int>> tally;
    for (int i = 0; i < group.students.size(); ++i) {
        const QString& cls = group.students[i].cls;
        auto it = tally.find(cls);
        if (it == tally.end()) {
            classes << cls;
            it = tally.insert(cls, {});
        }
        ++(*it)[outcome.students[i].choice.text()];
    }
    QStringList shown;
    for (const Choice& c : all) {
        // FirstAndTwo lists all its combinations, with zeros where nobody took one; the other kind
        // lists only those somebody took, which keeps the table narrow.
        const bool any = std::any_of(classes.begin(), classes.end(), [&](const QString& k) { return tally[k].value(c.text()); });
        if (outcome.scheme.kind == ChoiceKind::FirstAndTwo || any) shown << c.text();
    }
    counts.header = QStringList{QStringLiteral("班级")} + shown + QStringList{QStringLiteral("未定"), QStringLiteral("合计")};
    QHash<QString, int> sums;
    // Students without a choice are read from the empty key and shown as 未定, and 合计 includes them.
    auto countRow = [&](const QString& label, const QHash<QString, int>& t) {
        QStringList row{label};
        int total = 0;
        for (const QString& c : shown) {
            row << QString::number(t.value(c));
            total += t.value(c);
        }
        row << QString::number(t.value(QString())) << QString::number(total + t.value(QString()));
        counts.rows << row;
    };
    for (const QString& cls : classes) {
        countRow(cls, tally[cls]);
        for (auto it = tally[cls].constBegin(); it != tally[cls].constEnd(); ++it) sums[it.key()] += *it;
    }
    countRow(QStringLiteral("全年级"), sums);
    // The order matters to callers: runAssign writes the first table as the CSV.
    return {students, bounds, counts};
}

// Tells three cases apart: NotNew when the first book names no scheme or cannot be read, Refused
// with a reason in error when the group cannot be loaded or assigned, and Assigned with the result
// filled in.
NewExamRead readNewExam(const QStringList& books, NewExam* exam, QString* error) {
    *exam = NewExam{};
    if (books.isEmpty()) return NewExamRead::NotNew;
    QList<FieldDef> fields;
    ExamBook first;
    QString why;
    std::unique_ptr<Db> db = openBookToRead(books.first(), &fields, &why);
    // The reason in why is not passed on, as NotNew is no error to the caller.
    if (!db || !ExamBook::load(*db, &first, &why) || first.settings.assignScheme.isEmpty()) return NewExamRead::NotNew;
    // Closes the first book before loadChoiceGroup opens it again with the others.
    db.reset();
    // The empty request leaves the scheme to the first book's settings, with no cut lines and no
    // marks from a file.
    if (!loadChoiceGroup(books, &exam->group, error) || !assignGroup(exam->group, {}, &exam->outcome, error))
        return NewExamRead::Refused;
    // Record ids repeat from book to book, so the key is the book's index together with the id.
    for (int i = 0; i < exam->group.students.size(); ++i)
        exam->at.insert({exam->group.students[i].book, exam->group.students[i].id}, i);
    return NewExamRead::Assigned;
}

// Adds an assigned column for each subject, and the tracks with their totals, to a year group
// loaded elsewhere. It reports nothing: a group without a scheme, a failed assignment or a
// mismatch between the two readings returns before the first change to yg.
void addAssignedMarks(YearGroup* yg) {
    if (yg->books.isEmpty() || yg->books.first().settings.assignScheme.isEmpty()) return;
    QStringList paths;
    for (const GroupBook& b : yg->books) paths << b.path;
    ChoiceGroup group;
    AssignOutcome outcome;
    QString error;
    if (!loadChoiceGroup(paths, &group, &error) || !assignGroup(group, {}, &outcome, &error)) return;
    // Both read the books in the order of their records; a book changed between
    // the two reads leaves the group as it was.
    const int n = int(yg->students.size());
    if (group.students.size() != n) return;
    for (int i = 0; i < n; ++i) {
        const ChoiceStudent& c = group.students[i];
        const Student& s = yg->students[i];
        // Students are paired by position alone from here on, so book, number and name must agree
        // for each of them.
        if (c.book != s.book || c.number != s.number || c.name != s.name) return;
    }
    // NaN stands for no mark or no total, since 0 is a possible mark.
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    // Columns below this index were there before; the search for raw columns stops at it so that
    // it does not take an added 赋分 column for a raw one.
    const int firstAdded = int(yg->subjects.size());
    QHash<QString, int> assignedColumn;  // elective -> its 赋分 subject
    for (const QString& subject : outcome.subjects) {
        const QString name = subject + QStringLiteral("赋分");
        // Such a subject does not enter assignedColumn either, so it is missing from the counted
        // columns below.
        if (yg->subjects.contains(name)) continue;  // a book's own column of that name stays as it is
        const int e = int(electiveSubjects().indexOf(subject));
        std::vector<double> column(size_t(n), kNone);
        for (int i = 0; i < n; ++i)
            if (const auto& m = outcome.students[i].assigned[e]) column[size_t(i)] = m->mark;
        assignedColumn.insert(subject, int(yg->subjects.size()));
        yg->subjects << name;
        yg->scores << std::move(column);
    }
    QHash<QString, int> rawColumn;  // an elective or a core subject -> its raw subject
    for (int k = 0; k < firstAdded; ++k) {
        const QString elective = electiveOf(yg->subjects[k]);
        // The first column that stands for an elective is entered under the elective's name. Each
        // column is also entered under its own name, which is how core subjects are found, and a
        // column named exactly like the elective takes over the entry.
        if (!elective.isEmpty() && !rawColumn.contains(elective)) rawColumn.insert(elective, k);
        rawColumn.insert(yg->subjects[k], k);
    }
    YearGroup::Tracks tracks;
    tracks.names = outcome.scheme.kind == ChoiceKind::FirstAndTwo
                       ? QStringList{QStringLiteral("物理类"), QStringLiteral("历史类")}
                       : QStringList{Choice{}.track()};
    tracks.of.reserve(size_t(n));
    tracks.totals.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const AssignedStudent& a = outcome.students[i];
        // -1 marks a student without a choice, who belongs to no track.
        tracks.of.push_back(a.choice.isEmpty() ? -1 : int(tracks.names.indexOf(a.choice.track())));
        tracks.totals.push_back(a.total ? *a.total / 10.0 : kNone);
        // Holds the indexes of the columns that make up the student's total; it stays empty when
        // there is none, but is still appended so that the lists remain parallel.
        QList<int> counted;
        if (a.total) {
            for (const QString& core : group.coreColumns[group.students[i].book])
                if (!core.isEmpty() && rawColumn.contains(core)) counted << rawColumn.value(core);
            for (const QString& subject : a.choice.subjects()) {
                // The first subject counts raw and the others assigned, as in assignGroup's total.
                const auto& from = subject == a.choice.first ? rawColumn : assignedColumn;
                if (from.contains(subject)) counted << from.value(subject);
            }
        }
        tracks.counted << counted;
    }
    yg->tracks = std::move(tracks);
}

// Leaves the output alone for an exam without a scheme. A refusal still adds a table, with a title
// and a note but no rows, so that the reader learns why the assignment is absent.
void appendAssignTables(const QStringList& books, AnalysisOutput* output) {
    QString error;
    NewExam exam;
    const NewExamRead read = readNewExam(books, &exam, &error);
    if (read == NewExamRead::NotNew) return;
    if (read == NewExamRead::Assigned) {
        output->tables << assignTables(exam.group, exam.outcome);
        return;
    }
    AnalysisTable refused;
    refused.title = QStringLiteral("等级赋分");
    refused.notes << QStringLiteral("本次考试是新高考选科考试，但没有赋分：%1").arg(error);
    output->tables << refused;
}

}  // namespace velmora
