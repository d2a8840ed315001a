/*
 * Builds two dialogs that gather decisions and leave acting on them to whoever opened them. In
 * PacketDialog books_ is the source: adding or removing a book changes it, then showBooks()
 * rebuilds the three list widgets from it and enable() sets the Ok button from the ticks. The
 * accessors read the widgets at the time of the call. MergeDialog works on its own copy of the
 * plan: the combo box in a conflict row writes its choice straight into plan_, and showChoices()
 * counts what is still open.
 */
#include "collect/ui/PacketDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Files.h"
#include "shell/ui/UserDialogs.h"

namespace velmora::collect {

namespace {

// The raw text goes into Qt::UserRole because an empty name is shown as a placeholder; checkedOf()
// reads it back from there, so the placeholder does not reach a caller. The list is cleared before
// the predicate is first asked, so the predicate must work from a snapshot and not look at the
// list's own ticks.
void fillCheckList(QListWidget* list, const QStringList& items, const std::function<bool(const QString&)>& checked) {
    list->clear();
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text.isEmpty() ? QStringLiteral("（无班级）") : text, list);
        item->setData(Qt::UserRole, text);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked(text) ? Qt::Checked : Qt::Unchecked);
    }
}

QListWidget* checkList(const QString& name) {
    auto* list = new QListWidget;
    list->setObjectName(name);
    return list;
}

QStringList checkedOf(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) out << list->item(i)->data(Qt::UserRole).toString();
    return out;
}

// Indexed by Choice: the combo index is cast to Choice and chooseAll() casts back, so the order
// here must match the enumerators' values.
const QStringList kChoiceTexts = {QStringLiteral("未决定"), QStringLiteral("保留成绩册"), QStringLiteral("取收集表")};

}  // namespace

