/*
 * Builds a small fixed-size dialog that puts students into the open book and deletes itself when
 * closed. Its pages lie on top of each other and showOnly picks the visible one. Radio buttons
 * call choose, which sets wizardStep_ and the caption of command2_, and each click of command2_
 * runs next, which acts on that step. Numbering leads on to the names page, copying three columns
 * has its own page, and the other choices go straight to their work. The handlers share the main
 * window's data1 record set and the clipboard.
 */
#include "app/ui/RosterWizard.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>

#include "app/ui/DataGrid.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SpreadsheetPicture.h"
#include "import/ui/ImportMenu.h"
#include "shell/AppState.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/UserDialogs.h"
#include "gradebook/ChangeLog.h"

namespace velmora {

namespace {

const QString kOk = QStringLiteral("确 定");
const QString kNext = QStringLiteral("下一步");
const QString kManualTip = QStringLiteral("从键盘上手工输入学号、班级、姓名。");
const QString kCopyTip = QStringLiteral("从Excel中复制学号、班级、姓名（三列一次复制）");
const QString kHint = QStringLiteral("提示");
const QString kCopyThreeColumns =
    QStringLiteral("请先在Excel中复制学号、班级、姓名这三列（一次复制三列）");

// The clipboard as a spreadsheet on Windows hands it over: lines end in CR LF.
QString clipboardText() {
    return normalizeLineEnds(QGuiApplication::clipboard()->text());
}
// Emptied when the teacher is told to copy, so that text found later was put there after the
// instructions; emptied again after a paste that went through.
void clearClipboard() {
    QGuiApplication::clipboard()->clear();
}

void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

}  // namespace

RosterWizard::RosterWizard(MainWindow& window, bool appending)
    : QDialog(&window), window_(window), appending_(appending) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(appending ? QStringLiteral("添加学生") : QStringLiteral("输入学号、班级、姓名"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twips(4590), twips(3195));

    buildFirstPage();
    buildNumberingPage();
    buildNamesPage();
    buildThreeColumnPage();
    command2_ = new QPushButton(this);
    command2_->setObjectName(QStringLiteral("Command2"));
    place(command2_, 3120, 2640, 975, 375);
    connect(command2_, &QPushButton::clicked, this, &RosterWizard::next);

    // Load: the first page with 手工录入 chosen.
    wizardStep_ = 1;
    command2_->hide();
    // Checking the button emits toggled, and the handler from buildFirstPage calls choose(1, kOk),
    // which shows command2_ again. The push button therefore has to be created before this point.
    option1_->setChecked(true);
    showOnly(selFrame_);
    image2_->hide();
    // Adding to a book: 手工录入 can be confirmed at once.
    if (appending_) choose(1, kOk);
}

QGroupBox* RosterWizard::page(const QString& name, const QString& caption) {
    auto* frame = new QGroupBox(caption, this);
    frame->setObjectName(name);
    frame->setFont(songFont(10.5));
    place(frame, 120, 90, 4350, 2460);
    return frame;
}

// Radio buttons under one parent exclude each other, so the page given here also decides which
// choices form a group: Option5 and Option7 never uncheck those of the first page.
QRadioButton* RosterWizard::option(QGroupBox* page, const QString& name, const QString& caption,
                                   const QString& tip, int left, int top, int width) {
    auto* button = new QRadioButton(caption, page);
    button->setObjectName(name);
    button->setToolTip(tip);
    place(button, left, top, width, 315);
    return button;
}

void RosterWizard::buildFirstPage() {
    selFrame_ =
        page(QStringLiteral("selFrame"), QStringLiteral("请选择输入学号、班级、姓名的方法"));
    option1_ = option(selFrame_, QStringLiteral("Option1"), QStringLiteral("手工录入"), kManualTip,
                      360, 420, 3600);
    QRadioButton* option2 =
        option(selFrame_, QStringLiteral("Option2"), QStringLiteral("自动填写学号、班级"),
               QStringLiteral("自动填写学号、班级。"), 360, 780, 3600);
    QRadioButton* option3 =
        option(selFrame_, QStringLiteral("Option3"), QStringLiteral("从其它成绩册导入"),
               QStringLiteral("从另一个成绩册中导入学号、班级、姓名。"), 360, 1140, 3600);
    QRadioButton* option4 = option(selFrame_, QStringLiteral("Option4"),
                                   QStringLiteral("从Excel中复制"), kCopyTip, 360, 1500, 3600);
    // Beyond the four classic ways: students and marks from a results file at once.
    QRadioButton* option6 =
        option(selFrame_, QStringLiteral("Option6"), QStringLiteral("从表格文件导入学生和成绩"),
               QStringLiteral("从 .xlsx、.xls、.csv 文件导入学号、班级、姓名和成绩。"), 360, 1860, 3600);
    // Each pair is the step that next will run and the caption for it. Option6 carries step 5, so
    // object names and steps are separate numberings.
    const std::pair<QRadioButton*, std::pair<int16_t, QString>> choices[] = {
        {option1_, {1, kOk}}, {option2, {2, kNext}}, {option3, {3, kOk}}, {option4, {4, kNext}}, {option6, {5, kOk}}};
    for (const auto& [button, choice] : choices) {
        connect(button, &QRadioButton::toggled, this, [this, choice](bool on) {
            // toggled also fires for the button losing its mark; acting on that could put the old
            // choice's step back.
            if (on) choose(choice.first, choice.second);
        });
    }
}

// The label is named after its box: mid(4) cuts "Text" from "Text1", which gives "Label1". Both
// hang on autoFrame_, which must be created first.
QLineEdit* RosterWizard::numberBox(const QString& name, const QString& label, const QString& text,
                                   int left, int top) {
    auto* caption = new QLabel(label, autoFrame_);
    caption->setObjectName(QStringLiteral("Label") + name.mid(4));
    place(caption, left, top + 30, 1110, 330);
    auto* box = new QLineEdit(text, autoFrame_);
    box->setObjectName(name);
    place(box, left + 1110, top, 840, 360);
    return box;
}

void RosterWizard::buildNumberingPage() {
    autoFrame_ =
        page(QStringLiteral("autoFrame"), QStringLiteral("自动填写学号、班级--请选择输入"));
    text1_ = numberBox(QStringLiteral("Text1"), QStringLiteral("起始学号"), QStringLiteral("3010"),
                       150, 540);
    text2_ = numberBox(QStringLiteral("Text2"), QStringLiteral("学生数"), QStringLiteral("50"),
                       2220, 540);
    text3_ = numberBox(QStringLiteral("Text3"), QStringLiteral("班级名称"), QStringLiteral("三一"),
                       150, 1320);
    text4_ = numberBox(QStringLiteral("Text4"), QStringLiteral("学号递增数"), QStringLiteral("1"),
                       2220, 1320);
}

void RosterWizard::buildNamesPage() {
    nameFrame_ = page(QStringLiteral("nameFrame"), QStringLiteral("请选择输入学生姓名的方法"));
    QRadioButton* option5 = option(nameFrame_, QStringLiteral("Option5"),
                                   QStringLiteral("手工录入"), kManualTip, 180, 360, 1440);
    QRadioButton* option7 = option(nameFrame_, QStringLiteral("Option7"),
                                   QStringLiteral("从Excel中复制"), kCopyTip, 1740, 360, 2400);
    label5_ = new QLabel(nameFrame_);
    label5_->setObjectName(QStringLiteral("Label5"));
    label5_->setFont(songFont(9));
    label5_->setWordWrap(true);
    label5_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(label5_, 150, 750, 2580, 1650);
    image2_ = new SpreadsheetPicture(2, nameFrame_);
    image2_->setObjectName(QStringLiteral("Image2"));
    place(image2_, 2790, 750, 1440, 1560);
    connect(option5, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        choose(24, kOk);
        image2_->hide();
        label5_->clear();
    });
    connect(option7, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        choose(22, kNext);
        image2_->show();
        label5_->setText(
            QStringLiteral("请打开包含有本成绩册学生姓名的Excel文件,鼠标拖动选定姓名列中的学生姓名"
                           "(一次选定全部),然后在Excel窗口中复制,最后点击下一步"));
        // checkNamesCopied only tests for an empty clipboard, so older text has to go now or it
        // would be taken for the names.
        clearClipboard();
    });
}

