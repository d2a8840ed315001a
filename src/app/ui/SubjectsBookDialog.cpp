/*
 * Lets the user pick a ready-made subject list or compose one, and creates a grade book from it.
 * The two radio buttons enable one of two frames, and that enabled state is the only record of the
 * chosen way: create reads it to decide where the subjects come from. Both ways then pass the same
 * check before createNewBook is called. A successful creation hides the dialog with its contents,
 * while closing it by any route ends in closeEvent and deletes it.
 */
#include "app/ui/SubjectsBookDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/MainWindow.h"
#include "app/ui/NewBook.h"
#include "gradebook/NewBook.h"
#include "gradebook/Schema.h"
#include "shell/AppState.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Enter in the subject box must not create a book.
    b->setAutoDefault(false);
    return b;
}

// The option has no caption of its own; the label beside it stands in. So chooseWay can grey the
// label of the way not chosen while its button stays enabled for switching back.
QHBoxLayout* wayRow(QRadioButton* option, QLabel* label) {
    auto* row = new QHBoxLayout;
    row->addWidget(option);
    row->addWidget(label);
    row->addStretch();
    return row;
}

}  // namespace

SubjectsBookDialog::SubjectsBookDialog(MainWindow& window) : QDialog(&window), window_(window) {
    setObjectName(QStringLiteral("dorForm2"));
    setWindowTitle(QStringLiteral("新建各科成绩册"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(songFont(10.5));

    option1_ = new QRadioButton(this);
    option1_->setObjectName(QStringLiteral("Option1"));
    label1_ = new QLabel(QStringLiteral("通过选择新建"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    option2_ = new QRadioButton(this);
    option2_->setObjectName(QStringLiteral("Option2"));
    label2_ = new QLabel(QStringLiteral("自定义新建"), this);
    label2_->setObjectName(QStringLiteral("Label2"));
    // Both frames must exist before an option is checked, because chooseWay uses them without a
    // null check.
    frame2_ = buildTemplateFrame();
    frame1_ = buildCustomFrame();
    QPushButton* command2 = button(this, QStringLiteral("Command2"), QStringLiteral("确定(&O)"));
    QPushButton* command1 = button(this, QStringLiteral("Command1"), QStringLiteral("取消(&C)"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(command2);
    buttons->addWidget(command1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(wayRow(option1_, label1_));
    layout->addWidget(frame2_);
    layout->addLayout(wayRow(option2_, label2_));
    layout->addWidget(frame1_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // toggled also fires for the button that goes off, so only the one going on acts. The
    // connections come before the initial setChecked below, which relies on them to set the
    // frames' enabled state.
    connect(option1_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) chooseWay(true);
    });
    connect(option2_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) chooseWay(false);
    });
    connect(command2, &QPushButton::clicked, this, &SubjectsBookDialog::create);
    connect(command1, &QPushButton::clicked, this, &SubjectsBookDialog::close);

    // Load: the custom way.
    option2_->setChecked(true);
}

QGroupBox* SubjectsBookDialog::buildTemplateFrame() {
    auto* frame = new QGroupBox(QStringLiteral("通过选择新建"), this);
    frame->setObjectName(QStringLiteral("Frame2"));
    combo2_ = new QComboBox(frame);
    combo2_->setObjectName(QStringLiteral("Combo2"));
    combo2_->setPlaceholderText(QStringLiteral("请选择成绩册"));
    // The items stand in the order of bookTemplates(), since create uses the combo's index to look
    // the template up there.
    for (const BookTemplate& t : bookTemplates()) combo2_->addItem(t.caption);
    // Index -1 shows the placeholder and is what create takes as nothing chosen.
    combo2_->setCurrentIndex(-1);
    combo2_->setMinimumContentsLength(12);
    auto* row = new QHBoxLayout(frame);
    row->addWidget(combo2_);
    row->addStretch();
    return frame;
}

QGroupBox* SubjectsBookDialog::buildCustomFrame() {
    auto* frame = new QGroupBox(
        QStringLiteral("自定义新建 在列表中选科目 （如无可输入）然后单击添加 "), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    combo1_ = new QComboBox(frame);
    combo1_->setObjectName(QStringLiteral("Combo1"));
    combo1_->setEditable(true);
    // A typed subject stays in the edit field and does not join the choices; addSubject reads the
    // field's text.
    combo1_->setInsertPolicy(QComboBox::NoInsert);
    combo1_->addItems(subjectChoices());
    combo1_->setCurrentText(QStringLiteral("语文"));
    combo1_->setMaxVisibleItems(16);
    combo1_->setMinimumContentsLength(6);
    QPushButton* command3 = button(frame, QStringLiteral("Command3"), QStringLiteral("添加(&A)"));
    QPushButton* command4 = button(frame, QStringLiteral("Command4"), QStringLiteral("删除(&D)"));
    list1_ = new QListWidget(frame);
    list1_->setObjectName(QStringLiteral("List1"));
    list1_->setMinimumHeight(twips(3000));
    auto* grid = new QGridLayout(frame);
    grid->addWidget(combo1_, 0, 0);
    grid->addWidget(command3, 1, 0);
    grid->addWidget(command4, 2, 0);
    grid->setRowStretch(3, 1);
    // The list spans the stretching fourth row as well, which keeps the combo and buttons together
    // at the top.
    grid->addWidget(list1_, 0, 1, 4, 1);
    connect(command3, &QPushButton::clicked, this, &SubjectsBookDialog::addSubject);
    connect(command4, &QPushButton::clicked, this, &SubjectsBookDialog::removeSubject);
    return frame;
}

void SubjectsBookDialog::chooseWay(bool templates) {
    frame2_->setEnabled(templates);
    label1_->setEnabled(templates);
    frame1_->setEnabled(!templates);
    label2_->setEnabled(!templates);
}

// Takes the text as it stands, repeated or not; the list is checked as a whole when create runs.
void SubjectsBookDialog::addSubject() {
    list1_->addItem(combo1_->currentText());
}

void SubjectsBookDialog::removeSubject() {
    const QList<QListWidgetItem*> selected = list1_->selectedItems();
    if (selected.isEmpty()) return;
    // Deleting a QListWidgetItem also takes it out of its list, so no takeItem is needed.
    delete selected.first();
    // Nothing stays chosen after a removal, so a second 删除 removes nothing.
    list1_->clearSelection();
    list1_->setCurrentRow(-1, QItemSelectionModel::Clear);
}

QStringList SubjectsBookDialog::subjectList() const {
    QStringList subjects;
    for (int i = 0; i < list1_->count(); ++i) subjects << list1_->item(i)->text();
    return subjects;
}

void SubjectsBookDialog::create() {
    QStringList subjects = subjectList();
    // With the template way enabled, the hand-made list is replaced here but stays in the widget
    // for later.
    if (frame2_->isEnabled()) {
        const int chosen = combo2_->currentIndex();
        if (chosen < 0) {
            window_.dialogs().message(
                this, QStringLiteral("请先在“通过选择新建”下面的列表中选择要新建的成绩册。"),
                kAppTitle);
            return;
        }
        subjects = bookTemplates().at(chosen).subjects;
    }
    const QString problem = checkSubjectList(subjects);
    if (!problem.isEmpty()) {
        window_.dialogs().message(this, problem, kAppTitle);
        return;
    }
    // Hiding does not send a close event, so the choices survive. When no book was created, the
    // dialog stays open for another try.
    if (createNewBook(window_, subjectsFields(subjects), NewBookKind::AllSubjects)) hide();
}

// Esc arrives here, and QDialog's own version would only hide the dialog. closeEvent in turn must
// not call the base version, which calls reject again.
void SubjectsBookDialog::reject() {
    close();
}

void SubjectsBookDialog::closeEvent(QCloseEvent* event) {
    // Closing unloads the dialog: the next 各科成绩册 starts with a fresh one.
    setObjectName(QString());
    event->accept();
    // Deletion waits for the event loop because the dialog is still handling its own event; the
    // name is cleared above so that a lookup by name does not find it meanwhile.
    deleteLater();
}

}  // namespace velmora
