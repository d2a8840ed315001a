#pragma once

#include <QStringList>

namespace velmora {

class RoomHost;

// 打印成绩条 at the end of the 文件 menu.
void addOutputCommands(RoomHost& host);

// 学生成绩卡 of the open book's row, compared with the exams linked to the book.
void openStudentCard(RoomHost& host, int row);

// The exams a student card compares with: this exam's books and the earlier ones.
void linkCardExams(RoomHost& host, const QStringList& thisExam, const QStringList& earlier);

}  // namespace velmora
