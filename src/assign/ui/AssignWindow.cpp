/*
 * Shows the assigned marks of a year group and lets the teacher change what they are worked out
 * from. A control edits request_ or writes 选科 into the books and then calls refresh(), which reads
 * the books again, assigns, and rebuilds the tabs through showTables(). Saving and printing take
 * their content from tables_, the list the tabs were built from, so they agree with what is on
 * screen. The constructor loads nothing, so refresh() has to succeed once before the window is
 * shown.
 */
#include "assign/ui/AssignWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "analysis/ui/AnalysisWindow.h"
#include "assign/AssignCommand.h"
#include "assign/ChoiceSheet.h"
#include "core/Files.h"
#include "exchange/TablesXlsx.h"
#include "gradebook/Schema.h"
#include "shell/AppState.h"
#include "shell/ui/RoomHost.h"
#include "shell/ui/SaveCloseRow.h"
#include "shell/ui/UserDialogs.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

const QString kTitle = QStringLiteral("等级赋分");
// Caption and patterns are separated by a bar, in the same form as the filters in save().
const QString kTables = QStringLiteral("表格文件(*.xlsx;*.xls;*.csv)|*.xlsx;*.xls;*.csv");

// The parent owns the button, and the object name lets it be found with findChild.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

// Builds empty controls only; the caller runs refresh() next and deletes the window if that fails.
AssignWindow::AssignWindow(const QStringList& books, Db* openBook, const QString& openPath, bool editAllowed,
                           RoomHost& host, QWidget* owner)
    : QWidget(owner), books_(books), openBook_(openBook), openPath_(openPath), editAllowed_(editAllowed),
      dialogs_(host.dialogs()) {
    setObjectName(QStringLiteral("assignForm"));
    setWindowTitle(kTitle);
    // Keeps this a window of its own; with an owner as parent it would otherwise be drawn inside
    // the owner.
    setWindowFlags(Qt::Window);
    // The window frees itself when closed, so whoever creates it with new keeps no pointer for
    // later.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("赋分方案："), this));
    scheme_ = new QComboBox(this);
    scheme_->setObjectName(QStringLiteral("assignScheme"));
    controls->addWidget(scheme_);
    QPushButton* choices = button(QStringLiteral("assignChoices"), QStringLiteral("导入选科…"), this);
    QPushButton* edit = button(QStringLiteral("assignEditChoice"), QStringLiteral("修改选科…"), this);
    QPushButton* lines = button(QStringLiteral("assignCutLines"), QStringLiteral("导入联考分数线…"), this);
    QPushButton* noLines = button(QStringLiteral("assignNoCutLines"), QStringLiteral("不用联考分数线"), this);
    for (QPushButton* b : {choices, edit, lines, noLines}) controls->addWidget(b);
    auto* fileMarks = new QCheckBox(QStringLiteral("用导入文件中的赋分"), this);
    fileMarks->setObjectName(QStringLiteral("assignFileMarks"));
    fileMarks->setToolTip(QStringLiteral("成绩从阅卷平台导入、文件带有各科赋分时（如联考按全体考生赋分），用文件中的赋分"));
    controls->addWidget(fileMarks);
    controls->addStretch();
    // request_ is changed before refresh(), because the assignment reads its options from there.
    connect(fileMarks, &QCheckBox::toggled, this, [this](bool on) {
        request_.fileMarks = on;
        QString why;
        if (!refresh(&why)) report(why);
    });
    connect(choices, &QPushButton::clicked, this, &AssignWindow::importChoices);
    connect(edit, &QPushButton::clicked, this, &AssignWindow::editChoice);
    connect(lines, &QPushButton::clicked, this, &AssignWindow::importCutLines);
    connect(noLines, &QPushButton::clicked, this, [this] {
        request_.cutLines.clear();
        QString why;
        if (!refresh(&why)) report(why);
    });
    // activated comes only from the user's own choice. refresh() clears and refills this box, and
    // a signal such as currentIndexChanged would call refresh() again from inside itself.
    connect(scheme_, &QComboBox::activated, this, [this] {
        const QString before = request_.scheme;
        request_.scheme = scheme_->currentText();
        request_.cutLines.clear();  // lines name the levels of the scheme they were read for
        QString why;
        if (!refresh(&why)) {
            request_.scheme = before;
            report(why);
        }
    });

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("assignStatus"));
    status_->setWordWrap(true);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("assignTabs"));

    QHBoxLayout* buttons = saveCloseRow(this, QStringLiteral("assign"), &AssignWindow::save);
    // There are no charts to offer. The print source is a function, so it picks up tables_ as they
    // are when it is called and not as they were when the window was built.
    host.addReportButtons(
            this, [] { return QList<ChartPlan>(); },
            [this] { return PrintSource{kTitle, {}, tables_, QString(), {}, QDate::currentDate()}; })
        .addToRow(buttons, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(status_);
    // The stretch of 1 gives the spare height to the tables.
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);
    resize(1180, 680);
}