void RosterWizard::buildThreeColumnPage() {
    xbxFrame_ = page(QStringLiteral("xbxFrame"), QStringLiteral("从Excel复制学号、班级、姓名 "));
    label6_ = new QLabel(xbxFrame_);
    label6_->setObjectName(QStringLiteral("Label6"));
    label6_->setFont(songFont(9));
    label6_->setWordWrap(true);
    label6_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(label6_, 150, 360, 2580, 2010);
    auto* picture = new SpreadsheetPicture(0, xbxFrame_);
    picture->setObjectName(QStringLiteral("Image1"));
    place(picture, 2790, 450, 1440, 1560);
}

void RosterWizard::showOnly(QGroupBox* shown) {
    for (QGroupBox* frame : {selFrame_, autoFrame_, nameFrame_, xbxFrame_})
        frame->setVisible(frame == shown);
}

// Arms the single button for its next click. It also enables it again, which the names page relies
// on, since fillNumbers leaves it disabled until a way of entering names is chosen.
void RosterWizard::choose(int16_t step, const QString& caption) {
    command2_->setText(caption);
    command2_->show();
    command2_->setEnabled(true);
    wizardStep_ = step;
}

// Two-digit steps start with the first-page choice they follow: 2 goes to 21, then 22 and 23 or
// 24, while 4 goes to 41. A handler that rejects its input keeps the step, so the same click can
// be tried again.
void RosterWizard::next() {
    switch (wizardStep_) {
        case 1:
        case 24:
            // By hand from the start: on the empty row after the last student;
            // names after numbering: on the first student just numbered.
            if (appending_) {
                const RecordSet& records = window_.state().data1;
                // recordCount() is one past the last student because rows count from 0: with 30
                // students it is 30, the grid's empty row.
                typeByHand(wizardStep_ == 1 ? records.recordCount() : records.position());
            }
            close();
            break;
        case 2:
            showNumberingPage();
            break;
        case 3:
            importFromBook();
            break;
        case 5: {
            // close() schedules the wizard's deletion, so the main window is taken out first and
            // the import uses nothing of the wizard afterwards.
            MainWindow& window = window_;
            close();
            importSpreadsheet(window);
            break;
        }
        case 4:
            showOnly(xbxFrame_);
            command2_->setText(kNext);
            label6_->setText(QStringLiteral(
                "请打开包含有本成绩册所需学号、班级、姓名的Excel文件,鼠标拖动选定姓学号、"
                "班级、姓名(一次选定全部),然后在Excel窗口中复制,最后点击下一步\""));
            wizardStep_ = 41;
            clearClipboard();
            break;
        case 21:
            fillNumbers();
            break;
        case 22:
            checkNamesCopied();
            break;
        case 23:
            pasteCopiedNames();
            break;
        case 41:
            pasteCopiedRoster();
            break;
        default:
            break;
    }
}

