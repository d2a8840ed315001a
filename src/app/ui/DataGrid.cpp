#include "app/ui/DataGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/ui/EncryptCommands.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/RecordSet.h"
#include "shell/ui/Fonts.h"

namespace velmora {

namespace {

// Every cell the teacher types is one change that can be taken back, together
// with whatever follows from it (totals kept current).
class LoggedDelegate : public QStyledItemDelegate {
public:
    LoggedDelegate(RecordSet& records, DataGrid* grid) : QStyledItemDelegate(grid), records_(records), grid_(grid) {}
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        ChangeLog::Operation op(records_.db(), QStringLiteral("修改"));
        QStyledItemDelegate::setModelData(editor, model, index);
        emit grid_->cellWritten(index.column());
    }

private:
    RecordSet& records_;
    DataGrid* grid_;
};

// The record selectors down the grid's left edge are all alike and as wide as
// the grid makes them: a year group is not measured one row at a time.
class RecordSelectors : public QHeaderView {
public:
    explicit RecordSelectors(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        // As a table view's own row header: a click selects the row.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    QSize sectionSizeFromContents(int) const override { return {width(), defaultSectionSize()}; }
};

}  // namespace

DataGrid::DataGrid(RecordSet& records, QWidget* parent) : QWidget(parent), records_(records) {
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("DBGrid1Caption"));
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setAutoFillBackground(true);
    caption_->setFrameShape(QFrame::Panel);
    caption_->setFrameShadow(QFrame::Raised);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("DBGrid1View"));
    view_->setVerticalHeader(new RecordSelectors(view_));
    view_->setModel(&records_);
    auto* delegate = new LoggedDelegate(records_, this);
    view_->setItemDelegate(delegate);
    // Enter leaves a cell for the one below it, as in a spreadsheet; the move waits
    // until the view has closed the editor.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::SubmitModelCache)
                    QMetaObject::invokeMethod(this, &DataGrid::moveDown, Qt::QueuedConnection);
            });
    view_->installEventFilter(this);
    view_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->horizontalHeader()->setHighlightSections(true);
    view_->verticalHeader()->setDefaultSectionSize(22);
    view_->verticalHeader()->setFixedWidth(18);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption_);
    caption_->installEventFilter(this);
    layout->addWidget(view_);
    setAllowUpdate(records_.allowUpdate());

    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::headerClicked);
    followSelection();
    connect(&records_, &RecordSet::currentChanged, this, &DataGrid::followRecordSet);
}

void DataGrid::followSelection() {
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() < records_.recordCount() &&
                    current.row() != records_.position())
                    records_.moveTo(current.row());
            });
}

void DataGrid::showModel(QAbstractItemModel* model) {
    if (!model) model = &records_;
    if (view_->model() == model) return;
    QList<int> widths;
    for (int c = 0; c < records_.columnCount(); ++c) widths << view_->columnWidth(c);
    const QModelIndex current = view_->currentIndex();
    QItemSelectionModel* old = view_->selectionModel();
    view_->setModel(model);
    delete old;
    followSelection();
    for (int c = 0; c < widths.size(); ++c) view_->setColumnWidth(c, widths[c]);
    // Columns the proxy adds are as wide as their headers, which are longer than a mark.
    for (int c = int(widths.size()); c < model->columnCount(); ++c) view_->resizeColumnToContents(c);
    if (current.isValid()) view_->setCurrentIndex(model->index(current.row(), qMin(current.column(), records_.columnCount() - 1)));
}

void DataGrid::followRecordSet(int row) {
    if (row < 0) return;
    const QModelIndex current = view_->currentIndex();
    if (current.isValid() && current.row() == row) return;
    const int column = current.isValid() ? current.column() : 0;
    // A move made by the program selects the one cell, as a click would; it never
    // stretches a block selection over the rows it passes.
    view_->selectionModel()->setCurrentIndex(view_->model()->index(row, column), QItemSelectionModel::ClearAndSelect);
}

void DataGrid::setLocked(bool locked) {
    if (locked && !lockMark_) {
        lockMark_ = new QLabel(caption_);
        lockMark_->setObjectName(QStringLiteral("lockMark"));
        lockMark_->setPixmap(lockPicture(std::max(12, caption_->fontMetrics().height() - 2)));
        lockMark_->setToolTip(QStringLiteral("这本成绩册已加密：打开它要输入密码"));
    }
    if (lockMark_) lockMark_->setVisible(locked);
    placeLockMark();
}

bool DataGrid::locked() const { return lockMark_ && !lockMark_->isHidden(); }

void DataGrid::placeLockMark() {
    if (!lockMark_) return;
    lockMark_->adjustSize();
    // Just left of the centred text.
    const int text = caption_->fontMetrics().horizontalAdvance(caption_->text());
    const int x = std::max(2, (caption_->width() - text) / 2 - lockMark_->width() - 6);
    lockMark_->move(x, (caption_->height() - lockMark_->height()) / 2);
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == caption_ && event->type() == QEvent::Resize) placeLockMark();
    // While a cell is edited its keys go to the editor, not to the view.
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            moveDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DataGrid::moveDown() {
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid()) return;
    const QModelIndex below = view_->model()->index(current.row() + 1, current.column());
    if (below.isValid()) view_->setCurrentIndex(below);
}

void DataGrid::fitCutColumns() {
    // Only the first screenful of rows is measured: a year group opens as fast as a class.
    constexpr int kMeasuredRows = 60;
    QAbstractItemModel* model = view_->model();
    QStyleOptionViewItem option;
    option.initFrom(view_);
    option.widget = view_;
    option.font = view_->font();
    const int rows = std::min(model->rowCount(), kMeasuredRows);
    for (int c = 0; c < model->columnCount(); ++c) {
        int needed = 0;
        for (int r = 0; r < rows; ++r)
            needed = std::max(needed, view_->itemDelegate()->sizeHint(option, model->index(r, c)).width());
        needed += 1;  // the grid line
        if (needed > view_->columnWidth(c)) view_->setColumnWidth(c, needed);
    }
}

void DataGrid::setAllColumnWidths(int twipsWidth) {
    const int pixels = twips(twipsWidth);
    view_->horizontalHeader()->setDefaultSectionSize(pixels);
    for (int c = 0; c < records_.columnCount(); ++c) view_->setColumnWidth(c, pixels);
}

int DataGrid::columnWidthTwips(int column) const { return view_->columnWidth(column) * 15; }

void DataGrid::setAllowUpdate(bool allow) {
    records_.setAllowUpdate(allow);
    view_->setEditTriggers(allow ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed
                                 : QAbstractItemView::NoEditTriggers);
}

bool DataGrid::allowUpdate() const { return records_.allowUpdate(); }

}  // namespace velmora