void AssignWindow::report(const QString& text) { dialogs_.message(this, text, kTitle, Buttons::Ok, Icon::Exclamation); }

// Group and outcome are read into locals first and the members are replaced only after both steps
// succeed, which is how a failure leaves the window as it was.
bool AssignWindow::refresh(QString* error) {
    ChoiceGroup group;
    AssignOutcome outcome;
    if (!loadChoiceGroup(books_, &group, error) || !assignGroup(group, request_, &outcome, error)) return false;
    group_ = group;
    // The outcome carries the scheme really used. Storing its name keeps later calls of
    // resolveScheme() and the box below on that same scheme.
    request_.scheme = outcome.scheme.name;
    scheme_->clear();
    // The first scheme of a name wins: shipped ones, then the school's own, then those of the
    // request. A later one with the same name is not listed twice.
    for (const Scheme& s : shippedSchemes() + group_.ownSchemes + request_.moreSchemes)
        if (scheme_->findText(s.name) < 0) scheme_->addItem(s.name);
    scheme_->setCurrentText(outcome.scheme.name);
    QStringList names;
    for (const QString& b : books_) names << QFileInfo(b).fileName();
    QString status = QStringLiteral("年级：%1（%2 名学生）").arg(names.join(QStringLiteral("、"))).arg(group_.students.size());
    if (!request_.cutLines.isEmpty())
        status += QStringLiteral("；按联考分数线赋分：%1").arg(QStringList(request_.cutLines.keys()).join(QStringLiteral("、")));
    if (request_.fileMarks) status += QStringLiteral("；用导入文件中的赋分");
    status_->setText(status);
    showTables(assignTables(group_, outcome));
    return true;
}

void AssignWindow::showTables(const QList<AnalysisTable>& tables) {
    // Remembered before the pages go, so that a teacher looking at the third table stays on the
    // third after a refresh.
    const int current = tabs_->currentIndex();
    tables_ = tables;
    // removeTab() only detaches a page and leaves it a child of the tab widget, so without the
    // delete each refresh would leave a set of old tables behind.
    while (tabs_->count() > 0) {
        QWidget* page = tabs_->widget(0);
        tabs_->removeTab(0);
        delete page;
    }
    for (const AnalysisTable& t : tables_) tabs_->addTab(analysisTablePage(t, tabs_), t.title);
    // 0 is already current once the first tab is added, and -1 means there were no tabs before.
    if (current > 0) tabs_->setCurrentIndex(current);
}

// The tables follow one another, each closed by an extra line end; save() turns this text into GBK
// for the .txt form.
QString AssignWindow::text() const {
    QString text;
    for (const AnalysisTable& t : tables_) text += tableText(t) + QStringLiteral("\r\n");
    return text;
}

// The suffix of the chosen name decides the format, not the filter picked: xlsx holds all tables,
// csv only the first, and any other suffix gets the plain text.
void AssignWindow::save() {
    const QString path = dialogs_.saveFileName(
        this,
        QStringLiteral("文本文件(*.txt)|*.txt|CSV 文件，等级赋分表(*.csv)|*.csv|Excel 工作簿，全部表格(*.xlsx)|*.xlsx"), 1,
        true, lastSaveName_);
    if (path.isEmpty()) return;
    QString why;
    // Two tests guard the books: the path may be one of this year group's, or an existing file may
    // pass checkGradeBook() as some other grade book. A name that does not exist yet skips the
    // second test.
    const bool overBook = std::any_of(books_.begin(), books_.end(), [&](const QString& b) { return sameFile(path, b); }) ||
                          (QFileInfo(path).isFile() && checkGradeBook(path, &why));
    if (overBook) {
        report(QStringLiteral("%1 是成绩册，不会用报表覆盖它。请另选文件名。").arg(path));
        return;
    }
    // Kept for the next save dialog, whether or not the write below succeeds.
    lastSaveName_ = path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool saved = suffix == QLatin1String("xlsx")
                           ? writeTablesXlsx(path, tables_, QString(), &why)
                           : writeWholeFile(path, suffix == QLatin1String("csv") ? tableCsv(tables_.first()) : toGbk(text()), &why);
    if (!saved) report(QStringLiteral("存盘失败：%1\n%2").arg(path, why));
}

// byBook runs parallel to books_, entry b holding the row keys and 选科 for books_[b]. The first
// book that fails ends the loop, and its path is put into *error.
bool AssignWindow::keepChoices(const QList<QHash<qint64, QString>>& byBook, QString* error) {
    for (int b = 0; b < books_.size() && b < byBook.size(); ++b) {
        // A book with nothing to write is passed over, so its protection cannot stop the others.
        if (byBook[b].isEmpty()) continue;
        QString why;
        // The book open in the main window is written through that window's connection; the others
        // are given by path.
        const bool open = openBook_ && sameFile(books_[b], openPath_);
        // Set ahead, because without editing rights the && below skips saveChoices() and nothing
        // else would give a reason.
        if (open && !editAllowed_) why = QStringLiteral("成绩册设有修改保护，选科不能写入；请先登录。");
        const bool ok = open ? editAllowed_ && saveChoices(*openBook_, byBook[b], &why, true)
                             : saveChoices(books_[b], byBook[b], &why);
        // The path is added only when the reason does not already begin with it.
        if (!ok) {
            *error = why.startsWith(books_[b]) ? why : books_[b] + QStringLiteral(": ") + why;
            return false;
        }
    }
    return true;
}

