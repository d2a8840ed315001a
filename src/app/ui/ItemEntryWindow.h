#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

#include "items/ItemEntry.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace velmora {

class MainWindow;

// 编辑 → 小题分录入: a subject's question scores typed by student number, as in
// 成绩录入. Enter in the number box finds the student; in the score box a line
// of scores (or one per Enter) fills the questions in paper order; when the last
// is in, the scores are stored and the next number is proposed. The subject mark
// becomes the sum; where the book holds another mark the teacher chooses.
class ItemEntryWindow : public QWidget {
    Q_OBJECT
public:
    ItemEntryWindow(MainWindow& window, const QString& subject, const QList<items::Question>& questions,
                    const QHash<qint64, items::StudentItems>& stored);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void findStudent();
    void takeScores();
    bool store();
    void showStudent();
    void say(const QString& text, bool refusal = false);

    MainWindow& window_;
    QString subject_;
    QString book_;  // the book the window was opened on
    QList<items::Question> questions_;
    QHash<qint64, items::StudentItems> stored_;
    QTableWidget* table_;
    QLineEdit* number_;
    QLineEdit* scores_;
    QLabel* name_;
    QLabel* prompt_;
    QLabel* status_;
    int row_ = -1;  // the found student's record, -1 before a number is found
    qint64 auId_ = 0;
    items::TypedItems typed_;
};

}  // namespace velmora
