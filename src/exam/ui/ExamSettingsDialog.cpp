/*
 * Builds the exam settings dialog and moves values between its widgets, the text form and the open
 * book. fill() puts settings into the widgets, at first those of the overlay's book and later
 * those copied from another book. confirm() collects the texts, has readSettingsForm check them,
 * saves them and makes the overlay read the book again. Schemes read from a file wait in
 * newSchemes_ until such a save, so cancelling leaves the book unchanged.
 */
#include "exam/ui/ExamSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "assign/AssignCommand.h"
#include "assign/ChoiceSheet.h"
#include "exam/SettingsForm.h"
#include "exam/ui/ExamOverlay.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/RecordSet.h"
#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// The column order is a contract: fill() writes and confirm() reads the cells by index, 0 for the
// subject to 5 for the low line.
const QStringList kSubjectHeads = {QStringLiteral("科目"), QStringLiteral("满分"), QStringLiteral("优秀"),
                                   QStringLiteral("良好"), QStringLiteral("及格"), QStringLiteral("低分")};

// The object name lets a widget be found with findChild; the parent owns the edit.
QLineEdit* lineEdit(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// A table cell without an item gives a null pointer, read here as empty text.
QString cellText(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

// Builds all widgets first and fills them last. The two pick functions are optional, and the
// button for each appears only when it is given.
ExamSettingsDialog::ExamSettingsDialog(RecordSet& records, ExamOverlay& overlay, QWidget* parent,
                                       std::function<QString()> pickBook, std::function<QString()> pickTable)
    : QDialog(parent), records_(records), overlay_(overlay) {
    setObjectName(QStringLiteral("examForm"));
    setWindowTitle(QStringLiteral("考试设置"));

    auto* exam = new QGroupBox(QStringLiteral("考试"), this);
    auto* examLayout = new QHBoxLayout(exam);
    name_ = lineEdit(QStringLiteral("examName"), exam);
    name_->setPlaceholderText(QStringLiteral("如 期中考试"));
    date_ = lineEdit(QStringLiteral("examDate"), exam);
    date_->setPlaceholderText(QStringLiteral("如 2026-11-05"));
    examLayout->addWidget(new QLabel(QStringLiteral("名称："), exam));
    examLayout->addWidget(name_, 2);
    examLayout->addWidget(new QLabel(QStringLiteral("日期："), exam));
    examLayout->addWidget(date_, 1);

    auto* shares = new QGroupBox(QStringLiteral("分数线（占满分的百分比）"), this);
    auto* sharesLayout = new QHBoxLayout(shares);
    // Index i means the same line here, in shareKeys, in shares_ and in the arrays of fill() and
    // confirm(): excellent, good, pass, low.
    const char16_t* shareNames[] = {u"优秀 ≥", u"良好 ≥", u"及格 ≥", u"低分 <"};
    const char* shareKeys[] = {"shareExcellent", "shareGood", "sharePass", "shareLow"};
    for (int i = 0; i < 4; ++i) {
        shares_[i] = lineEdit(QString::fromLatin1(shareKeys[i]), shares);
        shares_[i]->setMaximumWidth(60);
        sharesLayout->addWidget(new QLabel(QString::fromUtf16(shareNames[i]), shares));
        sharesLayout->addWidget(shares_[i]);
        sharesLayout->addWidget(new QLabel(QStringLiteral("%"), shares));
    }
    sharesLayout->addStretch();

    auto* subjects = new QGroupBox(QStringLiteral("各科满分；分数线按分数设定时填四个分数，空着则按上面的百分比"), this);
    auto* subjectsLayout = new QVBoxLayout(subjects);
    // Starts without rows; fill() makes one for each mark column of the open book.
    subjects_ = new QTableWidget(0, int(kSubjectHeads.size()), subjects);
    subjects_->setObjectName(QStringLiteral("subjectTable"));
    subjects_->setHorizontalHeaderLabels(kSubjectHeads);
    subjects_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    subjects_->verticalHeader()->hide();
    subjects_->setMinimumHeight(150);
    subjectsLayout->addWidget(subjects_);

    auto* rules = new QGroupBox(QStringLiteral("标记与成绩"), this);
    auto* rulesLayout = new QFormLayout(rules);
    // Radio buttons with the same parent exclude each other, so this container makes the two a
    // pair and checking one clears the other.
    auto* voided = new QWidget(rules);
    auto* voidedLayout = new QHBoxLayout(voided);
    voidedLayout->setContentsMargins(0, 0, 0, 0);
    voidedSat_ = new QRadioButton(QStringLiteral("计为实考，记 0 分"), voided);
    voidedSat_->setObjectName(QStringLiteral("voidedSat"));
    voidedAbsent_ = new QRadioButton(QStringLiteral("按缺考统计"), voided);
    voidedAbsent_->setObjectName(QStringLiteral("voidedAbsent"));
    voidedLayout->addWidget(voidedSat_);
    voidedLayout->addWidget(voidedAbsent_);
    voidedLayout->addStretch();
    rulesLayout->addRow(QStringLiteral("作弊："), voided);
    halfMarks_ = new QCheckBox(QStringLiteral("成绩可带一位小数（如 84.5）"), rules);
    halfMarks_->setObjectName(QStringLiteral("halfMarks"));
    rulesLayout->addRow(QStringLiteral("半分："), halfMarks_);
    hideRanks_ = new QCheckBox(QStringLiteral("不公布排名（导出时不含名次，教师在成绩册中仍可见）"), rules);
    hideRanks_->setObjectName(QStringLiteral("hideRanks"));
    rulesLayout->addRow(QStringLiteral("排名："), hideRanks_);
    rulesLayout->addRow(new QLabel(QStringLiteral("标记可录入文字或代码：%1").arg(statusCodesText()), rules));

    auto* grades = new QGroupBox(QStringLiteral("等级"), this);
    auto* gradesLayout = new QFormLayout(grades);
    gradeMode_ = new QComboBox(grades);
    gradeMode_->setObjectName(QStringLiteral("gradeMode"));
    // The order must match the values of GradeMode, because fill() casts the mode to an index and
    // confirm() casts the index back. An entry inserted in the middle would shift the stored
    // meaning.
    gradeMode_->addItems({QStringLiteral("不用等级"), QStringLiteral("按得分率"), QStringLiteral("按名次比例")});
    gradesLayout->addRow(QStringLiteral("评定方式："), gradeMode_);
    letterShares_ = lineEdit(QStringLiteral("letterShares"), grades);
    gradesLayout->addRow(QStringLiteral("A、B、C、D 得分率下限（%）："), letterShares_);
    rankShares_ = lineEdit(QStringLiteral("rankShares"), grades);
    gradesLayout->addRow(QStringLiteral("A、B、C、D、E 人数比例（%）："), rankShares_);
    assignScheme_ = new QComboBox(grades);
    assignScheme_->setObjectName(QStringLiteral("assignScheme"));
    // The visible text is for the teacher; the item data is what gets saved. This entry carries an
    // empty name, which stands for no scheme.
    assignScheme_->addItem(QStringLiteral("不用（不是新高考选科考试）"), QString());
    // Without an open database the chooser offers just the entry above.
    for (const QString& name : records_.db() ? schemeNames(*records_.db()) : QStringList()) assignScheme_->addItem(name, name);
    auto* schemeRow = new QWidget(grades);
    auto* schemeLayout = new QHBoxLayout(schemeRow);
    schemeLayout->setContentsMargins(0, 0, 0, 0);
    schemeLayout->addWidget(assignScheme_, 1);
    gradesLayout->addRow(QStringLiteral("新高考等级赋分方案："), schemeRow);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("errorLabel"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #b00000"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确 定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("取 消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // The dialog closes on success alone; after a refusal it stays open with the typed texts and
    // the reason.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (confirm()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (pickBook) {
        QPushButton* copy = buttons->addButton(QStringLiteral("从其他成绩册复制…"), QDialogButtonBox::ActionRole);
        copy->setObjectName(QStringLiteral("copyButton"));
        // pickBook is captured by value because the constructor's parameter is gone by the time
        // the button is clicked.
        connect(copy, &QPushButton::clicked, this, [this, pickBook] {
            const QString path = pickBook();
            QString why;
            // An empty path is a cancelled choice: the form and the message stay as they are.
            if (path.isEmpty()) return;
            if (copyFrom(path, &why))
                error_->setText(QStringLiteral("已从“%1”复制，按“确 定”保存。").arg(QFileInfo(path).fileName()));
            else
                error_->setText(QStringLiteral("没有复制：%1").arg(why));
        });
    }

    if (pickTable) {
        auto* readTable = new QPushButton(QStringLiteral("读入学校的方案表…"), schemeRow);
        readTable->setObjectName(QStringLiteral("schemeFileButton"));
        readTable->setToolTip(QStringLiteral("列：方案、选科方式、等级、人数比例%、赋分上限、赋分下限，每个等级一行，从高到低"));
        schemeLayout->addWidget(readTable);
        connect(readTable, &QPushButton::clicked, this, [this, pickTable] {
            const QString path = pickTable();
            QString why;
            if (path.isEmpty()) return;
            // Success needs no text here, since readSchemeFile sets its own message; copyFrom
            // leaves that to its caller.
            if (!readSchemeFile(path, &why)) error_->setText(QStringLiteral("没有读入：%1").arg(why));
        });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(exam);
    layout->addWidget(shares);
    // The stretch gives the spare height to the subject table when the dialog grows.
    layout->addWidget(subjects, 1);
    layout->addWidget(rules);
    layout->addWidget(grades);
    layout->addWidget(error_);
    layout->addWidget(buttons);
    resize(640, 720);
    // Has to follow the building of the widgets and the loading of the scheme names, as fill()
    // writes to the former and searches the latter.
    fill(overlay_.book().settings);
}

// Loads the other book completely before touching the form, so a failure at any step keeps what
// was typed. The other database is held by a local unique_ptr and released on return.
bool ExamSettingsDialog::copyFrom(const QString& bookPath, QString* error) {
    QList<FieldDef> fields;
    const std::unique_ptr<Db> db = openBookToRead(bookPath, &fields, error);
    if (!db) return false;
    ExamBook other;
    if (!ExamBook::load(*db, &other, error)) return false;
    // A book can load well and still have no settings; filling from it would replace the teacher's
    // entries with values nobody had set.
    if (!other.hasSettings) {
        *error = QStringLiteral("%1：这个成绩册没有考试设置。").arg(QFileInfo(bookPath).fileName());
        return false;
    }
    // fill() asks for this book's mark columns, so subjects found only in the other book drop out.
    fill(other.settings);
    return true;
}

// Both reading steps work on local lists, so a refused table leaves newSchemes_ and the chooser
// alone. The schemes then wait in memory for confirm().
bool ExamSettingsDialog::readSchemeFile(const QString& path, QString* error) {
    QList<QStringList> rows;
    QList<Scheme> read;
    if (!readTableFile(path, &rows, error)) return false;
    if (!readOwnSchemeTable(rows, &read, error)) {
        *error = QFileInfo(path).fileName() + QStringLiteral("：") + *error;
        return false;
    }
    QStringList names;
    for (const Scheme& s : read) {
        // A scheme read again under the same name replaces the waiting one: reading a corrected
        // table twice leaves one scheme to save, not two.
        auto same = std::find_if(newSchemes_.begin(), newSchemes_.end(), [&](const Scheme& n) { return n.name == s.name; });
        if (same != newSchemes_.end()) *same = s;
        else newSchemes_ << s;
        // A name the chooser already has, perhaps from the book itself, gets no second entry, yet
        // its new definition is still waiting to be saved.
        if (assignScheme_->findData(s.name) < 0) assignScheme_->addItem(s.name, s.name);
        names << QStringLiteral("%1（%2，%3 个等级）").arg(s.name, choiceKindText(s.kind)).arg(s.levels.size());
    }
    // Relies on a successful read giving at least one scheme.
    assignScheme_->setCurrentIndex(assignScheme_->findData(read.first().name));
    error_->setText(QStringLiteral("已读入方案 %1，按“确 定”保存到成绩册。").arg(names.join(QStringLiteral("、"))));
    return true;
}

// Overwrites every field of the form but leaves newSchemes_ alone, so schemes read earlier are
// still saved after a copy.
void ExamSettingsDialog::fill(const ExamSettings& settings) {
    QStringList columns;
    for (int f = 0; f < records_.fieldCount(); ++f)
        if (isMarkColumn(records_.field(f))) columns << records_.fieldName(f);
    const SettingsForm form = settingsForm(settings, columns);
    name_->setText(form.name);
    date_->setText(form.date);
    const QString* shares[] = {&form.excellent, &form.good, &form.pass, &form.low};
    for (int i = 0; i < 4; ++i) shares_[i]->setText(*shares[i]);
    // Sets the exact number of rows, so a second fill leaves no old rows behind.
    subjects_->setRowCount(int(form.subjects.size()));
    for (int r = 0; r < form.subjects.size(); ++r) {
        const SettingsForm::Subject& s = form.subjects[r];
        const QString cells[] = {s.column, s.fullMarks, s.excellent, s.good, s.pass, s.low};
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The name is read back in confirm() as the key of the subject's full marks and lines,
            // so it must not be edited.
            if (c == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // The table takes ownership of the item and deletes the one it replaces.
            subjects_->setItem(r, c, item);
        }
    }
    (form.voidedCountsAsSat ? voidedSat_ : voidedAbsent_)->setChecked(true);
    halfMarks_->setChecked(form.halfMarks);
    hideRanks_->setChecked(form.hideRanks);
    gradeMode_->setCurrentIndex(int(form.gradeMode));
    letterShares_->setText(form.letterShares);
    rankShares_->setText(form.rankShares);
    // A scheme name the chooser does not know is added first. Otherwise findData would give -1,
    // nothing would be selected, and the next save would store no scheme in place of the name.
    if (assignScheme_->findData(form.assignScheme) < 0) assignScheme_->addItem(form.assignScheme, form.assignScheme);
    assignScheme_->setCurrentIndex(assignScheme_->findData(form.assignScheme));
}

// Needs an open database, which confirm() checks before calling.
bool ExamSettingsDialog::saveSettings(const ExamSettings& settings, QString* error) {
    // The school's schemes and the settings that choose one go in together, or neither.
    Db& db = *records_.db();
    // Declared before the transaction and therefore destroyed after it, so the named operation
    // spans the whole save.
    const ChangeLog::Operation logged(&db, QStringLiteral("考试设置"));
    Transaction transaction(db);
    // Stops at the first failure: commit is reached only when the schemes, if there are any, and
    // the settings have both been written. Otherwise the transaction goes out of scope uncommitted
    // and error holds the reason.
    return (newSchemes_.isEmpty() || saveOwnSchemes(db, newSchemes_, error)) && saveExamSettings(db, settings, error) &&
           transaction.commit(error);
}

// The way back from fill(): widgets to text form, text form to checked settings, settings to the
// book. Nothing is written before the whole form has passed.
bool ExamSettingsDialog::confirm() {
    SettingsForm form;
    form.name = name_->text();
    form.date = date_->text();
    QString* shares[] = {&form.excellent, &form.good, &form.pass, &form.low};
    for (int i = 0; i < 4; ++i) *shares[i] = shares_[i]->text();
    // Takes the rows as they stand, with column 0 as the name under which readSettingsForm stores
    // the numbers.
    for (int r = 0; r < subjects_->rowCount(); ++r)
        form.subjects << SettingsForm::Subject{cellText(subjects_, r, 0), cellText(subjects_, r, 1),
                                               cellText(subjects_, r, 2), cellText(subjects_, r, 3),
                                               cellText(subjects_, r, 4), cellText(subjects_, r, 5)};
    form.voidedCountsAsSat = voidedSat_->isChecked();
    form.halfMarks = halfMarks_->isChecked();
    form.hideRanks = hideRanks_->isChecked();
    // Valid because the entries of the combo box stand in the order of GradeMode.
    form.gradeMode = GradeMode(gradeMode_->currentIndex());
    form.letterShares = letterShares_->text();
    form.rankShares = rankShares_->text();
    // Takes the item data, not the visible text, so the entry for no scheme gives an empty name
    // instead of its label.
    form.assignScheme = assignScheme_->currentData().toString();

    ExamSettings settings;
    QString why;
    // Comes first because saveSettings dereferences the database. In each failing case why carries
    // the reason down to the label.
    if (!records_.db()) why = QStringLiteral("没有打开成绩册。");
    else if (readSettingsForm(form, &settings, &why) && saveSettings(settings, &why)) {
        error_->clear();
        // Dropped only after a successful save; after a failed one the schemes are still there for
        // the next try.
        newSchemes_.clear();
        // The overlay must hold the new settings before dataChanged goes out, because views then
        // ask it for texts, colours and letters. The signal covers the whole grid, from the first
        // cell to the last, and is skipped when there are no rows, as there would be no valid
        // corner cells to name.
        overlay_.reload();
        // Letters and the half-mark rule change what the grid shows.
        if (records_.rowCount() > 0)
            emit records_.dataChanged(records_.index(0, 0),
                                      records_.index(records_.rowCount() - 1, records_.columnCount() - 1));
        return true;
    }
    error_->setText(QStringLiteral("没有保存：%1").arg(why));
    return false;
}

}  // namespace velmora
