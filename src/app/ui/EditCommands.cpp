/*
 * Adds undo, redo, copy, paste, history, column and book option commands to the main window, and
 * rearranges its central widget when the window is resized. Commands reach the open book through
 * the record set in AppState. Book options are mirrored in menu check marks by bookOpened(), and
 * later decisions read those marks. Pasting and deleting run inside a named ChangeLog operation,
 * which takeBack() can reverse or repeat before it rereads the record set. marksChanged() runs
 * while the operation of a typed or pasted change is still open, so recomputed totals belong to
 * the edit that caused them.
 */
#include "app/ui/EditCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "shell/AppState.h"
#include "app/BlockPaste.h"
#include "app/RecentBooks.h"
#include "app/ui/DataGrid.h"
#include "app/ui/MainWindow.h"
#include "exam/ui/ExamOverlay.h"
#include "shell/ui/UserDialogs.h"
#include "gradebook/BookOptions.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"
#include "stats/Ranking.h"

namespace velmora {

namespace {

constexpr int kMessageMillis = 6000;
// The values of this field are matched with the row keys in the change log, besides being the
// column that can be hidden.
const QString kRecordNumber = QStringLiteral("Au_ID");

QString cellText(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

}  // namespace

void EditCommands::install(MainWindow& window) {
    // The window becomes the QObject parent, which gives it ownership and lets of() find the
    // object later.
    auto* commands = new EditCommands(window);
    commands->addMenuItems();
}

EditCommands& EditCommands::of(MainWindow& window) {
    // The result is dereferenced unchecked, so install() must have run for this window first.
    return *window.findChild<EditCommands*>(QString(), Qt::FindDirectChildrenOnly);
}

EditCommands::EditCommands(MainWindow& window)
    : QObject(&window), window_(window), client_(window.centralWidget()) {
    // The central widget is captured once in client_, so the window must have it before install()
    // is called.
    client_->installEventFilter(this);
    for (QLineEdit* box : {window_.numberBox(), window_.markBox()}) {
        // textChanged also fires when the program sets the text, so a box filled by code is fitted
        // just like a typed one.
        connect(box, &QLineEdit::textChanged, this, [this, box] { fitEntryBox(box); });
    }
    // The grid emits cellWritten while its delegate's operation is open, so one undo takes back
    // both the cell and the totals that followed from it.
    connect(window_.grid(), &DataGrid::cellWritten, this, &EditCommands::marksChanged);
    // The grid forgets hidden columns whenever it is read again.
    connect(&window_.state().data1, &QAbstractItemModel::modelReset, this, &EditCommands::applyRecordNumberSwitch);
}

// The names given to the checkable items are lookup keys: bookOpened(), marksChanged() and the
// other methods find the actions again through window_.action(), so a renamed item must be renamed
// there too.
void EditCommands::addMenuItems() {
    MainWindow& w = window_;
    QMenu* edit = w.menu(QStringLiteral("edit"));
    connect(w.addItem(edit, QStringLiteral("chexiao"), QStringLiteral("撤销(&U)"), QStringLiteral("Ctrl+Z")),
            &QAction::triggered, this, &EditCommands::undo);
    connect(w.addItem(edit, QStringLiteral("chongzuo"), QStringLiteral("重做(&Y)"), QStringLiteral("Ctrl+Y")),
            &QAction::triggered, this, &EditCommands::redo);
    connect(w.addItem(edit, QStringLiteral("fuzhi"), QStringLiteral("复制(&C)"), QStringLiteral("Ctrl+C")),
            &QAction::triggered, this, &EditCommands::copy);
    connect(w.addItem(edit, QStringLiteral("zhantie"), QStringLiteral("粘贴(&V)"), QStringLiteral("Ctrl+V")),
            &QAction::triggered, this, &EditCommands::paste);
    connect(w.addItem(edit, QStringLiteral("xiugaijilu"), QStringLiteral("修改记录(&J)…")), &QAction::triggered,
            this, &EditCommands::showHistory);

    QMenu* look = w.menu(QStringLiteral("look"));
    look->addSeparator();
    connect(w.addItem(look, QStringLiteral("shiyingliekuan"), QStringLiteral("适应列宽(&W)")), &QAction::triggered,
            this, &EditCommands::fitColumns);
    QAction* number = w.addItem(look, QStringLiteral("xianshijiluhao"), QStringLiteral("显示记录号(&N)"));
    number->setCheckable(true);
    // Set before the connection is made, so installing the menu does not yet touch the grid's
    // columns.
    number->setChecked(true);
    connect(number, &QAction::toggled, this, &EditCommands::applyRecordNumberSwitch);

    QMenu* settings = w.menu(QStringLiteral("shezhi"));
    settings->addSeparator();
    QAction* totals = w.addItem(settings, QStringLiteral("zidonggengxin"), QStringLiteral("自动更新总分和名次"));
    QAction* odd = w.addItem(settings, QStringLiteral("tiaoguoxuehao"), QStringLiteral("录入时跳过非数字学号"));
    for (const auto& [action, option] : {std::pair{totals, kAutoTotalsOption}, {odd, kPassOverOddNumbersOption}}) {
        action->setCheckable(true);
        // Both options live in a book, so they stay disabled until bookOpened() finds a database.
        action->setEnabled(false);
        // Uses triggered, not toggled: bookOpened() sets the check marks from the program, and
        // that must not write the options back. The captures are copies because the loop's list is
        // gone by the time the user clicks.
        connect(action, &QAction::triggered, this, [this, a = action, o = option] { setOption(a, o); });
    }
}

// Brings the menu in line with the record set's database. Without one, both options end up
// disabled and unchecked.
void EditCommands::bookOpened() {
    Db* db = window_.state().data1.db();
    // Passing over a number such as 转学 is on unless the book says otherwise: a
    // walk that stops there puts the next mark on the wrong student.
    for (const auto& [name, option, byDefault] :
         {std::tuple{QStringLiteral("zidonggengxin"), kAutoTotalsOption, 0},
          {QStringLiteral("tiaoguoxuehao"), kPassOverOddNumbersOption, 1}}) {
        QAction* action = window_.action(name);
        action->setEnabled(db != nullptr);
        action->setChecked(db && bookOption(*db, option, byDefault).toInt() == 1);
    }
    applyRecordNumberSwitch();
    if (db && columnsFitted(window_.state().data1.path())) window_.grid()->view()->resizeColumnsToContents();
}

// Qt has already flipped the check mark when this runs, so isChecked() is the wanted new value. If
// it cannot be stored, the mark is flipped back to agree with the book; setChecked() does not emit
// triggered, so this does not call itself again.
void EditCommands::setOption(QAction* action, const QString& name) {
    Db* db = window_.state().data1.db();
    QString why;
    // The tests stop at the first failure, so a missing or read-only database leaves why empty and
    // the message ends after its fixed sentence.
    if (!db || db->readOnly() || !setBookOption(*db, name, action->isChecked() ? 1 : 0, &why)) {
        action->setChecked(!action->isChecked());
        window_.dialogs().message(
            &window_, QStringLiteral("这个设置保存在成绩册中，成绩册不能写入，设置没有改变。%1").arg(why), kAppTitle);
    }
}

bool EditCommands::passOverOddNumbers() const { return window_.action(QStringLiteral("tiaoguoxuehao"))->isChecked(); }

// Does nothing unless automatic totals are switched on. Callers should have a ChangeLog operation
// open, otherwise the recomputed values would not share an undo step with the edit.
void EditCommands::marksChanged() {
    AppState& state = window_.state();
    Db* db = state.data1.db();
    if (!db || !window_.action(QStringLiteral("zidonggengxin"))->isChecked()) return;
    // A copy takes the ranking settings stored in the book, so the settings held in AppState stay
    // as they are.
    StatsSettings settings = state.settings;
    if (!readRankSettings(bookOption(*db, kRankSettingsOption).toString(), &settings)) {
        window_.statusBar()->showMessage(QStringLiteral("还没有做过总分排名，总分和名次没有更新。"), kMessageMillis);
        return;
    }
    QString why;
    // A failure is only reported in the status bar; nothing here takes back the mark that was just
    // entered.
    if (!refreshTotalsAndRanks(state.data1, settings, &why, openExamBook(window_)))
        window_.statusBar()->showMessage(QStringLiteral("总分和名次没有更新：") + why, kMessageMillis);
}

// One path serves both directions, undo when the flag is true and redo when it is false. The edit
// gate is passed before the log is opened.
void EditCommands::takeBack(bool undo) {
    RecordSet& records = window_.state().data1;
    if (!records.db() || !window_.passEditGate()) return;
    ChangeLog log(*records.db());
    // Fetched before the step runs, because afterwards lastDone() or nextRedo() would describe a
    // different operation and the messages below would name the wrong one.
    const LoggedOperation op = undo ? log.lastDone() : log.nextRedo();
    if (!op.valid()) {
        window_.statusBar()->showMessage(undo ? QStringLiteral("没有可以撤销的修改。") : QStringLiteral("没有可以重做的修改。"),
                                         kMessageMillis);
        return;
    }
    QString why;
    ChangeLog::StepReport report;
    const int row = records.position();
    const bool done = undo ? log.undo(&why, &report) : log.redo(&why, &report);
    // Rereading comes before the result is tested, so the grid shows the book's actual contents
    // after a failure as well.
    rereadAt(row);
    if (!done) {
        window_.dialogs().message(&window_, (undo ? QStringLiteral("撤销没有完成，成绩册没有改动：")
                                                 : QStringLiteral("重做没有完成，成绩册没有改动：")) + why,
                                  kAppTitle);
        return;
    }
    // A step can succeed in part. The last two arguments fill %4, in both places, and %5: with 8
    // applied and 2 skipped, undoing a paste reads 撤销“粘贴”：8 处已撤销，2 处修改记录不能撤销.
    if (report.skipped > 0) {
        QString text = QStringLiteral("%1“%2”：%3 处已%4，%5 处修改记录不能%4，已跳过：\n")
                           .arg(undo ? QStringLiteral("撤销") : QStringLiteral("重做"), op.name)
                           .arg(report.applied)
                           .arg(undo ? QStringLiteral("撤销") : QStringLiteral("重做"))
                           .arg(report.skipped);
        text += report.reasons.join(QLatin1Char('\n'));
        // The list of reasons can be shorter than the number skipped; with 12 skipped and 10
        // reasons, the dots show that some are not listed.
        if (report.skipped > report.reasons.size()) text += QStringLiteral("\n……");
        window_.dialogs().message(&window_, text, kAppTitle);
    }
    window_.statusBar()->showMessage(
        QStringLiteral("%1：%2（%3）").arg(undo ? QStringLiteral("已撤销") : QStringLiteral("已重做"), op.name, op.at),
        kMessageMillis);
}

void EditCommands::rereadAt(int row) {
    RecordSet& records = window_.state().data1;
    QString why;
    if (!records.requery(&why)) {
        window_.dialogs().message(&window_, QStringLiteral("成绩册不能重新读取：") + why, kAppTitle);
        return;
    }
    // The row is a position, not a record key, and the step may have changed the number of
    // records: asked for row 34 with 30 records left, this goes to row 29. An empty book gets no
    // move, since clamp needs an upper bound of at least 0.
    if (records.recordCount() > 0) records.moveTo(std::clamp(row, 0, records.recordCount() - 1));
}

void EditCommands::copy() {
    QTableView* view = window_.grid()->view();
    const RecordSet& records = window_.state().data1;
    QItemSelectionRange range;
    const QItemSelection selection = view->selectionModel()->selection();
    // Only the first range of the selection is copied. With nothing selected, the current cell
    // serves as a block of one.
    if (!selection.isEmpty())
        range = selection.first();
    else if (view->currentIndex().isValid())
        range = QItemSelectionRange(view->currentIndex());
    if (!range.isValid() || range.top() >= records.recordCount()) return;
    // Counts as whole columns only if the block starts at row 0, reaches the last record and has
    // its left column selected from top to bottom.
    const bool wholeColumns = range.top() == 0 && range.bottom() >= records.recordCount() - 1 &&
                              view->selectionModel()->isColumnSelected(range.left());
    QApplication::clipboard()->setText(
        copyBlock(records, range.top(), range.left(), range.bottom(), range.right(), wholeColumns));
    // Rows past the last record are left out of the count: rows 28 to 35 selected in a book of 33
    // records give 32 - 28 + 1 = 5.
    const int rows = std::min(range.bottom(), records.recordCount() - 1) - range.top() + 1;
    window_.statusBar()->showMessage(
        QStringLiteral("已复制 %1 行 %2 列。").arg(rows).arg(range.right() - range.left() + 1), kMessageMillis);
}

void EditCommands::paste() {
    if (!window_.editingOn()) {
        window_.dialogs().message(&window_, QStringLiteral("请先在“编辑”菜单中选择“编辑成绩册”，再粘贴。"), kAppTitle);
        return;
    }
    if (!window_.passEditGate()) return;
    QTableView* view = window_.grid()->view();
    RecordSet& records = window_.state().data1;
    QModelIndex at = view->currentIndex();
    const QItemSelection selection = view->selectionModel()->selection();
    // The block's top left corner wins over the current cell, which may lie at another corner, for
    // example after dragging upwards.
    if (!selection.isEmpty()) at = records.index(selection.first().top(), selection.first().left());
    if (!at.isValid()) return;
    const QList<QStringList> block = parseBlock(QApplication::clipboard()->text());
    QString why;
    int changed = -1;
    // A refused block must leave the book as it was, change log included.
    if (!checkPaste(records, at.row(), at.column(), block, &why)) {
        window_.dialogs().message(&window_, why, kAppTitle);
        return;
    }
    {
        // The braces end the operation before any message box opens. marksChanged() has to stay
        // inside them so that totals are undone together with the paste.
        ChangeLog::Operation op(records.db(), QStringLiteral("粘贴"));
        changed = pasteBlock(records, at.row(), at.column(), block, &why);
        if (changed > 0) marksChanged();
    }
    // A negative result is a failure. Zero is not: the block held nothing new, and it is still
    // selected and reported as 0 changed cells.
    if (changed < 0) {
        window_.dialogs().message(&window_, why, kAppTitle);
        return;
    }
    qsizetype width = 0;
    // Lines may differ in length, so the longest sets the width: lines of 3, 1 and 2 cells pasted
    // at column 4 select columns 4 to 6.
    for (const QStringList& line : block) width = std::max(width, line.size());
    view->selectionModel()->select(
        QItemSelection(records.index(at.row(), at.column()),
                       records.index(at.row() + int(block.size()) - 1, at.column() + int(width) - 1)),
        QItemSelectionModel::ClearAndSelect);
    window_.statusBar()->showMessage(QStringLiteral("已粘贴，改动了 %1 个单元格。").arg(changed), kMessageMillis);
}

// Returns false when fewer than two records are selected, meaning nothing was asked or done here.
// True means the request was dealt with, even if the user declined or the deletion failed.
bool EditCommands::removeSelected() {
    RecordSet& records = window_.state().data1;
    // Several selected cells of one student collapse into one row, and the set's ascending order
    // is what the deletion loop below relies on.
    std::set<int> rows;
    for (const QModelIndex& index : window_.grid()->view()->selectionModel()->selectedIndexes())
        if (index.row() < records.recordCount()) rows.insert(index.row());
    if (rows.size() < 2) return false;
    const int nameField = records.fieldIndex(QStringLiteral("姓名"));
    QStringList names;
    for (int row : rows) {
        // Ten names are listed at most: for 12 students the question shows ten and dots, while its
        // count still says 12.
        if (names.size() == 10) {
            names << QStringLiteral("……");
            break;
        }
        names << records.textAt(row, nameField);
    }
    const QString question = QStringLiteral("你想删除选中的 %1 名学生吗？\r\n%2\r\n（删除后可以用“编辑”菜单中的“撤销”恢复。）")
                                 .arg(rows.size())
                                 .arg(names.join(QStringLiteral("、")));
    if (window_.dialogs().message(&window_, question, QStringLiteral("删除学生"), Buttons::YesNo, Icon::Exclamation) !=
        Answer::Yes)
        return true;
    QString why;
    bool removed = true;
    {
        ChangeLog::Operation op(records.db(), QStringLiteral("删除学生"));
        RecordSet::Batch batch(records);
        // Deletes from the bottom up so that the remaining row numbers stay valid. Going down with
        // rows 3 and 7, removing 3 first would move the student in row 7 to row 6, and the next
        // deletion would hit the wrong one.
        for (auto it = rows.rbegin(); it != rows.rend() && removed; ++it) {
            records.moveTo(*it);
            removed = records.deleteCurrent(&why);
        }
        // commit() stands first in the expression so that it runs after a failed deletion too. It
        // then gets no error string, which keeps the deletion's own reason in why.
        removed = batch.commit(removed ? &why : nullptr) && removed;
    }
    // Moves to the record that took the first deleted row's place, or to the last one: of 10
    // records, removing rows 3 and 7 leads to row 3, removing rows 8 and 9 to row 7.
    if (records.recordCount() > 0) records.moveTo(std::min(*rows.begin(), records.recordCount() - 1));
    if (!removed) window_.dialogs().message(&window_, QStringLiteral("没有全部删除：") + why, kAppTitle);
    return true;
}

void EditCommands::fitColumns() {
    window_.grid()->view()->resizeColumnsToContents();
    // Remembered by the book's path, which bookOpened() checks in order to fit the columns again
    // at the next opening.
    if (window_.state().data1.isBound()) rememberColumnsFitted(window_.state().data1.path());
}

void EditCommands::applyRecordNumberSwitch() {
    const RecordSet& records = window_.state().data1;
    const int column = records.fieldIndex(kRecordNumber);
    // A negative index means the record set has no such field, so there is no column to hide.
    if (column < 0) return;
    window_.grid()->view()->setColumnHidden(column, !window_.action(QStringLiteral("xianshijiluhao"))->isChecked());
}

void EditCommands::fitEntryBox(QObject* object) {
    // A six-digit student number or a long mark shows whole: the box keeps its
    // place and size, its figures grow narrower instead.
    auto* box = static_cast<QLineEdit*>(object);
    QFont font = box->font();
    // Measured at normal width; a font already narrowed for earlier text would make the new text
    // seem shorter than it is.
    font.setStretch(QFont::Unstretched);
    const int room = box->contentsRect().width() - 6;
    const int needed = QFontMetrics(font).horizontalAdvance(box->text());
    // Integer percentage of the room over the need, never below 50: with 60 pixels of room, text
    // needing 80 gets 75, and text needing 150 gets 50 instead of 40. Text that fits, or an empty
    // box, returns to normal width.
    font.setStretch(needed > room && needed > 0 ? std::max(50, room * 100 / needed) : int(QFont::Unstretched));
    if (font.stretch() != box->font().stretch()) box->setFont(font);
}

bool EditCommands::eventFilter(QObject* watched, QEvent* event) {
    // Asked for the event's type first: while the window is torn down it is no
    // longer a main window.
    if (event->type() != QEvent::Resize || watched != client_) return false;
    // The grid and the start picture take the room the window gives; the entry
    // panel and its button keep their distance from the bottom edge.
    const auto* resize = static_cast<QResizeEvent*>(event);
    // A first resize carries no valid old size; its height of -1 would make a 400 pixel area
    // appear to have grown by 401.
    if (!resize->oldSize().isValid()) return false;
    const int grow = resize->size().height() - resize->oldSize().height();
    // Only direct children are adjusted. Widgets nested deeper move along with their parents and
    // would otherwise be shifted twice.
    for (QWidget* child : client_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == window_.grid())
            child->resize(resize->size().width(), child->height() + grow);
        else if (child == window_.startPicture())
            child->resize(resize->size());
        else
            child->move(child->x(), child->y() + grow);
    }
    // Returning false lets the central widget handle its own resize as usual.
    return false;
}

// The messages belong to the given parent, and refill is called only after the log has been
// cleared, so that the caller's list can be read again.
void EditCommands::clearHistory(QWidget* parent, const std::function<void()>& refill) {
    RecordSet& records = window_.state().data1;
    if (!records.db() || !window_.passEditGate()) return;
    const QString question = QStringLiteral(
        "修改记录中保存着改动前的成绩和删除了的学生，拿到这个成绩册文件的人都能看到。\n"
        "清除后，以前的修改都不能再撤销。要清除这个成绩册的全部修改记录吗？");
    if (window_.dialogs().message(parent, question, QStringLiteral("清除修改记录"), Buttons::YesNo, Icon::Exclamation) !=
        Answer::Yes)
        return;
    QString why;
    if (!ChangeLog(*records.db()).clear(&why)) {
        window_.dialogs().message(parent, QStringLiteral("修改记录没有清除：") + why, kAppTitle);
        return;
    }
    refill();
    window_.statusBar()->showMessage(QStringLiteral("修改记录已清除。"), kMessageMillis);
}

// The dialog is shown without blocking and deletes itself when closed, so the book can be edited,
// or another one opened, while it is on screen.
void EditCommands::showHistory() {
    RecordSet& records = window_.state().data1;
    if (!records.db()) return;
    const int keyField = records.fieldIndex(kRecordNumber);
    auto* dialog = new QDialog(&window_);
    dialog->setObjectName(QStringLiteral("xiugaijiluWindow"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("修改记录"));
    auto* scope = new QComboBox(dialog);
    scope->setObjectName(QStringLiteral("xiugaijiluScope"));
    const QString student = records.eof() ? QString()
                                          : QStringLiteral("%1 %2").arg(records.textAt(records.position(), 1),
                                                                         records.textAt(records.position(), 3));
    // Entries carry their kind as data because the first two are optional: with no current record
    // but a selected column, the column entry sits at index 0 and still means kind 1.
    if (!records.eof() && keyField >= 0) scope->addItem(QStringLiteral("本学生：") + student.trimmed(), 0);
    const QString column = window_.state().selectedColumn;
    if (!column.isEmpty()) scope->addItem(QStringLiteral("本列：") + column, 1);
    scope->addItem(QStringLiteral("全部"), 2);
    auto* table = new QTableWidget(dialog);
    table->setObjectName(QStringLiteral("xiugaijiluTable"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setColumnCount(7);
    table->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("操作"), QStringLiteral("学生"),
                                      QStringLiteral("列"), QStringLiteral("原值"), QStringLiteral("新值"),
                                      QStringLiteral("状态")});
    table->horizontalHeader()->setStretchLastSection(true);
    // The log keeps earlier marks and deleted students: a book about to be shared
    // can leave without them.
    auto* clear = new QPushButton(QStringLiteral("清除修改记录"), dialog);
    clear->setObjectName(QStringLiteral("xiugaijiluClear"));
    auto* row = new QHBoxLayout;
    row->addWidget(scope, 1);
    row->addWidget(clear);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(row);
    layout->addWidget(table);
    // Taken once at opening, so the student entry keeps meaning the same record when the grid
    // moves on. The 0 is never used as a filter, as the student entry is then absent.
    const qint64 key = records.eof() || keyField < 0 ? 0 : records.valueAt(records.position(), keyField).toLongLong();
    // Captures by value because the function returns while the dialog is still open. The record
    // set is looked up anew at each call, and without a database the table keeps its rows.
    auto fill = [this, table, scope, key, column, keyField] {
        RecordSet& rs = window_.state().data1;
        if (!rs.db()) return;
        // Names come from the records as they are now, so a logged key no longer among them, say
        // 17, is shown as （已删除）第 17 号.
        QHash<qint64, QString> who;
        if (keyField >= 0)
            for (int row = 0; row < rs.recordCount(); ++row)
                who.insert(rs.valueAt(row, keyField).toLongLong(),
                           QStringLiteral("%1 %2").arg(rs.textAt(row, 1), rs.textAt(row, 3)).trimmed());
        const int kind = scope->currentData().toInt();
        // Kind 0 filters by record key and kind 1 by column; kind 2 passes neither and lists the
        // whole table's history.
        const QList<LoggedChange> lines =
            ChangeLog(*rs.db()).history(kGradeTable, kind == 0 ? std::optional<qint64>(key) : std::nullopt,
                                        kind == 1 ? column : QString());
        static const QHash<QString, QString> kinds = {{QStringLiteral("insert"), QStringLiteral("新增")},
                                                      {QStringLiteral("delete"), QStringLiteral("删除")}};
        table->setRowCount(int(lines.size()));
        for (int r = 0; r < lines.size(); ++r) {
            const LoggedChange& c = lines[r];
            const QString name = who.value(c.rowKey, QStringLiteral("（已删除）第 %1 号").arg(c.rowKey));
            const QString state = c.state == 0 ? QString() : QStringLiteral("已撤销");
            // Inserted and deleted rows get their kind after the operation's name, as in 删除学生（删除）;
            // other changes show the name alone.
            const QStringList cells = {c.at,   c.opName + (kinds.contains(c.kind) ? QStringLiteral("（%1）").arg(kinds[c.kind]) : QString()),
                                       name,   c.column,
                                       cellText(c.oldValue), cellText(c.newValue), state};
            for (int k = 0; k < cells.size(); ++k) table->setItem(r, k, new QTableWidgetItem(cells[k]));
        }
        table->resizeColumnsToContents();
    };
    // Connected after the entries are added, since adding the first one changes the current index;
    // the direct fill() call below does the first reading. The dialog as context ends both
    // connections when it is destroyed.
    connect(scope, &QComboBox::currentIndexChanged, dialog, fill);
    connect(clear, &QPushButton::clicked, dialog, [this, dialog, fill] { clearHistory(dialog, fill); });
    fill();
    dialog->resize(760, 420);
    dialog->show();
}

}  // namespace velmora
