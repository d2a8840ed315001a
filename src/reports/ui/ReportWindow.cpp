/*
 * Runs a report window in two variants, chosen by kind_, over the report table in AppState that
 * both share. Text arrives through setText(), which keeps the original in text_ for saving, charts
 * and printing and shows a converted copy. total() works on the table first and then replaces the
 * text, while clearReport() and closeEvent() empty the table. The window's own toolbar actions are
 * found by key in buttons_, so other code can enable or disable them without holding the action.
 */
#include "reports/ui/ReportWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QToolBar>

#include "core/Files.h"
#include "shell/ui/UserDialogs.h"
#include "outputs/Charts.h"
#include "reports/HeadlessReport.h"
#include "reports/ReportTexts.h"
#include "reports/Totals.h"
#include "reports/ui/ReportPictures.h"
#include "shell/AppState.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/RoomHost.h"
#include "shell/ui/UserDialogs.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

constexpr int kClientWidth = 10950;
constexpr int kClientHeight = 8070;
constexpr int kToolbarHeight = 855;
// The box starts 15 twips above the toolbar's lower edge (840 against 855) and ends at 840 + 7215
// = 8055, 15 short of the client height.
constexpr int kTextTop = 840;
constexpr int kTextWidth = 10935;
constexpr int kTextHeight = 7215;

const QString kSaveFilter = QStringLiteral("文本文件(*.txt)|*.txt|word文件(*.doc)|*.doc");
const QString kCrLf = QStringLiteral("\r\n");

// The text box shows lines; the report's own line ends are CR LF.
QString shownText(const QString& text) {
    return QString(text).replace(kCrLf, QStringLiteral("\n"));
}

}  // namespace