// books must hold at least one entry, since showBooks() takes the subjects from books_.first().
PacketDialog::PacketDialog(QList<BookOutline> books, Reader read, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), books_(std::move(books)), read_(std::move(read)), dialogs_(dialogs) {
    setObjectName(QStringLiteral("packetDialog"));
    setWindowTitle(QStringLiteral("发出成绩收集表"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("为任课教师写出一份收集表：学生名单和所选科目现在的成绩。\n"
                                            "教师填好交回后，用“文件 → 收回成绩收集表…”三方合并回各成绩册，两边都改过的成绩逐一由您决定。"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // A teacher who marks the subject for several classes gets one packet for all
    // of them: the year group's other books are added here.
    auto* bookBox = new QGroupBox(QStringLiteral("成绩册（一位教师教几个班时，可把同年级其他班的成绩册一起加入）"));
    auto* bookRow = new QHBoxLayout(bookBox);
    bookList_ = new QListWidget;
    bookList_->setObjectName(QStringLiteral("packetBooks"));
    bookList_->setMaximumHeight(fontMetrics().height() * 6);
    bookRow->addWidget(bookList_, 1);
    auto* bookButtons = new QVBoxLayout;
    auto* add = new QPushButton(QStringLiteral("添加成绩册…"));
    add->setObjectName(QStringLiteral("packetAddBook"));
    remove_ = new QPushButton(QStringLiteral("移除"));
    remove_->setObjectName(QStringLiteral("packetRemoveBook"));
    bookButtons->addWidget(add);
    bookButtons->addWidget(remove_);
    bookButtons->addStretch(1);
    bookRow->addLayout(bookButtons);
    layout->addWidget(bookBox);
    connect(add, &QPushButton::clicked, this, [this] {
        addBooks(dialogs_.openFileNames(this, QStringLiteral("成绩册文件(*.vmb)|*.vmb"),
                                         QStringLiteral("添加同年级其他班的成绩册（可一次选择多个）")));
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        const int row = bookList_->currentRow();
        // Refuses -1 (no current row) as well as row 0, which must stay so that books_ never runs
        // empty.
        if (row <= 0 || row >= books_.size()) return;
        books_.removeAt(row);
        showBooks();
    });
    connect(bookList_, &QListWidget::currentRowChanged, this, [this](int row) { remove_->setEnabled(row > 0); });

    auto* lists = new QHBoxLayout;
    auto* subjectBox = new QGroupBox(QStringLiteral("科目"));
    (new QVBoxLayout(subjectBox))->addWidget(subjects_ = checkList(QStringLiteral("packetSubjects")));
    auto* classBox = new QGroupBox(QStringLiteral("班级"));
    (new QVBoxLayout(classBox))->addWidget(classes_ = checkList(QStringLiteral("packetClasses")));
    lists->addWidget(subjectBox);
    lists->addWidget(classBox);
    layout->addLayout(lists, 1);
    auto* form = new QGroupBox(QStringLiteral("收集表的格式"));
    auto* formLayout = new QVBoxLayout(form);
    workbook_ = new QRadioButton(QStringLiteral("Excel 工作簿（.xlsx）：给没有 Velmora 的教师，成绩单元格按满分检查"));
    workbook_->setObjectName(QStringLiteral("packetXlsx"));
    auto* book = new QRadioButton(QStringLiteral("Velmora 成绩册（.vmb）：教师用 Velmora 打开录入"));
    book->setObjectName(QStringLiteral("packetVmb"));
    workbook_->setChecked(true);
    formLayout->addWidget(workbook_);
    formLayout->addWidget(book);
    layout->addWidget(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QStringLiteral("发出…"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(subjects_, &QListWidget::itemChanged, this, &PacketDialog::enable);
    connect(classes_, &QListWidget::itemChanged, this, &PacketDialog::enable);
    // Runs after bookList_, remove_, both check lists and ok_ exist, because it touches all of
    // them. On this first call no class is known yet, so each class starts ticked and no subject
    // does.
    showBooks();
    // A lone subject leaves nothing to choose, so it starts ticked. Signals are live again here,
    // and the change reaches enable() through itemChanged, which can turn Ok on.
    if (subjects_->count() == 1) subjects_->item(0)->setCheckState(Qt::Checked);
    resize(620, 560);
}

void PacketDialog::addBooks(const QStringList& paths) {
    const QString title = QStringLiteral("添加成绩册");
    bool added = false;
    for (const QString& path : paths) {
        // books_ grows within the loop, so a file named twice in one selection is caught the
        // second time. sameFile() also recognises the same file under another path.
        const auto listed = std::find_if(books_.cbegin(), books_.cend(),
                                         [&](const BookOutline& b) { return sameFile(b.path, path); });
        if (listed != books_.cend()) {
            dialogs_.message(this, QStringLiteral("%1 已在列表中。").arg(QFileInfo(path).fileName()), title);
            continue;
        }
        BookOutline outline;
        QString error;
        if (!read_(path, &outline, &error)) {
            dialogs_.message(this, error, title, Buttons::Ok, Icon::Exclamation);
            continue;
        }
        books_.append(std::move(outline));
        added = true;
    }
    if (added) showBooks();
}

// The lists follow the books: the subjects every book has (a packet hands out
// only a column each book can take back), every book's classes; what the teacher
// ticked stays ticked, a class that comes with an added book is ticked.
void PacketDialog::showBooks() {
    bookList_->clear();
    for (int i = 0; i < books_.size(); ++i) {
        const QString name = QFileInfo(books_[i].path).fileName();
        bookList_->addItem(i == 0 ? QStringLiteral("%1（当前成绩册）").arg(name) : name);
        bookList_->item(i)->setToolTip(QDir::toNativeSeparators(books_[i].path));
    }
    remove_->setEnabled(false);

    // The ticks are read before the lists are refilled, as refilling clears them.
    const QStringList ticked = checkedOf(subjects_);
    QStringList subjects;
    // Keeps the first book's order. With 语文, 数学, 英语 in the first book and 数学, 英语 in the second, 数学
    // and 英语 remain; a tick on 语文 is forgotten, so it comes back unticked if the second book is
    // removed.
    for (const QString& s : books_.first().subjects) {
        bool everywhere = true;
        for (const BookOutline& b : books_) everywhere = everywhere && b.subjects.contains(s);
        if (everywhere) subjects << s;
    }
    QStringList classes;
    for (const BookOutline& b : books_)
        for (const QString& c : b.classes)
            if (!classes.contains(c)) classes << c;
    // Being new and being unticked have to be told apart. If 1班 is ticked, 2班 is unticked and an
    // added book brings 3班, then known holds 1班 and 2班, unticked holds 2班, and the refilled list
    // has 1班 and 3班 ticked. A class that left with its book is forgotten and comes back ticked.
    QSet<QString> known, unticked;
    for (int i = 0; i < classes_->count(); ++i) {
        const QString c = classes_->item(i)->data(Qt::UserRole).toString();
        known.insert(c);
        if (classes_->item(i)->checkState() != Qt::Checked) unticked.insert(c);
    }
    // Filling emits itemChanged for item after item, which would run enable() on half-filled
    // lists; the blockers hold that back until the function ends, and enable() is called once by
    // hand instead.
    const QSignalBlocker quietSubjects(subjects_), quietClasses(classes_);
    fillCheckList(subjects_, subjects, [&](const QString& s) { return ticked.contains(s); });
    fillCheckList(classes_, classes, [&](const QString& c) { return !known.contains(c) || !unticked.contains(c); });
    enable();
}

void PacketDialog::enable() {
    ok_->setEnabled(!checkedOf(subjects_).isEmpty() && !checkedOf(classes_).isEmpty());
}

QStringList PacketDialog::books() const {
    QStringList paths;
    for (const BookOutline& b : books_) paths << b.path;
    return paths;
}

QStringList PacketDialog::subjects() const { return checkedOf(subjects_); }

QStringList PacketDialog::classes() const {
    // With three classes, two ticks give two names and three ticks give an empty list. No ticks
    // would give an empty list too, but Ok is disabled then, so after Ok an empty list can only
    // mean all of them.
    const QStringList chosen = checkedOf(classes_);
    return chosen.size() == classes_->count() ? QStringList() : chosen;
}

bool PacketDialog::asWorkbook() const { return workbook_->isChecked(); }

MergeDialog::MergeDialog(MergePlan plan, QWidget* parent) : QDialog(parent), plan_(std::move(plan)) {
    setObjectName(QStringLiteral("mergeDialog"));
    setWindowTitle(QStringLiteral("收回成绩收集表"));
    auto* layout = new QVBoxLayout(this);
    QStringList head{QStringLiteral("收集表 %1（%2）→ 成绩册 %3")
                         .arg(plan_.packetFile, plan_.columns.join(QStringLiteral("、")), plan_.bookFile),
                     QStringLiteral("只在收集表中改动、将写入的：%1　　只在成绩册中改动、保留的：%2　　两边改成一样的：%3")
                         .arg(plan_.writes.size())
                         .arg(plan_.keptBook)
                         .arg(plan_.agreed)};
    head += plan_.notes;
    auto* summary = new QLabel(head.join(QLatin1Char('\n')));
    summary->setObjectName(QStringLiteral("mergeSummary"));
    summary->setWordWrap(true);
    layout->addWidget(summary);

    // Conflicts take the first rows and plain writes follow: with 2 decisions and 3 writes, rows 0
    // and 1 are conflicts and rows 2 to 4 are writes. The row of a conflict is thus its index in
    // plan_.decisions, which chooseAll() relies on.
    table_ = new QTableWidget(int(plan_.decisions.size() + plan_.writes.size()), 6);
    table_->setObjectName(QStringLiteral("mergeTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("学生"), QStringLiteral("项目"), QStringLiteral("发出时"),
                                       QStringLiteral("成绩册"), QStringLiteral("收集表"), QStringLiteral("采用")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    auto put = [this](int row, int column, const QString& text) {
        table_->setItem(row, column, new QTableWidgetItem(text));
    };
    for (int i = 0; i < plan_.decisions.size(); ++i) {
        const Decision& d = plan_.decisions[i];
        put(i, 0, d.student);
        put(i, 1, d.column.isEmpty() ? kindText(d.kind) : QStringLiteral("%1（%2）").arg(d.column, kindText(d.kind)));
        put(i, 2, d.base);
        put(i, 3, d.ours);
        put(i, 4, d.theirs);
        auto* choice = new QComboBox;
        // The items go in before the handler is connected: filling an empty combo box moves its
        // index to 0 and emits currentIndexChanged, and showChoices() would then use count_, which
        // is created further down.
        choice->addItems(kChoiceTexts);
        // i is captured by value and indexes plan_.decisions for the dialog's whole life, so that
        // list must not be reordered or resized once the rows exist.
        connect(choice, &QComboBox::currentIndexChanged, this, [this, i](int index) {
            plan_.decisions[i].choice = Choice(index);
            showChoices();
        });
        table_->setCellWidget(i, 5, choice);
    }
    // What merges without a question is listed too: nothing is written unseen.
    const QColor quiet = palette().color(QPalette::Disabled, QPalette::Text);
    for (int k = 0; k < plan_.writes.size(); ++k) {
        const int row = int(plan_.decisions.size()) + k;
        const CellWrite& w = plan_.writes[k];
        put(row, 0, w.student);
        put(row, 1, w.column);
        put(row, 2, w.base);
        // A plain write means the book still has the handed-out value, so w.base fills both
        // columns.
        put(row, 3, w.base);
        put(row, 4, w.text);
        put(row, 5, QStringLiteral("取收集表（只有收集表改了）"));
        for (int c = 0; c < 6; ++c) table_->item(row, c)->setForeground(quiet);
    }
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);

    auto* choices = new QHBoxLayout;
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("mergeCount"));
    choices->addWidget(count_, 1);
    auto* theirs = new QPushButton(QStringLiteral("冲突都取收集表"));
    theirs->setObjectName(QStringLiteral("allTheirs"));
    auto* ours = new QPushButton(QStringLiteral("冲突都保留成绩册"));
    ours->setObjectName(QStringLiteral("allOurs"));
    connect(theirs, &QPushButton::clicked, this, [this] { chooseAll(Choice::Theirs); });
    connect(ours, &QPushButton::clicked, this, [this] { chooseAll(Choice::Ours); });
    choices->addWidget(theirs);
    choices->addWidget(ours);
    theirs->setEnabled(!plan_.decisions.isEmpty());
    ours->setEnabled(!plan_.decisions.isEmpty());
    layout->addLayout(choices);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("收回"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    showChoices();
    resize(820, 480);
}

// Goes through the combo boxes and not plan_ directly, so that the display and the plan change
// together: setCurrentIndex() fires the handler, which stores the choice and recounts. Earlier
// single choices are overwritten; a row already at that choice emits nothing.
void MergeDialog::chooseAll(Choice choice) {
    for (int i = 0; i < plan_.decisions.size(); ++i)
        if (auto* box = qobject_cast<QComboBox*>(table_->cellWidget(i, 5))) box->setCurrentIndex(int(choice));
}

void MergeDialog::showChoices() {
    // Conflicts may stay open, so this count changes the label and does not disable Ok.
    const int open = plan_.undecided();
    count_->setText(plan_.decisions.isEmpty() ? QStringLiteral("没有冲突。")
                    : open ? QStringLiteral("还有 %1 处没有决定：收回时不写入它们，下次收回这份收集表时仍会列出。").arg(open)
                           : QStringLiteral("每处都已决定。"));
}

}  // namespace velmora::collect
