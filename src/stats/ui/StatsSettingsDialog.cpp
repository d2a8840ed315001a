#include "stats/ui/StatsSettingsDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>

#include "exam/ExamRules.h"
#include "exam/ui/ExamOverlay.h"
#include "gradebook/RecordSet.h"
#include "stats/Settings.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/UserDialogs.h"
#include "stats/SubjectSettings.h"

namespace velmora {

namespace {

constexpr int kWidth = 4950;
constexpr int kHeight = 3555;
constexpr int kListColumns = 3;

constexpr auto place = placeTwips;

QList<bool> ticks(const QListWidget* list) {
    QList<bool> out;
    for (int i = 0; i < list->count(); ++i) out << (list->item(i)->checkState() == Qt::Checked);
    return out;
}

void addTickedItem(QListWidget* list, const QString& subject, bool ticked) {
    auto* item = new QListWidgetItem(subject, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    // A long subject name is cut by its column; the whole name is a hover away.
    item->setToolTip(subject);
}

// A column of a three-column list is a third of 2055 twips: the usual item margins
// would leave no room for a two-character subject beside its tick box.
class CompactItemStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

StatsSettingsDialog::StatsSettingsDialog(StatsSettings& settings, RecordSet& book, UserDialogs& dialogs, QWidget* owner)
    : QDialog(owner), settings_(settings), book_(book), dialogs_(dialogs) {
    setObjectName(QStringLiteral("cjszForm"));
    setWindowTitle(QStringLiteral("统计设置"));
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twips(kWidth), twips(kHeight));
    setFont(songFont(9));
    build();
}

void StatsSettingsDialog::build() {
    frame1_ = new QGroupBox(QStringLiteral("选择 合计总分的科目"), this);
    place(frame1_, QStringLiteral("Frame1"), 120, 240, 2295, 1935);
    list1_ = makeSubjectList(frame1_);
    list1_->setObjectName(QStringLiteral("List1"));
    frame2_ = new QGroupBox(QStringLiteral("选择 合格包含的科目"), this);
    place(frame2_, QStringLiteral("Frame2"), 2520, 240, 2295, 1935);
    list2_ = makeSubjectList(frame2_);
    list2_->setObjectName(QStringLiteral("List2"));

    place(new QLabel(QStringLiteral("及格分数："), this), QStringLiteral("Label1"), 360, 2400, 975,
          255);
    text1_ = new QLineEdit(QStringLiteral("60"), this);
    place(text1_, QStringLiteral("Text1"), 1440, 2400, 495, 270);
    place(new QLabel(QStringLiteral("优秀分数："), this), QStringLiteral("Label2"), 360, 2760, 1095,
          255);
    text2_ = new QLineEdit(QStringLiteral("80"), this);
    place(text2_, QStringLiteral("Text2"), 1440, 2760, 495, 270);
    for (QLineEdit* box : {text1_, text2_}) box->setTextMargins(0, 0, 0, 0);

    option1_ = new QRadioButton(QStringLiteral("统计全部学生"), this);
    place(option1_, QStringLiteral("Option1"), 2880, 2400, 1455, 255);
    option1_->setChecked(true);
    option2_ = new QRadioButton(QStringLiteral("只统计正式学生"), this);
    // A little wider than the old form had it: the text with this platform's
    // indicator needs the room, and the dialog has it to spare.
    place(option2_, QStringLiteral("Option2"), 2880, 2640, 1695, 375);
    // The scope changes at the click itself, not at 确定 (and a fresh load's
    // selected Option1 changes nothing).
    connect(option1_, &QRadioButton::clicked, this, [this] { settings_.countScope = 1; });
    connect(option2_, &QRadioButton::clicked, this, [this] { settings_.countScope = 8; });

    command2_ = new QPushButton(QStringLiteral("取 消"), this);
    place(command2_, QStringLiteral("Command2"), 2760, 3120, 855, 375);
    command1_ = new QPushButton(QStringLiteral("确 定"), this);
    place(command1_, QStringLiteral("Command1"), 3960, 3120, 855, 375);
    QPalette grey = command1_->palette();
    grey.setColor(QPalette::Button, QColor(192, 192, 192));
    command1_->setPalette(grey);
    command1_->setAutoFillBackground(true);
    for (QPushButton* b : {command1_, command2_}) b->setAutoDefault(false);
    connect(command1_, &QPushButton::clicked, this, &StatsSettingsDialog::confirm);
    connect(command2_, &QPushButton::clicked, this, &StatsSettingsDialog::unload);
}

QListWidget* StatsSettingsDialog::makeSubjectList(QGroupBox* frame) {
    auto* list = new QListWidget(frame);
    auto* style = new CompactItemStyle;
    style->setParent(list);
    list->setStyle(style);
    list->setGeometry(twips(120), twips(240), twips(2055), twips(1530));
    // Three columns side by side, filled top to bottom and then to the right, as a
    // multi-column list box does; more subjects than fit scroll sideways.
    list->setViewMode(QListView::ListMode);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int columnWidth = (list->width() - 2 * list->frameWidth()) / kListColumns;
    const int rowHeight = qMax(list->fontMetrics().height(), 13) + 3;
    list->setGridSize(QSize(columnWidth, rowHeight));
    return list;
}

bool StatsSettingsDialog::fill(int16_t bookKind) {
    list1_->clear();
    list2_->clear();
    const SettingsFill filled = fillStatsSettings(book_, bookKind, settings_);
    switch (filled.kind) {
        case SettingsFill::Kind::SingleSubjectBook:
            frame1_->setEnabled(false);
            frame2_->setEnabled(false);
            return true;
        case SettingsFill::Kind::NoBook:
            dialogs_.message(parentWidget(), filled.message.text, filled.message.title);
            return false;
        case SettingsFill::Kind::Filled:
            for (int i = 0; i < filled.subjects.size(); ++i) {
                addTickedItem(list1_, filled.subjects[i], filled.totalTicks[i]);
                addTickedItem(list2_, filled.subjects[i], filled.passTicks[i]);
            }
            showExamLines(filled.subjects);
            return true;
    }
    return true;
}

void StatsSettingsDialog::showExamLines(const QStringList& subjects) {
    const ExamBook* exam = parentWidget() ? openExamBook(*parentWidget()) : nullptr;
    examLines_ = governs(exam) && !subjects.isEmpty();
    if (!examLines_) return;
    // One source for the lines: the book's 考试设置, shown here and not typed over.
    auto common = [&](double Thresholds::*line) {
        const double first = subjectLines(*exam, subjects.first()).*line;
        for (const QString& subject : subjects)
            if (subjectLines(*exam, subject).*line != first) return QStringLiteral("按科");
        return markText(first);
    };
    text1_->setText(common(&Thresholds::pass));
    text2_->setText(common(&Thresholds::excellent));
    const QString tip = linesNote(*exam, subjects) + QStringLiteral("要改动，请用 设置\\考试设置。");
    for (QLineEdit* box : {text1_, text2_}) {
        box->setReadOnly(true);
        box->setToolTip(tip);
        // A line such as 127.5 is wider than a typed mark; the row has room to its right.
        const int needed = box->fontMetrics().horizontalAdvance(box->text()) + 8;
        if (needed > box->width()) box->resize(needed, box->height());
    }
}

void StatsSettingsDialog::centreOn(const QWidget* owner) {
    const QPoint centre = owner->frameGeometry().center();
    move(centre - QPoint(width() / 2, height() / 2));
}

void StatsSettingsDialog::confirm() {
    // Lines shown from 考试设置 are not the classic marks: those stay as they were.
    const StatsMessage refused = confirmStatsSettings(
        ticks(list1_), ticks(list2_), examLines_ ? QString::number(settings_.passScore) : text1_->text(),
        examLines_ ? QString::number(settings_.excellentScore) : text2_->text(), settings_);
    if (refused.shown()) {
        dialogs_.message(this, refused.text, refused.title);
        return;
    }
    hide();
}

void StatsSettingsDialog::unload() {
    unloaded_ = true;
    hide();
    deleteLater();
}

void StatsSettingsDialog::reject() {
    unload();
}

StatsSettingsDialog* loadedStatsSettings(const QWidget& window) {
    for (auto* dialog :
         window.findChildren<StatsSettingsDialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (!dialog->unloaded()) return dialog;
    return nullptr;
}

}  // namespace velmora
