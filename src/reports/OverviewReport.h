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

}  // namespace velmora