// Reads the whole list before writing anything: a bad scheme, file or row ends here with the books
// untouched.
void AssignWindow::importChoices() {
    const QString path = dialogs_.openFileName(this, kTables);
    if (path.isEmpty()) return;
    Scheme scheme;
    QList<QStringList> rows;
    QList<ChoiceEntry> entries;
    QString why;
    // The order matters: readChoiceRows() needs the kind of the scheme to know which combinations
    // are valid. The chain stops at the first failure, so why holds that step's reason.
    if (!resolveScheme(group_, request_, &scheme, &why) || !readTableFile(path, &rows, &why) ||
        !readChoiceRows(rows, scheme.kind, &entries, &why)) {
        report(QStringLiteral("没有导入选科：%1").arg(why));
        return;
    }
    const ChoicePlan plan = planChoices(group_, entries);
    if (!keepChoices(plan.byBook, &why)) {
        report(QStringLiteral("没有导入选科：%1").arg(why));
        return;
    }
    QString summary = QStringLiteral("%1 名学生的选科已记入成绩册。").arg(plan.matched);
    if (!plan.unmatched.isEmpty())
        summary += QStringLiteral("\n选科表中 %1 行没有对上学生：%2").arg(plan.unmatched.size()).arg(plan.unmatched.join(QStringLiteral("、")));
    // The 选科 are already in the books by now, so a failed refresh is added to the summary and not
    // reported as a failed import.
    if (!refresh(&why)) summary += QStringLiteral("\n\n") + why;
    dialogs_.message(this, summary, kTitle);
}

// The lines are read against the scheme in use, since they name its levels, and they stay in
// request_ without being written to a book.
void AssignWindow::importCutLines() {
    const QString path = dialogs_.openFileName(this, kTables);
    if (path.isEmpty()) return;
    Scheme scheme;
    QList<QStringList> rows;
    QHash<QString, CutLines> lines;
    QString why;
    if (!resolveScheme(group_, request_, &scheme, &why) || !readTableFile(path, &rows, &why) ||
        !readCutLines(rows, scheme, &lines, &why)) {
        report(QStringLiteral("没有使用分数线：%1").arg(why));
        return;
    }
    // Put back if the group cannot be assigned with the new lines, so that request_ still matches
    // the tables on screen.
    const QHash<QString, CutLines> before = request_.cutLines;
    request_.cutLines = lines;
    if (!refresh(&why)) {
        request_.cutLines = before;
        report(why);
    }
}

// Works on the student selected in the first tab, whose source rows stand in the order of
// group_.students.
void AssignWindow::editChoice() {
    auto* view = tabs_->count() ? tabs_->widget(0)->findChild<QTableView*>() : nullptr;
    const QModelIndex at = view ? view->currentIndex() : QModelIndex();
    if (!at.isValid()) {
        dialogs_.message(this, QStringLiteral("请先在“等级赋分”表中选中一名学生。"), kTitle);
        tabs_->setCurrentIndex(0);
        return;
    }
    // The view can be sorted, so its row is not the student's index. If sorting brings students[4]
    // to the top, at.row() is 0 and mapToSource() gives 4 back.
    const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(view->model());
    const int row = proxy ? proxy->mapToSource(at).row() : at.row();
    if (row < 0 || row >= group_.students.size()) return;
    // A reference into group_, which refresh() replaces: it must not be used after the last line
    // of this method.
    const ChoiceStudent& s = group_.students[row];
    Scheme scheme;
    QString why;
    if (!resolveScheme(group_, request_, &scheme, &why)) return report(why);
    // The box starts with the fourth column of the student's row; value() yields an empty text if
    // the row or column is not there.
    const QString typed = dialogs_.inputBox(
        this,
        QStringLiteral("%1（%2）的选科组合，如 物化生、史政地%3：")
            .arg(s.name, s.cls, scheme.kind == ChoiceKind::AnyThree ? QStringLiteral("、物化技") : QString()),
        kTitle, tables_.first().rows.value(row).value(3));
    // Blank input counts as cancelling, so a 选科 cannot be emptied from here.
    if (typed.trimmed().isEmpty()) return;
    Choice choice;
    if (!parseChoice(typed, scheme.kind, &choice, &why))
        return report(QStringLiteral("选科“%1”不合 %2 方案：%3。").arg(typed.trimmed(), choiceKindText(scheme.kind), why));
    // One list entry per book with only the student's own filled; keepChoices() skips the empty
    // ones.
    QList<QHash<qint64, QString>> byBook(books_.size());
    byBook[s.book].insert(s.id, choice.text());
    if (!keepChoices(byBook, &why) || !refresh(&why)) report(why);
}

}  // namespace velmora
