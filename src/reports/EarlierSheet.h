#pragma once

#include <QString>

#include "analysis/YearGroup.h"

namespace velmora {

// Whether an earlier exam given for 进步分析 is a spreadsheet rather than a book.
bool isSheetFile(const QString& path);

// The earlier exam from a spreadsheet a platform or another teacher handed over:
// 学号 and/or 姓名 (班级 when there is one) and marks under the subjects of this
// exam, read through the import's reader with its limits. The sheet knows no
// 考试设置, so the full marks, lines and status rule of this exam's first book
// stand for it. Plain data for the analyses, which never read foreign files.
bool earlierExamFromSheet(const QString& path, const YearGroup& now, YearGroup* earlier, QString* error);

}  // namespace velmora