ReportWindow::ReportWindow(ReportWindowKind kind, RoomHost& host, QWidget* owner)
    : QWidget(owner), kind_(kind), state_(host.state()), dialogs_(host.dialogs()) {
    const bool statistics = kind == ReportWindowKind::Statistics;
    setObjectName(statistics ? QStringLiteral("Form3") : QStringLiteral("xjForm"));
    setWindowTitle(statistics ? QStringLiteral("成绩统计") : QStringLiteral("成绩统计--分组小计"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(kClientWidth), twips(kClientHeight));

    buildToolbar(host);

    text1_ = new QPlainTextEdit(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(0, twips(kTextTop), twips(kTextWidth), twips(kTextHeight));
    text1_->setReadOnly(true);
    text1_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1_->setFont(reportFont(12));
    // The box overlaps the toolbar slightly, so it must lie on top.
    text1_->raise();

    // Only the subtotal window is centred, on the top-level window that contains the owner;
    // without an owner no position is set.
    if (!statistics && owner) {
        const QPoint centre = owner->window()->frameGeometry().center();
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

void ReportWindow::buildToolbar(RoomHost& host) {
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar_->setGeometry(0, 0, twips(kClientWidth), twips(kToolbarHeight));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    connect(addButton(QStringLiteral("保存"), kSaveKey, QStringLiteral("将显示结果以文本保存")),
            &QAction::triggered, this, &ReportWindow::save);
    connect(addButton(QStringLiteral("合计"), kTotalKey, QStringLiteral("将几次的统计进行合计")),
            &QAction::triggered, this, &ReportWindow::total);
    connect(addButton(QStringLiteral("退出"), kExitKey, QStringLiteral("退出")),
            &QAction::triggered, this, &ReportWindow::exitWindow);
    connect(addButton(QStringLiteral("清除"), kClearKey, QStringLiteral("将显示的内容清除")),
            &QAction::triggered, this, &ReportWindow::clearReport);
    if (kind_ == ReportWindowKind::Statistics) {
        toolbar_->addSeparator();
        connect(addButton(QStringLiteral("小计"), kSubtotalKey,
                          QStringLiteral("选几列进行合计，可合计多组")),
                &QAction::triggered, this, &ReportWindow::subtotalRequested);
    }

    // Both functions read the report table, text and date when they are called, not here. They
    // capture this, so they must not run after the window is gone.
    host.addReportButtons(
            this,
            [this] {
            // The open book's full marks, where it has 考试设置, trim the empty top bands.
            const Db* open = state_.data1.db();
            return reportCharts(state_.report, text_, open ? chartFullMarks(*open) : FullMarks());
        },
            [this] { return PrintSource{reportTitle(text_), text_, {}, {}, {}, state_.clock.today()}; })
        .addToToolbar(toolbar_);

    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    toolbar_->addWidget(new ToolbarPicture(toolbar_));
}

QAction* ReportWindow::addButton(const QString& caption, const QString& key,
                                 const QString& tooltip) {
    QAction* action = toolbar_->addAction(reportButtonIcon(key), caption);
    action->setObjectName(key);
    action->setToolTip(tooltip);
    // Only actions registered here are found by button(); the buttons the host adds are not among
    // them.
    buttons_.insert(key, action);
    return action;
}

void ReportWindow::present() {
    show();
    // show() leaves a minimised window minimised, so it is restored explicitly.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

// Given "a\r\nb", text() returns it unchanged while the box receives "a\nb".
void ReportWindow::setText(const QString& text) {
    text_ = text;
    text1_->setPlainText(shownText(text));
}

void ReportWindow::showReport(const QString& text) {
    present();
    setText(text);
}

void ReportWindow::setButtonEnabled(const QString& key, bool enabled) {
    // A key without a button, such as kSubtotalKey in the subtotal window, is ignored here and
    // reads as disabled in buttonEnabled().
    if (QAction* action = button(key)) action->setEnabled(enabled);
}

bool ReportWindow::buttonEnabled(const QString& key) const {
    const QAction* action = button(key);
    return action && action->isEnabled();
}

void ReportWindow::save() {
    const QString path = dialogs_.saveFileName(this, kSaveFilter, 2, true, lastSaveName_);
    if (path.isEmpty()) return;
    lastSaveName_ = path;
    // Never over the open book itself, whatever name the dialog was given for it.
    if (sameFile(path, state_.bookPath) || !writeWholeFile(path, savedReportBytes(text_), nullptr)) {
        // Also reached when the path is the open book: sameFile() ends the condition early, so
        // nothing is written and the message is the same.
        dialogs_.message(this, QStringLiteral("存盘失败"), kAppTitle);
    }
}

QString ReportWindow::totalsText(bool singleSubject) const {
    return totalsReportText(state_.report, state_.settings, singleSubject,
                            kind_ != ReportWindowKind::Statistics);
}

void ReportWindow::total() {
    const bool mergeBest = kind_ == ReportWindowKind::Statistics;
    const TotalsResult result = totalReport(state_.report, state_.clock.today(), mergeBest);
    // A message means the totals were not shown: the current text stays and the button keeps its
    // state.
    if (!result.message.isEmpty()) {
        dialogs_.message(this, result.message, kAppTitle);
        return;
    }
    if (!result.written) return;
    showReport(totalsText(result.singleSubject));
    // Keeps the totals from being taken again over a table just totalled;
    // ReportWindows::showAnalysis() enables the button again in the statistics window.
    setButtonEnabled(kTotalKey, false);
}

// close() leads to closeEvent(), which empties the table, so only the text is dropped here.
void ReportWindow::exitWindow() {
    setText(QString());
    close();
}

void ReportWindow::clearReport() {
    const Answer answer = dialogs_.message(this, QStringLiteral("您要清除显示的内容吗？"),
                                           QStringLiteral("清除"), Buttons::YesNo, Icon::None);
    if (answer != Answer::Yes) return;
    // Text and table are cleared together; otherwise total() could still work on rows no longer
    // shown.
    setText(QString());
    state_.report.clearReportTable();
}

void ReportWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Emptied before closed() is emitted, so receivers find it empty. The table is shared, so
    // closing either window empties it for both.
    state_.report.clearReportTable();
    emit closed();
}

void ReportWindow::paintEvent(QPaintEvent* event) {
    if (kind_ == ReportWindowKind::Subtotals)
        paintSubtotalBackground(this);
    else
        QWidget::paintEvent(event);
}

}  // namespace velmora
