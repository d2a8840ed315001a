#pragma once

#include <QWidget>
#include <vector>

#include "app/StudentSearch.h"

class QLabel;
class QLineEdit;

namespace velmora {

class MainWindow;

// The 查找 box at the foot of the main window. Typing shows only the students
// the text finds and makes the first of them current; Enter goes on to the next;
// Esc or the close button shows every student again. The grid keeps its model:
// rows are hidden in the view, never taken out of the book.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(MainWindow& window);

    QLineEdit* box() const { return box_; }
    QLabel* resultLabel() const { return result_; }

    void start();
    void finish();
    void next();
    // Filters the grid to the students the text finds.
    void search(const QString& text);

private:
    void showRows(const std::vector<int>& rows, bool all);
    void forgetView();

    MainWindow& window_;
    QLineEdit* box_;
    QLabel* result_;
    StudentIndex index_;
    bool indexCurrent_ = false;
    std::vector<int> found_;
    size_t at_ = 0;
};

}  // namespace velmora
