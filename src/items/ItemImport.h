#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "import/SheetReader.h"
#include "items/Questions.h"

namespace velmora::items {

struct ItemImportOptions {
    QString subject;        // the book's mark column the questions belong to
    QString sheet;          // empty: the sheet that holds the subject's questions
    bool replaceMarks = false;  // write the sum over a different subject mark
};

// What importing a per-question sheet would write, worked out without writing.
struct ItemImportPlan {
    QString bookPath;
    QString subject;
    QString sheet;
    QString keyName;                // 学号, 姓名 or 班级+姓名
    QList<Question> questions;
    struct Write {
        qint64 auId = 0;
        QString who;
        StudentItems items;
        std::optional<double> mark;  // the subject mark to write, when it changes
    };
    QList<Write> writes;
    int fileStudents = 0;
    QStringList notInBook;          // students of the file the book lacks
    QStringList duplicates;         // listed more than once: nothing written for them
    QStringList absent;             // rows with a status word instead of scores
    QStringList incomplete;         // students with some questions left empty
    QStringList differences;        // 张三：成绩册 85，小题合计 87
    int filled = 0;                 // empty subject marks that get the sum
    QStringList notes;              // a paper whose full marks differ from the subject's, ...
};

// Reads the sheet: a header row with 学号 or 考号 (and optionally 姓名, 班级), one
// column per question (1, 12(1), 选择题3, 数学_12), a 满分 row and, for choice
// questions, an 答案 row. False with every problem named by sheet, row and column
// when anything in it cannot be taken; then nothing may be written.
bool makeItemImportPlan(const import::Workbook& workbook, const QString& bookPath, const ItemImportOptions& options,
                        ItemImportPlan* plan, QString* error);

// Writes the questions, the scores and the subject marks in one transaction,
// logged as one change: all or nothing.
bool applyItemImportPlan(const ItemImportPlan& plan, QString* error);

// The plan as the teacher reads it before confirming.
QString itemImportSummary(const ItemImportPlan& plan);

// A 双向细目表 sheet (题号, 知识点, 能力层次) onto the subject's questions in the
// book, in one logged transaction. Several points in a cell are separated by 、
// or commas. A label the paper lacks or an unknown level refuses the sheet,
// naming its row; then nothing is written. *summary says what was set.
bool importBlueprint(const import::Workbook& workbook, const QString& bookPath, const QString& subject,
                     QString* summary, QString* error);

// Writes a subject mark into the classic cell (rounded half to even, the exact
// mark beside it when it has a tenth) and forgets a status the cell had; inside
// the caller's transaction.
bool writeSubjectMark(Db& db, qint64 auId, const QString& column, double mark, QString* error);

}  // namespace velmora::items
