#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class BoundBox;
class DataGrid;
class MainWindow;
class RecordSet;

// `Form2`: the other book in a grid, read-only, whose column header picks the
// column that goes into the open book's chosen column.
class ImportColumnWindow : public QWidget {
    Q_OBJECT
public:
    explicit ImportColumnWindow(MainWindow& main);

    // Shows the book at path; false (with *error) when it cannot be read.
    bool showBook(const QString& path, QString* error);

    int sourceColumnIndex() const { return sourceColumnIndex_; }
    QString sourceColumn() const { return sourceColumn_; }
    DataGrid* grid() const { return grid_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void pickColumn(int column);
    void runImport();

    MainWindow& main_;
    RecordSet* data1_;
    DataGrid* grid_;
    QLabel* label2_;
    QLineEdit* text1_;
    BoundBox* sourceBinding_;
    int sourceColumnIndex_ = -1;
    QString sourceColumn_;
};

}  // namespace velmora
