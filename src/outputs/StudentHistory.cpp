/*
 * Follows one student through a series of exams and turns the result into a line chart plan. Each
 * exam is loaded as its own year group and the student is looked up afresh in it, since a position
 * in one group means nothing in another. An exam yields one point whether or not the student is
 * found, so points and exams stay in step.
 */
#include "outputs/StudentHistory.h"

#include <QFileInfo>
#include <QSet>
#include <QtNumeric>

#include "analysis/Analyses.h"
#include "analysis/YearGroup.h"

namespace velmora {

namespace {

// Returns the student's index or -1, trying the number, then name with class, then the name alone.
// The inner search gives -1 for no match and -2 for several; either one moves on to the next,
// looser key.
int findStudent(const YearGroup& group, const StudentKey& key) {
    auto unique = [&](auto matches) {
        int found = -1;
        for (int i = 0; i < group.students.size(); ++i) {
            if (!matches(group.students[i])) continue;
            if (found >= 0) return -2;
            found = i;
        }
        return found;
    };
    if (!key.number.isEmpty()) {
        const int i = unique([&](const Student& s) { return s.number == key.number; });
        if (i >= 0) return i;
    }
    const int i = unique([&](const Student& s) { return s.name == key.name && s.cls == key.cls; });
    if (i >= 0) return i;
    // Folds -2 into -1, so an ambiguous name counts as not found.
    return std::max(-1, unique([&](const Student& s) { return s.name == key.name; }));
}

QString examName(const YearGroup& group) {
    const ExamSettings& s = group.books.first().settings;
    if (!s.name.isEmpty()) return s.date.isEmpty() ? s.name : s.name + QLatin1Char(' ') + s.date;
    return QFileInfo(group.books.first().path).completeBaseName();
}

}  // namespace

bool studentHistory(const StudentKey& student, const QList<QStringList>& exams, QList<HistoryPoint>* points,
                    QString* error) {
    points->clear();
    for (const QStringList& books : exams) {
        YearGroup group;
        // Points of the exams already read stay in the list when a later one fails.
        if (!loadYearGroup(books, &group, error)) return false;
        HistoryPoint point;
        point.exam = examName(group);
        const int i = findStudent(group, student);
        if (i >= 0) {
            point.total = group.total(i);
            // Scores are computed over the whole group, and their rows share the index of its
            // students.
            point.t = standardScores(group).rows[i].total;
        }
        *points << point;
    }
    return true;
}

ChartPlan historyChart(const QString& studentName, const QList<HistoryPoint>& points) {
    ChartPlan plan;
    plan.kind = ChartPlan::Kind::Lines;
    plan.title = studentName + QStringLiteral(" 历次考试总分与标准分总分");
    plan.xTitle = QStringLiteral("考试");
    plan.yTitle = QStringLiteral("分");
    ChartSeries total{QStringLiteral("总分"), {}}, t{QStringLiteral("标准分总分"), {}};
    QStringList names;
    for (const HistoryPoint& p : points) names << p.exam;
    // Two exams of one name would fall on one place of the axis.
    const bool clash = QSet<QString>(names.cbegin(), names.cend()).size() < names.size();
    for (int i = 0; i < points.size(); ++i) {
        const HistoryPoint& p = points[i];
        plan.categories << (clash ? QStringLiteral("第%1次 ").arg(i + 1) + p.exam : p.exam);
        // An exam the student missed leaves a gap, not a 0.
        total.values << p.total.value_or(qQNaN());
        t.values << p.t.value_or(qQNaN());
    }
    plan.series << total << t;
    return plan;
}

}  // namespace velmora