void RosterWizard::showNumberingPage() {
    showOnly(autoFrame_);
    wizardStep_ = 21;
}

void RosterWizard::fillNumbers() {
    RecordSet& records = window_.state().data1;
    // Field 2 is the class name, and its text size is handed on for reading the boxes. It exists
    // only from three fields up; otherwise 8 is used.
    const int classSize = records.fieldCount() > 2 ? records.field(2).textSize : 8;
    QString problem;
    switch (readRosterNumbers(text1_->text(), text2_->text(), text3_->text(), text4_->text(),
                              classSize, &numbers_, &problem)) {
        case NumbersRead::Incomplete:
            window_.dialogs().message(this, QStringLiteral("请填完整数据"), kHint);
            showNumberingPage();
            return;
        case NumbersRead::Invalid:
            window_.dialogs().message(this, problem, kHint);
            return;
        case NumbersRead::Ok:
            break;
    }
    showOnly(nullptr);
    // Set before writing, so another click cannot number the students a second time. A failure
    // while filling is reported, and the wizard still goes on to the names page.
    wizardStep_ = 22;
    QString why;
    // The old count is also the row of the first student added: with 30 before, the new ones start
    // at row 30.
    const int before = records.recordCount();
    if (!fillNumbersAndClass(records, numbers_, &why))
        window_.dialogs().message(
            this, QStringLiteral("填写学号、班级时出错，没有填完：%1").arg(why), kAppTitle);
    // Names pasted next go to the students just added, never over the others.
    if (appending_) records.moveTo(before);
    showOnly(nameFrame_);
    command2_->setEnabled(false);
}

// The first of two clicks only confirms that something was copied. pasteCopiedNames reads the
// clipboard again on the second, so what is pasted is what it holds then.
void RosterWizard::checkNamesCopied() {
    if (clipboardText().isEmpty()) {
        window_.dialogs().message(this, QStringLiteral("你还没有从Excel中复制姓名,请复制"),
                                  kAppTitle);
        return;
    }
    command2_->setText(QStringLiteral("开始"));
    window_.dialogs().message(this, QStringLiteral("点击开始,开始复制"), kAppTitle);
    wizardStep_ = 23;
}

