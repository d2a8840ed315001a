/*
 * Reads the books of one exam into a single year group and works out totals, lines and ranks from
 * it. Students are appended book by book while their marks wait in columns per book, because the
 * shared subjects are known only once every book is read; the columns are then joined into one per
 * shared subject. A student's position in the list is the index into every mark column, the class
 * members and the track data, so the order must not change after loading.
 */
#include "analysis/YearGroup.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <limits>

#include "exam/ExamRules.h"
#include "gradebook/BookLayout.h"
#include "gradebook/BookTable.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// NaN is not equal even to itself, so a missing mark has to be tested with std::isnan and never
// with ==.
constexpr double kNotSat = std::numeric_limits<double>::quiet_NaN();

// One book's marks by its own subjects, each a column of its students in order.
using BookScores = QList<std::vector<double>>;

// index is the place this book will take in group->books, where it is appended only after the
// whole scan succeeds. A scan that fails midway can leave students of this book in the group, so
// the group is usable only when loading returns true.
bool loadBook(const QString& path, int index, YearGroup* group, BookScores* scores, QHash<QString, int>* classIndex,
              QString* error) {
    auto fail = [&](const QString& why) {
        *error = path + QStringLiteral(": ") + why;
        return false;
    };
    QList<FieldDef> fields;
    std::unique_ptr<Db> db = openBookToRead(path, &fields, error);
    if (!db) return false;
    QString why;
    GroupBook book{path, {}, false, {}};
    ExamBook exam;
    if (!ExamBook::load(*db, &exam, &why)) return fail(why);
    book.settings = exam.settings;
    book.hasSettings = exam.hasSettings;
    const BookLayout layout = BookLayout::of(fields);
    const auto rowKey = RecordSet::rowKeyOf(*db, fields, &why);
    if (!rowKey) return fail(why);
    QList<int> read, marks;
    // An identity column the book does not have is negative in the layout; it is not read, and its
    // text stays empty below.
    for (int identity : {layout.number, layout.className, layout.name})
        if (identity >= 0) read << identity;
    for (int f = 0; f < fields.size(); ++f) {
        if (!isComparedColumn(fields, f)) continue;
        book.subjects << fields[f].name;
        marks << f;
    }
    read << marks;
    *scores = BookScores(marks.size());
    // Without statuses or exact halves a cell's number is its mark: no per-cell lookups.
    const bool plain = exam.statuses.isEmpty() && exam.tenths.isEmpty();
    const QString fileClass = QFileInfo(path).completeBaseName();
    const BookTable table(*db, layout, *rowKey);
    const bool scanned = table.scan(
        read,
        [&](const BookTable::Row& r) {
            Student s;
            s.book = index;
            auto text = [&](int field) { return field < 0 ? QString() : r.text(field).trimmed(); };
            s.number = text(layout.number);
            QString cls = text(layout.className);
            if (cls.isEmpty()) cls = fileClass;
            s.name = text(layout.name);
            // The class index is shared by all books, so a class spread over two books becomes one
            // class with the students of both.
            auto at = classIndex->constFind(cls);
            if (at == classIndex->constEnd()) {
                at = classIndex->insert(cls, int(group->classes.size()));
                group->classes << cls;
                group->members << QList<int>();
            }
            s.group = *at;
            s.cls = group->classes[s.group];  // one shared text per class
            // The size before the append below is the index this student is about to get.
            group->members[s.group] << int(group->students.size());
            for (int i = 0; i < marks.size(); ++i) {
                const int field = marks[i];
                // m stays empty for an empty cell of a plain book. In a book with statuses or
                // exact halves even an empty cell is looked up, because countedMark also goes by
                // the row key and subject. Every row pushes exactly one entry per column, NaN for
                // a missing or negative mark, which keeps the columns aligned with the students.
                std::optional<double> m;
                if (plain && r.isNumber(field))
                    m = r.number(field);
                else if (!plain || !r.isNull(field))
                    // The book's own status rule decides, as in every other window.
                    m = countedMark(exam, r.key(), book.subjects[i], r.value(field));
                (*scores)[i].push_back(m && *m >= 0 ? *m : kNotSat);
            }
            group->students << s;
            return true;
        },
        &why);
    if (!scanned) return fail(why);
    group->books << book;
    return true;
}

}  // namespace

double YearGroup::fullMarks(const Student& s, int subject) const {
    return books[s.book].settings.fullMarksOf(subjects[subject]);
}

Thresholds YearGroup::lines(const Student& s, int subject) const {
    return books[s.book].settings.marksFor(subjects[subject]);
}

std::optional<double> YearGroup::total(int student) const {
    if (tracks) {
        const double t = tracks->totals[size_t(student)];
        return std::isnan(t) ? std::nullopt : std::optional<double>(t);
    }
    double sum = 0;
    for (const std::vector<double>& column : scores) {
        const double m = column[size_t(student)];
        // One missing mark leaves the student without a total: 90, none and 80 give no total, not
        // 170.
        if (std::isnan(m)) return std::nullopt;
        sum += m;
    }
    return sum;
}

// Each track is ranked on its own and the ranks are put back at the students' positions: totals
// 600, 550 and 580 in tracks 0, 1 and 0 give ranks 1, 1 and 2. Track -1 matches no pass of the
// loop, so that student keeps 0. With tracks, values must hold one entry per student, in group
// order.
QList<int> YearGroup::ranks(const QList<std::optional<double>>& values, bool higherIsBetter) const {
    if (!tracks) return ranksOf(values, higherIsBetter);
    QList<int> out(values.size(), 0);
    for (int t = 0; t < tracks->names.size(); ++t) {
        QList<std::optional<double>> within;
        QList<int> who;
        for (int i = 0; i < values.size(); ++i) {
            if (tracks->of[size_t(i)] != t) continue;
            within << values[i];
            who << i;
        }
        const QList<int> r = ranksOf(within, higherIsBetter);
        for (int k = 0; k < who.size(); ++k) out[who[k]] = r[k];
    }
    return out;
}

