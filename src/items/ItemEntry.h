#pragma once

#include <QList>
#include <QString>

#include "items/Questions.h"

namespace velmora::items {

// A student's question scores as the teacher types them: a line of scores
// (`8 6 10 4.5`) or one per Enter, in paper order.
struct TypedItems {
    StudentItems items;  // what was taken so far
    int next = 0;        // the question the next score is for

    void start(int questions);
    bool complete() const { return next >= int(items.scores.size()); }
};

// Takes the scores of a typed line for the questions from typed->next on: blanks,
// commas or 、 between them; a number for a scored question (0 up to its full
// marks); for a choice question its letters (A-D, `AB` for a multiple choice,
// either case), scored against the key with the question's partial-credit rule,
// `-` for no answer, or a number when only the score is known. False with a
// sentence naming the question for the first score refused, or when the line has
// more scores than questions are left; then nothing of the line is taken.
bool takeTypedLine(const QList<Question>& questions, const QString& line, TypedItems* typed, QString* error);

// The subject mark the scores give: their sum (none when a score is missing).
std::optional<double> itemSum(const StudentItems& items);

// The question as the entry prompts for it: 第 12(1) 题（满分 6） or 第 3 题（单选，满分 3）.
QString questionPrompt(const Question& question);

// The columns of the question table as the teacher types it: 题号, 满分, 答案
// (empty for a scored question, one letter for a single choice, several for a
// multiple choice), 少选得分 (the share of the full marks a correct but incomplete
// multiple choice gives; empty: half), 知识点 (separated by 、 or commas), 能力层次.
QStringList questionTableHeader();
QList<QStringList> questionTableRows(const QList<Question>& questions);
// The paper from those rows (rows with every cell empty are passed over). False
// with a sentence naming the row and the question for the first cell refused.
bool questionsFromTable(const QList<QStringList>& rows, QList<Question>* questions, QString* error);

}  // namespace velmora::items
