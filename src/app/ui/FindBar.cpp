/*
 * Filters the grid by hiding rows in its view and steps through the matches. Each change of the
 * text runs search(), which rebuilds the index if the records have changed, stores the matching
 * row numbers in found_, hides the other rows through showRows() and moves the record set to the
 * first match. next() walks the same list. Since found_ holds positions, signals from the record
 * set discard it when rows are removed or the model is reset, and a visible bar then searches
 * again. The installer also adds the sort by name in pinyin.
 */
#include "app/ui/FindBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

#include "shell/AppState.h"
#include "app/ui/DailyCommands.h"
#include "app/ui/DataGrid.h"
#include "app/ui/MainWindow.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

FindBar::FindBar(MainWindow& window) : QWidget(window.statusBar()), window_(window) {
    setObjectName(QStringLiteral("findBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    box_ = new QLineEdit(this);
    box_->setObjectName(QStringLiteral("findBox"));
    box_->setPlaceholderText(QStringLiteral("查找学号、姓名或拼音首字母"));
    box_->setClearButtonEnabled(true);
    box_->setFixedWidth(box_->fontMetrics().horizontalAdvance(box_->placeholderText()) + 30);
    layout->addWidget(box_);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("findResult"));
    result_->setMinimumWidth(result_->fontMetrics().horizontalAdvance(QStringLiteral("找到 30000 人")));
    layout->addWidget(result_);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("findClose"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭查找，显示全部学生（Esc）"));
    close->setAutoRaise(true);
    layout->addWidget(close);
    window.statusBar()->addPermanentWidget(this);
    // While the box is shown, a long book path gives way to it rather than push it out.
    window.panel1()->setMinimumWidth(1);
    hide();

    connect(box_, &QLineEdit::textChanged, this, &FindBar::search);
    connect(box_, &QLineEdit::returnPressed, this, &FindBar::next);
    connect(close, &QToolButton::clicked, this, &FindBar::finish);
    // Works only while the box itself has the focus, so Esc keeps its usual meaning elsewhere in
    // the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), box_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::finish);

    // A changed book is searched afresh; after a re-read the rows stand in
    // another order, so the filter is laid on anew.
    RecordSet& records = window_.state().data1;
    // An edit only marks the index as old; the rebuild waits for the next search, so a run of
    // edits costs one rebuild.
    const auto stale = [this] { indexCurrent_ = false; };
    connect(&records, &QAbstractItemModel::dataChanged, this, stale);
    connect(&records, &QAbstractItemModel::rowsInserted, this, stale);
    // Rows below a removed one move up, so the stored positions would point at other students. A
    // hidden bar just drops them.
    connect(&records, &QAbstractItemModel::rowsRemoved, this, [this] {
        forgetView();
        if (isVisible()) search(box_->text());
    });
    connect(&records, &QAbstractItemModel::modelReset, this, [this] {
        forgetView();
        if (isVisible()) search(box_->text());
    });
}

void FindBar::forgetView() {
    indexCurrent_ = false;
    found_.clear();
}

void FindBar::start() {
    show();
    box_->setFocus(Qt::ShortcutFocusReason);
    box_->selectAll();
}

// The text stays in the box, and start() selects it so that typing replaces it. Showing all rows
// again shifts the view, hence the scroll back to the current student.
void FindBar::finish() {
    showRows({}, true);
    found_.clear();
    result_->clear();
    hide();
    QTableView* view = window_.grid()->view();
    if (view->currentIndex().isValid()) view->scrollTo(view->currentIndex());
    view->setFocus();
}

void FindBar::search(const QString& text) {
    RecordSet& records = window_.state().data1;
    if (!indexCurrent_) {
        index_.rebuild(records);
        indexCurrent_ = true;
    }
    // Trims the ends and joins inner runs of spaces into one. A blank text lifts the filter and
    // leaves the current record alone.
    const QString query = text.simplified();
    if (query.isEmpty()) {
        showRows({}, true);
        found_.clear();
        result_->clear();
        return;
    }
    found_ = index_.find(query);
    at_ = 0;
    showRows(found_, false);
    if (found_.empty()) {
        result_->setText(QStringLiteral("<span style='color:#c00000'>没有找到</span>"));
        return;
    }
    result_->setText(QStringLiteral("找到 %1 人").arg(found_.size()));
    records.moveTo(found_.front());
}

void FindBar::next() {
    if (found_.empty()) return;
    // Wraps round: with three matches, at_ goes 0, 1, 2, 0. search() has already moved to match 0,
    // so the first Enter goes to the second. The check above keeps the remainder from dividing by
    // zero.
    at_ = (at_ + 1) % found_.size();
    window_.state().data1.moveTo(found_[at_]);
}

// When filtering, rows past the end of the index are left as they are, since the search knows
// nothing of them. With 5 rows, 4 indexed and a match at row 1, rows 0, 2 and 3 are hidden and row
// 4 is not touched.
void FindBar::showRows(const std::vector<int>& rows, bool all) {
    QTableView* view = window_.grid()->view();
    const int count = all ? view->model()->rowCount() : std::min(view->model()->rowCount(), index_.size());
    std::vector<bool> hide(size_t(count), !all);
    for (int row : rows)
        if (row < count) hide[size_t(row)] = false;
    // Only rows that change are touched: each change costs the view a relayout.
    view->setUpdatesEnabled(false);
    for (int row = 0; row < count; ++row)
        if (view->isRowHidden(row) != hide[size_t(row)]) view->setRowHidden(row, hide[size_t(row)]);
    view->setUpdatesEnabled(true);
}

void installFindCommands(MainWindow& window) {
    auto* bar = new FindBar(window);
    QObject::connect(window.addMenuItem(QStringLiteral("edit"), QStringLiteral("chazhao"), QStringLiteral("查找…"),
                                        QStringLiteral("Ctrl+Shift+F")),
                     &QAction::triggered, bar, &FindBar::start);
    QAction* pinyin = window.addMenuItem(QStringLiteral("tj"), QStringLiteral("pinyinpaixu"),
                                         QStringLiteral("按姓名拼音排序"));
    // Beside the described sorts, above them.
    QMenu* stats = window.menu(QStringLiteral("tj"));
    // addMenuItem has already placed the item in this menu, so it is taken out and put back in
    // front of px1. Removing an action does not delete it.
    stats->removeAction(pinyin);
    stats->insertAction(window.action(QStringLiteral("px1")), pinyin);
    QObject::connect(pinyin, &QAction::triggered, &window, [&window] {
        QString why;
        if (!sortByNamePinyin(window.state().data1, false, &why)) {
            window.dialogs().message(&window, QStringLiteral("不能按姓名拼音排序：%1").arg(why), kAppTitle);
            return;
        }
        window.grid()->setAllColumnWidths(700);
    });
}

}  // namespace velmora
