#pragma once

#include <QWidget>
#include <functional>

#include "items/Questions.h"

class QTableWidget;

namespace velmora {

class UserDialogs;

namespace items {

// 编辑 → 试题与双向细目表: a subject's paper typed as a table, one row per question
// (题号, 满分, 答案, 少选得分, 知识点, 能力层次). 保存 reads the table, refuses it
// naming the row and question of the first bad cell, and otherwise hands the paper
// to save (which writes it into the book); 添加题目 and 删除题目 edit the rows.
class QuestionTableWindow : public QWidget {
    Q_OBJECT
public:
    using Save = std::function<bool(const QList<Question>&, QString*)>;
    QuestionTableWindow(const QString& subject, const QList<Question>& questions, UserDialogs& dialogs, Save save,
                        QWidget* owner = nullptr);
    void save();
    void addQuestion();
    void removeQuestions();

private:
    QString subject_;
    UserDialogs& dialogs_;
    Save save_;
    QTableWidget* table_;
};

}  // namespace items
}  // namespace velmora
