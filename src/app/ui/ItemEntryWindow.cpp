/*
 * Takes the question scores of one subject, student by student, from the keyboard. Enter in the
 * number box finds the student and clears typed_; Enter in the score box adds the typed scores to
 * typed_ until the paper is complete, and then store writes them and the next number is proposed.
 * row_ says which student is being entered, with -1 for none, and auId_ is the key under which the
 * scores are kept. stored_ mirrors the saved scores, so the table can show old and new ones
 * together without reading the book again.
 */
#include "app/ui/ItemEntryWindow.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/Entry.h"
#include "app/ui/EditCommands.h"
#include "app/ui/GradeEntry.h"
#include "app/ui/MainWindow.h"
#include "exam/ExamBook.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/ExamTables.h"
#include "gradebook/ItemTables.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Sqlite.h"
#include "shell/AppState.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

// The values are row numbers of the table, so their order has to match the vertical header labels
// set in the constructor.
enum TableRow { kFullRow, kKeyRow, kStoredRow, kTypedRow };

// Shift+Enter and the keypad's Enter count as well; combined with Ctrl, Alt or Meta the key is
// left to other handling.
bool isEnter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Gives the cell text for question q, blank when no score exists or the list is shorter than the
// paper. A null response means that no letters were recorded, and the mark stands alone; an empty
// one means unanswered and shows as a dash. Letters AB with a mark of 4 read "AB 4".
QString scoreText(const items::StudentItems& items, int q) {
    if (q >= int(items.scores.size()) || !items.scores[q]) return QString();
    const QString letters = q < items.responses.size() ? items.responses[q] : QString();
    const QString score = markText(*items.scores[q]);
    if (letters.isNull()) return score;
    return QStringLiteral("%1 %2").arg(letters.isEmpty() ? QStringLiteral("-") : letters, score);
}

}  // namespace

// Builds the window around copies of the questions and stored scores, and notes the path of the
// open book so that findStudent can tell when another one has taken its place.
ItemEntryWindow::ItemEntryWindow(MainWindow& window, const QString& subject, const QList<items::Question>& questions,
                                 const QHash<qint64, items::StudentItems>& stored)
    : QWidget(&window),
      window_(window),
      subject_(subject),
      book_(window.state().data1.path()),
      questions_(questions),
      stored_(stored) {
    setObjectName(QStringLiteral("itemEntryForm"));
    setWindowTitle(QStringLiteral("小题分录入：%1").arg(subject));
    // The Window flag makes this a window of its own although it has a parent; the main window
    // still owns it.
    setWindowFlags(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(songFont(10.5));

    table_ = new QTableWidget(4, int(questions.size()), this);
    table_->setObjectName(QStringLiteral("itemEntryTable"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table is for display. Without focus it cannot draw the keys away from the two line
    // edits.
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setVerticalHeaderLabels(
        {QStringLiteral("满分"), QStringLiteral("答案"), QStringLiteral("原得分"), QStringLiteral("本次")});
    QStringList labels;
    for (int q = 0; q < questions.size(); ++q) {
        labels << questions[q].label;
        table_->setItem(kFullRow, q, new QTableWidgetItem(markText(questions[q].fullMarks)));
        table_->setItem(kKeyRow, q, new QTableWidgetItem(questions[q].key));
        // Every cell gets an item here, because showStudent writes through item() without testing
        // for null.
        for (int r : {kStoredRow, kTypedRow}) table_->setItem(r, q, new QTableWidgetItem);
        for (int r = 0; r < 4; ++r) table_->item(r, q)->setTextAlignment(Qt::AlignCenter);
    }
    table_->setHorizontalHeaderLabels(labels);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setMinimumSectionSize(44);
    // The rows take their final height first, since the fixed height below is computed from the
    // length of the vertical header.
    table_->resizeRowsToContents();
    // The four rows whole, and room for the scroll bar of a long paper.
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() + table_->verticalHeader()->length() +
                           table_->horizontalScrollBar()->sizeHint().height() + 2 * table_->frameWidth() + 2);

    number_ = new QLineEdit(this);
    number_->setObjectName(QStringLiteral("itemNumber"));
    scores_ = new QLineEdit(this);
    scores_->setObjectName(QStringLiteral("itemScores"));
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("itemName"));
    prompt_ = new QLabel(QStringLiteral("输入学号后回车"), this);
    prompt_->setObjectName(QStringLiteral("itemPrompt"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("itemStatus"));
    status_->setWordWrap(true);
    status_->setMinimumHeight(QFontMetrics(font()).lineSpacing() * 2);
    auto* help = new QLabel(
        QStringLiteral("录入方法：输入学号--回车，再按题号顺序输入各题得分，空格分开（如 8 6 10 4.5），也可每题一回车；"
                       "选择题可输入所选字母（A-D，多选如 AB），按答案计分，未答输入 -。Esc 重新输入本生。"),
        this);
    help->setWordWrap(true);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("学号"), this), 0, 0);
    fields->addWidget(number_, 0, 1);
    fields->addWidget(name_, 0, 2);
    fields->addWidget(prompt_, 1, 0, 1, 3);
    fields->addWidget(new QLabel(QStringLiteral("得分"), this), 2, 0);
    fields->addWidget(scores_, 2, 1, 1, 2);
    fields->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(help);
    layout->addWidget(table_);
    layout->addLayout(fields);
    layout->addWidget(status_);
    layout->addStretch(1);

    number_->installEventFilter(this);
    scores_->installEventFilter(this);
    // Scores can be typed only after a student was found; findStudent enables the box.
    scores_->setEnabled(false);
    // The width grows by 56 for each question within limits: 10 questions give 680, 5 would give
    // 400 and are raised to 640, 20 would give 1240 and are cut to 1000.
    resize(std::clamp(120 + 56 * int(questions.size()), 640, 1000), sizeHint().height() + 20);
    number_->setFocus();
}

