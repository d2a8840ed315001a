#pragma once

#include <QString>

namespace velmora {

class RecordSet;
struct ExamBook;

// 成绩概况: per subject and class, 应考/实考/缺考, 平均分, 得分率 and the four rates,
// then the grade letters of every student, then the rules the figures follow.
// CR LF line ends, columns aligned for a font whose Chinese characters are twice
// as wide as its Latin ones.
QString overviewReportText(const RecordSet& records, const ExamBook& book);

// The report of the book at path, read without writing to it.
bool overviewReportForBook(const QString& path, QString* text, QString* error);

// What a 新高考 exam adds to each book's 成绩概况, the books taken as its year group:
// per class, each assigned subject's raw and assigned figures over the students
// who chose it, 赋分总分 per track and the students per 选科组合. One text per book,
// in order; all empty when the first book's exam is not 新高考.
QStringList newExamOverviewTexts(const QStringList& books);

}  // namespace velmora
