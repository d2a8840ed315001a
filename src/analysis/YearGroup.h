#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cmath>
#include <optional>
#include <vector>

#include "exam/ExamBook.h"

namespace velmora {

// One student of a year group, read from one of its books. The marks are kept by
// subject in the group (YearGroup::scores), not by student.
struct Student {
    int book = 0;
    int group = 0;  // the class, as its index in YearGroup::classes
    QString number;
    QString cls;  // the 班级 text, or the book's file name when the book leaves it empty
    QString name;
};

struct GroupBook {
    QString path;
    ExamSettings settings;
    bool hasSettings = false;  // the book has 考试设置 of its own
    QStringList subjects;  // every mark column of the book
};

// The books of one exam taken together: one per class, or one book of many classes.
struct YearGroup {
    QList<GroupBook> books;
    QStringList subjects;  // the mark columns every book has, in the first book's order
    QStringList classes;   // in order of first appearance
    QList<Student> students;
    // Per subject, the mark of every student in group order (NaN when not sat): the
    // figures walk these compact arrays.
    QList<std::vector<double>> scores;
    // Per class, its students in group order.
    QList<QList<int>> members;
    QStringList leftOut;   // "外语（仅见于 三一.vmb）": subjects not in every book

    // What a 新高考 exam (等级赋分) adds, set after loading by the room that assigns
    // it; none for any other exam, whose every figure stays as it always was.
    struct Tracks {
        QStringList names;             // 物理类, 历史类 (全体 under 3+3)
        std::vector<int> of;           // per student: index into names, -1 without a 选科组合
        std::vector<double> totals;    // per student: 赋分总分, NaN without one
        QList<QList<int>> counted;     // per student: the subjects 赋分总分 adds (语数外, 首选, the assigned)
    };
    std::optional<Tracks> tracks;

    std::optional<double> mark(int student, int subject) const {
        const double m = scores[subject][size_t(student)];
        return std::isnan(m) ? std::nullopt : std::optional<double>(m);
    }
    double fullMarks(const Student& s, int subject) const;
    Thresholds lines(const Student& s, int subject) const;  // in marks
    // The sum of the marks when the student sat every subject; in a 新高考 exam,
    // the student's 赋分总分.
    std::optional<double> total(int student) const;
    // Ranks as ranksOf gives them, within each track of a 新高考 exam (0 for a
    // student outside every track).
    QList<int> ranks(const QList<std::optional<double>>& values, bool higherIsBetter = true) const;
    // The track a student's figures are grouped by: 0 for every student of any
    // other exam, -1 for a 新高考 student without a 选科组合.
    int trackOf(int student) const { return tracks ? tracks->of[size_t(student)] : 0; }
    int trackCount() const { return tracks ? int(tracks->names.size()) : 1; }
    // The sum of the lines of the subjects for this student's book.
    double totalLine(const Student& s, double Thresholds::*line) const;
};

// Reads each book read-only: identity columns, mark columns and the exam settings
// (a book without them: full marks 100, lines at 85/60/40 %). A mark counts when
// it is a number of at least 0, or a 作弊 the book's rule counts as sat with 0; an
// empty cell, -1 and every other status do not. An exact half mark counts as it is. False with a sentence naming the file when a
// book cannot be read, a book is given twice, the books hold no student or share no subject.
bool loadYearGroup(const QStringList& paths, YearGroup* group, QString* error);

// Keeps only the named subjects (in the given order), for comparing two exams.
void keepSubjects(YearGroup* group, const QStringList& subjects);

// 1 + the number of strictly better values; 0 for a missing value.
QList<int> ranksOf(const QList<std::optional<double>>& values, bool higherIsBetter = true);

}  // namespace velmora
