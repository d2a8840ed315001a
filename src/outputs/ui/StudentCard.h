#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include "outputs/StudentHistory.h"

class QVBoxLayout;

namespace velmora {

class RecordSet;
class UserDialogs;

// 学生成绩卡: one student's marks in the open book (with the class averages and
// letters, the rank unless the exam hides ranks), and, when earlier exams are
// linked, a line chart of the student's totals and standard-score totals.
class StudentCard : public QDialog {
    Q_OBJECT
public:
    // thisExam: the books of the open book's exam (the year group of the progress
    // analysis, or the book alone); earlier: the linked earlier exams, oldest first.
    StudentCard(const RecordSet& records, int row, const QStringList& thisExam, const QList<QStringList>& earlier,
                UserDialogs& dialogs, QWidget* parent = nullptr);

    // Links one more earlier exam (its books) and redraws the chart.
    void linkEarlier(const QStringList& books);
    const QList<HistoryPoint>& history() const { return history_; }

signals:
    void earlierLinked(const QStringList& books);

private:
    void chooseEarlier();
    void showHistory();

    UserDialogs& dialogs_;
    StudentKey key_;
    QStringList thisExam_;
    QList<QStringList> earlier_;
    QList<HistoryPoint> history_;
    QVBoxLayout* chartArea_;
};

}  // namespace velmora
