#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "exam/ExamBook.h"
#include "exam/ExamRules.h"

namespace velmora {

class BookTable;
class RecordSet;

// One subject's figures for one class (or for the whole book).
struct SubjectFigures {
    QString subject;
    QString group;        // the class, or 全体
    double fullMarks = 100;
    int onRoll = 0;       // 应考: everyone with a mark or a status but 免考
    int sat = 0;          // 实考
    int absent = 0;       // 缺考: 缺考, 缓考 and the stored -1 (and 作弊 when it does not count as sat)
    int exempt = 0;       // 免考, outside every figure
    int voided = 0;       // 作弊
    int blank = 0;        // nothing entered: outside every figure, as in the classic analyses
    double sum = 0;
    double highest = 0;
    double lowest = 0;
    int excellent = 0, good = 0, pass = 0, low = 0;  // over 实考

    double average() const { return sat ? sum / sat : 0; }
    double scoreRate() const { return sat ? average() / fullMarks : 0; }
};

// Every mark column, class by class in order of first appearance, then 全体 when
// the book holds more than one class.
QList<SubjectFigures> overviewFigures(const RecordSet& records, const ExamBook& book);

// Grade letters of one mark column, by Au_ID, for the students with a mark.
// By share: A at or above the first share of full marks, and so on, E below the
// last. By rank: a student is placed by how many have a strictly higher mark, so
// equal marks always get the same, better letter.
QHash<qint64, QChar> gradeLetters(const BookTable& table, const ExamBook& book, int field);
QHash<qint64, QChar> gradeLetters(const RecordSet& records, const ExamBook& book, int field);

}  // namespace velmora