// line names the Thresholds member to add up, so one function serves each kind of line: lines of
// 60, 60 and 72 give 192. Students from different books can get different sums, as each book has
// its own settings.
double YearGroup::totalLine(const Student& s, double Thresholds::*line) const {
    double sum = 0;
    for (int i = 0; i < subjects.size(); ++i) sum += lines(s, i).*line;
    return sum;
}

bool loadYearGroup(const QStringList& paths, YearGroup* group, QString* error) {
    *group = YearGroup{};
    if (paths.isEmpty()) {
        *error = QStringLiteral("没有给出成绩册");
        return false;
    }
    QStringList seen;
    QList<BookScores> bookScores;
    QHash<QString, int> classIndex;
    for (const QString& path : paths) {
        // The canonical path resolves links and relative parts, so one file given under two
        // spellings is still caught. It is empty for a file that does not exist, and two such
        // paths must not count as duplicates.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && seen.contains(canonical)) {
            *error = path + QStringLiteral(": 同一成绩册给了两次");
            return false;
        }
        seen << canonical;
        // Added before loading so that loadBook can fill it in place; bookScores[b] belongs to
        // group->books[b].
        bookScores << BookScores();
        if (!loadBook(path, int(group->books.size()), group, &bookScores.last(), &classIndex, error)) return false;
    }
    if (group->students.isEmpty()) {
        *error = QStringLiteral("成绩册中没有学生，无法分析：") + paths.join(QStringLiteral("、"));
        return false;
    }
    // Testing the first book's subjects is enough, since a shared subject must be among them.
    for (const QString& subject : group->books.first().subjects) {
        if (std::all_of(group->books.begin(), group->books.end(),
                        [&](const GroupBook& b) { return b.subjects.contains(subject); }))
            group->subjects << subject;
    }
    for (const GroupBook& b : group->books) {
        for (const QString& subject : b.subjects) {
            if (group->subjects.contains(subject)) continue;
            group->leftOut << QStringLiteral("%1（%2）").arg(subject, QFileInfo(b.path).fileName());
        }
    }
    if (group->subjects.isEmpty()) {
        *error = QStringLiteral("这些成绩册没有共同的科目，无法一起分析：") + group->leftOut.join(QStringLiteral("、"));
        return false;
    }
    // The books' columns of each shared subject, one after another in book order.
    for (const QString& subject : group->subjects) {
        std::vector<double> column;
        column.reserve(size_t(group->students.size()));
        for (int b = 0; b < group->books.size(); ++b) {
            // indexOf cannot give -1 here, because only subjects found in every book are in
            // group->subjects. With books of 40 and 38 students the joined column has 78 marks,
            // and the second book's first student is at 40.
            std::vector<double>& part = bookScores[b][group->books[b].subjects.indexOf(subject)];
            column.insert(column.end(), part.begin(), part.end());
        }
        group->scores << std::move(column);
    }
    return true;
}

// from holds the old index of each wanted subject, or -1 for one the group lacks, which gets a
// column of NaN so that subjects and scores keep the same length.
void keepSubjects(YearGroup* group, const QStringList& subjects) {
    QList<int> from;
    for (const QString& s : subjects) from << int(group->subjects.indexOf(s));
    for (const QString& s : group->subjects) {
        if (!subjects.contains(s)) group->leftOut << s;
    }
    group->subjects = subjects;
    if (group->tracks) {
        // Maps old subject indices to new ones, since the counted lists refer to subjects by
        // index. Keeping old subjects 1 and 2 turns a counted list of 0, 1, 2 into 0, 1. The
        // stored totals are not recomputed.
        QHash<int, int> to;
        for (int k = 0; k < from.size(); ++k)
            if (from[k] >= 0) to.insert(from[k], k);
        for (QList<int>& counted : group->tracks->counted) {
            QList<int> kept;
            for (int old : counted)
                if (to.contains(old)) kept << to.value(old);
            counted = kept;
        }
    }
    // Built aside because the wanted order can differ from the old one, and writing in place could
    // overwrite a column still to be copied.
    QList<std::vector<double>> kept;
    for (int f : from)
        kept << (f < 0 ? std::vector<double>(size_t(group->students.size()), kNotSat) : group->scores[f]);
    group->scores = std::move(kept);
}

// Sorts the present values best first, negated when higher is better, and finds the first entry
// equal to each value; its position is the number of strictly better ones. Equal values share a
// rank and the next rank is skipped: 95, 90, 90, 80 give 1, 2, 2, 4. A missing value must come as
// an empty optional, as a NaN would break the ordering that the sort and the search rely on.
QList<int> ranksOf(const QList<std::optional<double>>& values, bool higherIsBetter) {
    QList<double> sorted;
    for (const auto& v : values) {
        if (v) sorted << (higherIsBetter ? -*v : *v);
    }
    std::sort(sorted.begin(), sorted.end());
    QList<int> ranks;
    ranks.reserve(values.size());
    for (const auto& v : values) {
        if (!v) {
            ranks << 0;
            continue;
        }
        const double key = higherIsBetter ? -*v : *v;
        ranks << 1 + int(std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
    }
    return ranks;
}

}  // namespace velmora
