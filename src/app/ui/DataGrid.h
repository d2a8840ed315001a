#pragma once

#include <QLabel>
#include <QTableView>
#include <QWidget>

namespace velmora {

class RecordSet;

// The data-bound grid: a caption line above a table view over the record set.
// The view follows the record set's current record and moves it when the user
// picks another row, so the two never disagree.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    DataGrid(RecordSet& records, QWidget* parent = nullptr);

    QTableView* view() const { return view_; }
    QString caption() const { return caption_->text(); }
    void setCaption(const QString& text) {
        caption_->setText(text);
        placeLockMark();
    }
    // A lock drawn beside the caption's text: the book is encrypted.
    void setLocked(bool locked);
    bool locked() const;
    // Every column the same width, in twips.
    void setAllColumnWidths(int twipsWidth);
    // Widens the columns whose shown cells are cut, so that they show whole.
    void fitCutColumns();
    int columnWidthTwips(int column) const;
    // Cells can be changed only while this is on.
    void setAllowUpdate(bool allow);
    bool allowUpdate() const;
    // Shows a proxy over the record set that keeps its rows and column indexes
    // (nullptr: the record set itself), keeping the current cell and the widths.
    void showModel(QAbstractItemModel* model);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void headerClicked(int column);
    // A typed cell went to the record set, inside the operation that logs it.
    void cellWritten(int column);

private:
    void followRecordSet(int row);
    void moveDown();
    void followSelection();
    void placeLockMark();
    QLabel* lockMark_ = nullptr;
    RecordSet& records_;
    QLabel* caption_;
    QTableView* view_;
};

}  // namespace velmora