bool ItemEntryWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched != number_ && watched != scores_) || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (isEnter(key)) {
        if (watched == number_) findStudent();
        else takeScores();
        return true;
    }
    if (watched == scores_ && key->key() == Qt::Key_Escape) {
        // Esc drops only what was typed for this student. row_ stays, so entry starts over at the
        // first question, and the saved scores are not touched.
        typed_.start(int(questions_.size()));
        showStudent();
        scores_->clear();
        say(QStringLiteral("重新输入本生的小题分"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ItemEntryWindow::say(const QString& text, bool refusal) {
    status_->setStyleSheet(refusal ? QStringLiteral("color: #b00000") : QString());
    status_->setText(text);
}

void ItemEntryWindow::findStudent() {
    RecordSet& records = window_.state().data1;
    if (!records.isBound() || records.path() != book_) {
        // Scores typed here belong to the book the window was opened on.
        say(QStringLiteral("打开的成绩册已经换了，请关闭本窗口，重新打开“小题分录入”。"), true);
        return;
    }
    const StudentSearch search =
        velmora::findStudent(records, number_->text(), EditCommands::of(window_).passOverOddNumbers());
    // The previous student is forgotten before the outcome is looked at. After a failed search
    // takeScores finds -1 and ignores whatever is typed.
    row_ = -1;
    switch (search.outcome) {
        case StudentSearch::Outcome::NotANumber:
        case StudentSearch::Outcome::Empty:
            return;
        case StudentSearch::Outcome::Stopped:
        case StudentSearch::Outcome::NotFound:
            // The record set moves to the row the search ended on even when it failed, and the
            // message is made for that place.
            records.moveTo(search.row);
            say(searchMissText(records, search, number_->text()), true);
            name_->clear();
            scores_->setEnabled(false);
            number_->selectAll();
            return;
        case StudentSearch::Outcome::Found:
            break;
    }
    records.moveTo(search.row);
    row_ = search.row;
    // Scores are saved and looked up under Au_ID, not under the student number that was typed.
    auId_ = records.valueAt(row_, records.fieldIndex(QStringLiteral("Au_ID"))).toLongLong();
    typed_.start(int(questions_.size()));
    showStudent();
    say(QString());
    scores_->setEnabled(true);
    scores_->clear();
    scores_->setFocus();
}

void ItemEntryWindow::showStudent() {
    const RecordSet& records = window_.state().data1;
    const QString mark = row_ >= 0 ? records.shownText(row_, records.fieldIndex(subject_)) : QString();
    name_->setText(row_ < 0 ? QString()
                            : QStringLiteral("%1　%2：%3")
                                  .arg(records.textAt(row_, records.fieldIndex(QStringLiteral("姓名"))), subject_,
                                       mark.isEmpty() ? QStringLiteral("（空）") : mark));
    // A student without saved scores yields a default-constructed value, and scoreText turns its
    // missing scores into blank cells.
    const items::StudentItems stored = stored_.value(auId_);
    for (int q = 0; q < questions_.size(); ++q) {
        table_->item(kStoredRow, q)->setText(row_ < 0 ? QString() : scoreText(stored, q));
        table_->item(kTypedRow, q)->setText(scoreText(typed_.items, q));
        // The question awaiting its score is coloured; the empty brush clears the colour from the
        // others, including the one just filled.
        table_->item(kTypedRow, q)->setBackground(q == typed_.next ? QColor(0xff, 0xf2, 0xb0) : QBrush());
    }
    // Once all scores are in, next lies past the last question, so there is no cell to scroll to
    // and no question to ask for.
    if (typed_.next < questions_.size()) {
        table_->scrollToItem(table_->item(kTypedRow, typed_.next));
        prompt_->setText(QStringLiteral("请输入%1的得分").arg(items::questionPrompt(questions_[typed_.next])));
    }
}

void ItemEntryWindow::takeScores() {
    if (row_ < 0) return;
    if (scores_->text().trimmed().isEmpty()) return;
    QString why;
    // One line may hold several scores or a single one. On a paper of three questions, "8 6 10"
    // and three separate Enters both fill it.
    if (!items::takeTypedLine(questions_, scores_->text(), &typed_, &why)) {
        // The refused line is selected, so the corrected one replaces it.
        say(why, true);
        scores_->selectAll();
        return;
    }
    scores_->clear();
    showStudent();
    if (!typed_.complete()) {
        say(QString());
        return;
    }
    // A failed store keeps row_ and leaves the score box enabled, so Esc can start the same
    // student again.
    if (store()) {
        // The focus goes to the number box before the score box is disabled, because Qt moves the
        // focus on by itself when its holder is disabled.
        proposeNextNumber(number_);
        scores_->setEnabled(false);
        // With no current student, a further Enter cannot store the same scores twice.
        row_ = -1;
        prompt_->setText(QStringLiteral("输入学号后回车"));
    }
}

bool ItemEntryWindow::store() {
    RecordSet& records = window_.state().data1;
    Db* db = records.db();
    const QString title = QStringLiteral("小题分录入");
    const int field = records.fieldIndex(subject_);
    // The sum is dereferenced without a test, so store must be called only with complete scores,
    // as takeScores does.
    const double sum = *items::itemSum(typed_.items);
    const QString name = records.textAt(row_, records.fieldIndex(QStringLiteral("姓名")));
    const QString stored = records.shownText(row_, field);
    // An empty mark is filled with the sum unasked, and a mark equal to the sum is left alone.
    // Only a difference, such as 85 stored against a sum of 87, brings up the question.
    bool writeMark = stored.isEmpty();
    if (!stored.isEmpty() && stored != markText(sum)) {
        writeMark = window_.dialogs().message(
                        this,
                        QStringLiteral("%1 的%2成绩是 %3，小题合计是 %4。\n改为小题合计吗？选“否”则保留 %3。")
                            .arg(name, subject_, stored, markText(sum)),
                        title, Buttons::YesNo) == Answer::Yes;
    }
    QString error;
    bool ok = false;
    if (db) {
        // The tables come first when the book has none yet, so that the log sees the
        // scores themselves go in.
        if (!hasTable(*db, kItemScoreTable)) {
            Transaction make(*db);
            ok = ensureItemTables(*db, &error) && make.commit(&error);
        } else {
            // Without a database ok stays false and error empty, so the failure shows in the
            // status line alone.
            ok = true;
        }
    }
    if (ok) {
        ChangeLog::Operation logged(db, title);
        // The subject mark and the question scores share one transaction, and the commit is
        // reached only if both were written, so they cannot part ways.
        Transaction tx(*db);
        ok = (!writeMark || records.writeTyped(row_, field, markText(sum), &error)) &&
             items::saveStudentItems(*db, subject_, questions_, auId_, typed_.items, &error) && tx.commit(&error);
        // The record set may already carry a mark that was not committed; reading it again brings
        // it back in line with the book.
        if (!ok) records.requery();
    }
    if (!ok) {
        // A mark the exam's rules refuse was already explained where it was refused.
        if (!error.isEmpty())
            window_.dialogs().message(this, QStringLiteral("%1 的小题分没有保存：%2").arg(name, error), title, Buttons::Ok,
                                      Icon::Exclamation);
        say(QStringLiteral("%1 的小题分没有保存").arg(name), true);
        return false;
    }
    // Updated only after the commit, so finding this student again shows the scores that were
    // really saved.
    stored_[auId_] = typed_.items;
    EditCommands::of(window_).marksChanged();
    say(QStringLiteral("已保存 %1：小题合计 %2%3")
            .arg(name, markText(sum),
                 writeMark ? QStringLiteral("，%1成绩为 %2").arg(subject_, markText(sum))
                           : QStringLiteral("，%1成绩保留 %2").arg(subject_, stored)));
    return true;
}

}  // namespace velmora
