/*
 * Lets a teacher edit a subject's questions as plain text cells and hands them on as a checked
 * list. Questions become rows in the constructor, and adding or removing touches only the table;
 * nothing leaves the window until save parses all rows and passes the result to the callback given
 * at construction. A failure at either step leaves the typed cells as they were, while success
 * redraws the table from the parsed list.
 */
#include "items/ui/QuestionTableWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include "items/ItemEntry.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/UserDialogs.h"

namespace velmora::items {

QuestionTableWindow::QuestionTableWindow(const QString& subject, const QList<Question>& questions,
                                         UserDialogs& dialogs, Save save, QWidget* owner)
    : QWidget(owner), subject_(subject), dialogs_(dialogs), save_(std::move(save)) {
    setObjectName(QStringLiteral("questionTableForm"));
    setWindowTitle(QStringLiteral("试题与双向细目表：%1").arg(subject));
    setWindowFlags(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(songFont(10.5));

    const QStringList header = questionTableHeader();
    const QList<QStringList> rows = questionTableRows(questions);
    table_ = new QTableWidget(int(rows.size()), int(header.size()), this);
    table_->setObjectName(QStringLiteral("questionTable"));
    table_->setHorizontalHeaderLabels(header);
    // value(c) gives an empty string where a row is shorter than the header, so each cell still
    // gets an item.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < header.size(); ++c) table_->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c : {0, 1, 2, 3}) table_->setColumnWidth(c, 72);
    table_->setColumnWidth(4, 260);
    table_->setColumnWidth(5, 90);
    table_->horizontalHeader()->setStretchLastSection(true);

    // The levels named in the help come from abilityLevels(), so the text follows that list.
    auto* help = new QLabel(
        QStringLiteral("答案：选择题填 A-D（多选题填几个字母，如 AC），非选择题留空。少选得分：多选题选对但不全时得满分的几成"
                       "（留空为 0.5，即一半），选错得 0。知识点可填几个，用顿号分开。能力层次：%1。")
            .arg(abilityLevels().join(QStringLiteral("、"))),
        this);
    help->setWordWrap(true);

    auto button = [this](const QString& text, const QString& name, void (QuestionTableWindow::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(QStringLiteral("添加题目"), QStringLiteral("questionAdd"), &QuestionTableWindow::addQuestion));
    buttons->addWidget(
        button(QStringLiteral("删除题目"), QStringLiteral("questionRemove"), &QuestionTableWindow::removeQuestions));
    buttons->addStretch();
    buttons->addWidget(button(QStringLiteral("保存"), QStringLiteral("questionSave"), &QuestionTableWindow::save));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("questionClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(help);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(760, 480);
}

void QuestionTableWindow::addQuestion() {
    const int r = table_->rowCount();
    table_->insertRow(r);
    // The next number after the last one typed, as a paper numbers its questions.
    bool whole = false;
    // whole tells a plain number from other labels. After "12" the new row is 13; after "12(1)" as
    // the fifth row toInt fails and the row's own position, 6, is used; an empty table starts at
    // 1.
    const int last = r > 0 && table_->item(r - 1, 0) ? table_->item(r - 1, 0)->text().trimmed().toInt(&whole) : 0;
    const QString previousFull = r > 0 && table_->item(r - 1, 1) ? table_->item(r - 1, 1)->text() : QString();
    // insertRow creates no items, so they must exist before the setText calls below use them.
    for (int c = 0; c < table_->columnCount(); ++c) table_->setItem(r, c, new QTableWidgetItem);
    table_->item(r, 0)->setText(QString::number(whole || r == 0 ? last + 1 : r + 1));
    // Full marks are carried over from the row above, since neighbouring questions often share
    // them.
    table_->item(r, 1)->setText(previousFull);
    table_->setCurrentCell(r, 0);
}

void QuestionTableWindow::removeQuestions() {
    QSet<int> rows;
    // Several selected cells of one row collapse into a single entry, so that row is removed once.
    for (const QTableWidgetItem* item : table_->selectedItems()) rows.insert(item->row());
    // With nothing selected, the row holding the cursor is removed instead.
    if (rows.isEmpty() && table_->currentRow() >= 0) rows.insert(table_->currentRow());
    QList<int> ordered(rows.begin(), rows.end());
    // Rows go from the bottom up because each removal shifts the rows below it. For rows 1 and 3,
    // removing 1 first would move 3 to 2, and the second call would take the wrong question.
    std::sort(ordered.begin(), ordered.end(), std::greater<int>());
    for (int r : ordered) table_->removeRow(r);
}

void QuestionTableWindow::save() {
    QList<QStringList> rows;
    for (int r = 0; r < table_->rowCount(); ++r) {
        QStringList cells;
        // A cell without an item is read as empty text, so each row has a value for each column.
        for (int c = 0; c < table_->columnCount(); ++c) cells << (table_->item(r, c) ? table_->item(r, c)->text() : QString());
        rows << cells;
    }
    const QString title = windowTitle();
    QList<Question> questions;
    QString error;
    if (!questionsFromTable(rows, &questions, &error)) {
        dialogs_.message(this, error, title, Buttons::Ok, Icon::Exclamation);
        return;
    }
    // The callback may return false with an empty error; the save then ends without a message and
    // the typed rows stay.
    if (!save_(questions, &error)) {
        if (!error.isEmpty()) dialogs_.message(this, error, title, Buttons::Ok, Icon::Exclamation);
        return;
    }
    // The table shows the paper as stored: labels and keys as the book holds them.
    const QList<QStringList> shown = questionTableRows(questions);
    // The row count is fitted to the parsed list first, so the loop fills exactly the rows that
    // exist; setItem deletes the item it replaces.
    table_->setRowCount(int(shown.size()));
    for (int r = 0; r < shown.size(); ++r)
        for (int c = 0; c < table_->columnCount(); ++c) table_->setItem(r, c, new QTableWidgetItem(shown[r].value(c)));
}

}  // namespace velmora::items
