#pragma once

#include <QWidget>

namespace velmora {

// A small spreadsheet with the columns 学号, 班级, 姓名 and a selection that is
// being copied (a dashed border and Ctrl+C): the roster wizard's picture of how to
// copy names, or all three columns, from a spreadsheet.
class SpreadsheetPicture : public QWidget {
    Q_OBJECT
public:
    // firstSelected is the first selected column (0 学号 ... 2 姓名); the selection
    // runs to the last column.
    SpreadsheetPicture(int firstSelected, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int firstSelected_;
};

}  // namespace velmora