void RosterWizard::pasteCopiedNames() {
    RecordSet& records = window_.state().data1;
    const QString text = clipboardText();
    // Without a current student there is nobody to start from: the paste ends
    // silently, like any other failure of it.
    if (!records.eof()) {
        const QString number = records.textAt(records.position(), 1);
        const Answer answer =
            window_.dialogs().message(this,
                                      QStringLiteral("你想从学号是") + number +
                                          QStringLiteral("的开始往下粘贴来Excel自的学生姓名吗？"),
                                      QStringLiteral("粘贴姓名"), Buttons::YesNo);
        // No skips pasteNames through the short circuit but still requeries the records and
        // empties the clipboard. Only a Yes whose paste fails bypasses the block and leaves the
        // copied text in place.
        if (answer != Answer::Yes || pasteNames(records, text)) {
            records.requery();
            window_.grid()->setAllColumnWidths(700);
            clearClipboard();
        }
    }
    close();
}

void RosterWizard::pasteCopiedRoster() {
    const QString text = clipboardText();
    // Three filled cells of one character and the two tabs between them already make 5 characters,
    // so shorter text cannot hold a whole row. The wizard stays open at step 41 for another try.
    if (text.size() < 5) {
        window_.dialogs().message(this, kCopyThreeColumns, kHint);
        return;
    }
    if (const QString tooLong = rosterPasteTooLong(text); !tooLong.isEmpty()) {
        window_.dialogs().message(this, tooLong, kHint);
        return;
    }
    ChangeLog::Operation op(window_.state().data1.db(), QStringLiteral("学生名单"));
    const RosterBlockPaste block = pasteRosterBlock(window_.state().data1, text);
    if (block.byHeader) {
        window_.dialogs().message(this, block.summary, kAppTitle);
        if (block.notTaken.isEmpty()) clearClipboard();
        close();
        return;
    }
    const RosterPaste& paste = block.classic;
    // A stopped paste shows no message box here and keeps the clipboard; too few tabs brings the
    // request for three columns. Either way the wizard closes below.
    if (!paste.stopped) {
        if (paste.tooFewTabs)
            window_.dialogs().message(this, kCopyThreeColumns, kHint);
        else
            clearClipboard();
    }
    // What was not taken is told where it does not stop the teacher's work.
    if (!block.summary.isEmpty()) {
        // Line breaks become spaces to fit the single line of the status bar, while the tooltip
        // keeps them. The copy is needed because replace changes the string in place.
        window_.statusBar()->showMessage(QString(block.summary).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        window_.statusBar()->setToolTip(block.summary);
    }
    close();
}

void RosterWizard::importFromBook() {
    const QString path =
        window_.dialogs().openFileName(this, QStringLiteral("数据文件(*.vmb)|*.vmb"));
    if (!path.isEmpty()) {
        ChangeLog::Operation op(window_.state().data1.db(), QStringLiteral("学生名单"));
        const RosterImport import = importRoster(window_.state().data1, path);
        if (!import.problem.isEmpty())
            window_.dialogs().message(this, import.problem, kAppTitle);
        else if (import.sourceEmpty)
            window_.dialogs().message(
                this, QStringLiteral("所选的成绩册中没有学生，没有导入任何学生。"), kAppTitle);
    }
    close();
}

// A negative row falls back to the empty last row. Column 1 is the student number, where typing
// begins. The scroll matters in a long book, whose last row may be out of view.
void RosterWizard::typeByHand(int row) {
    // Editing on shows the grid's empty last row, where a student is typed in.
    window_.setEditing(true);
    RecordSet& records = window_.state().data1;
    QTableView* view = window_.grid()->view();
    view->setCurrentIndex(records.index(row < 0 ? records.recordCount() : row, 1));
    view->scrollTo(view->currentIndex());
    view->setFocus();
}

// Esc reaches a dialog as reject; passing it to close() runs closeEvent, so this way out also
// deletes the wizard.
void RosterWizard::reject() {
    close();
}

// Clearing the name keeps showRosterWizard from finding and deleting this dialog while its own
// deletion is pending. deleteLater is needed because close() is called from inside next, which is
// still running, as is the clicked signal of the child button.
void RosterWizard::closeEvent(QCloseEvent* event) {
    // Closing unloads the wizard; the next book gets a fresh one.
    setObjectName(QString());
    event->accept();
    deleteLater();
}

void showRosterWizard(MainWindow& window, bool appending) {
    // A wizard left open for an earlier book starts over for this one.
    delete window.findChild<RosterWizard*>(QStringLiteral("Form10"));
    auto* wizard = new RosterWizard(window, appending);
    wizard->show();
    wizard->raise();
    wizard->activateWindow();
}

}  // namespace velmora
