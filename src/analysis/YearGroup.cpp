#include "analysis/YearGroup.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>

#include "exam/ExamRules.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

const QString kTable = QStringLiteral("地址薄");

bool loadBook(const QString& path, int index, YearGroup* group, QList<QHash<QString, std::optional<double>>>* marks,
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
    QStringList columns{QStringLiteral("Au_ID")};
    QList<int> identity;  // 学号, 班级, 姓名 as positions in the select, -1 when absent
    for (const QString& name : {QStringLiteral("学号"), QStringLiteral("班级"), QStringLiteral("姓名")}) {
        const bool has = std::any_of(fields.begin(), fields.end(), [&](const FieldDef& f) { return f.name == name; });
        identity << (has ? int(columns.size()) : -1);
        if (has) columns << name;
    }
    const int firstMark = int(columns.size());
    for (const FieldDef& f : fields) {
        if (isMarkColumn(f)) book.subjects << f.name;
    }
    columns << book.subjects;
    QStringList quoted;
    for (const QString& c : columns) quoted << quoteIdentifier(c);
    Stmt select(*db, QStringLiteral("SELECT %1 FROM %2 ORDER BY Au_ID")
                         .arg(quoted.join(QStringLiteral(", ")), quoteIdentifier(kTable)));
    if (!select.ok()) return fail(select.error());
    const QString fileClass = QFileInfo(path).completeBaseName();
    while (select.next()) {
        Student s;
        s.book = index;
        const qint64 id = select.integer(0);
        auto text = [&](int at) { return at < 0 ? QString() : select.text(at).trimmed(); };
        s.number = text(identity[0]);
        s.cls = text(identity[1]);
        if (s.cls.isEmpty()) s.cls = fileClass;
        s.name = text(identity[2]);
        QHash<QString, std::optional<double>> row;
        for (int i = 0; i < book.subjects.size(); ++i) {
            // The book's own status rule decides, as in every other window.
            std::optional<double> m = countedMark(exam, id, book.subjects[i], select.value(firstMark + i));
            if (m && *m < 0) m.reset();
            row.insert(book.subjects[i], m);
        }
        if (!group->classes.contains(s.cls)) group->classes << s.cls;
        group->students << s;
        marks->append(row);
    }
    if (select.failed()) return fail(select.error());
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

std::optional<double> YearGroup::total(const Student& s) const {
    double sum = 0;
    for (const auto& m : s.marks) {
        if (!m) return std::nullopt;
        sum += *m;
    }
    return sum;
}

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
    QList<QHash<QString, std::optional<double>>> marks;
    for (const QString& path : paths) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && seen.contains(canonical)) {
            *error = path + QStringLiteral(": 同一成绩册给了两次");
            return false;
        }
        seen << canonical;
        if (!loadBook(path, int(group->books.size()), group, &marks, error)) return false;
    }
    if (group->students.isEmpty()) {
        *error = QStringLiteral("成绩册中没有学生，无法分析：") + paths.join(QStringLiteral("、"));
        return false;
    }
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
    for (int i = 0; i < group->students.size(); ++i) {
        for (const QString& subject : group->subjects) group->students[i].marks << marks[i].value(subject);
    }
    return true;
}

void keepSubjects(YearGroup* group, const QStringList& subjects) {
    QList<int> from;
    for (const QString& s : subjects) from << int(group->subjects.indexOf(s));
    for (const QString& s : group->subjects) {
        if (!subjects.contains(s)) group->leftOut << s;
    }
    group->subjects = subjects;
    for (Student& s : group->students) {
        QList<std::optional<double>> kept;
        for (int f : from) kept << (f < 0 ? std::nullopt : s.marks[f]);
        s.marks = kept;
    }
}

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
