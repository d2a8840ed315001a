#pragma once

namespace velmora {

class MainWindow;

// 统计 → 试卷分析…: the paper analysis of a subject's questions, over the open book
// or the books of the year group the teacher picks.
void showItemAnalysis(MainWindow& window);
// 文件 → 导入小题分…: a sheet of per-question marks into the open book, after a
// summary the teacher confirms.
void importItemSheet(MainWindow& window);

// 编辑 → 小题分录入…: a subject's question scores typed by student number.
void startItemEntry(MainWindow& window);
// 编辑 → 试题与双向细目表…: a subject's questions, keys, knowledge points and
// ability levels typed as a table.
void editQuestionTable(MainWindow& window);

}  // namespace velmora
