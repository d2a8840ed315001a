#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "outputs/Charts.h"

namespace velmora {

// One exam in a student's history: the total (when every subject was sat) and
// the 标准分总分 within that exam's year group.
struct HistoryPoint {
    QString exam;
    std::optional<double> total, t;
};

struct StudentKey {
    QString number, cls, name;
};

// The student's points in each exam, oldest first: exams holds each exam's books
// (a year group, or one class book); the student is found by 学号, or by 班级 and
// 姓名, or by a 姓名 that only one student of the exam has. An exam without the
// student gives a point without figures. False with a sentence naming the file
// when a book cannot be read.
bool studentHistory(const StudentKey& student, const QList<QStringList>& exams, QList<HistoryPoint>* points,
                    QString* error);

// The line chart of those points: 总分 and 标准分总分 across the exams.
ChartPlan historyChart(const QString& studentName, const QList<HistoryPoint>& points);

}  // namespace velmora
