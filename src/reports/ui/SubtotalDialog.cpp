/*
 * Lets the user tick report columns, collect them into groups and turn the groups into subtotals.
 * fillColumns() builds the tick list at construction, buildGroup() turns the ticks into an entry
 * of the second list, and confirm() passes those entries to computeSubtotals() and sends the new
 * report text to ReportWindows. The second list is itself the store of groups, so its entry texts
 * are data and must keep the form subtotalGroupText() gives them.
 */
#include "reports/ui/SubtotalDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "reports/ReportTexts.h"
#include "reports/Totals.h"
#include "reports/ui/ReportWindows.h"
#include "shell/AppState.h"
#include "shell/ui/Fonts.h"
#include "shell/ui/UserDialogs.h"
#include "stats/TextForms.h"

namespace velmora {

namespace {

constexpr int kWidth = 5235;
constexpr int kHeight = 3600;
constexpr int kColumnRole = Qt::UserRole;

constexpr auto place = placeTwips;

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, int left, int top,
                    int width) {
    auto* b = new QPushButton(caption, parent);
    place(b, name, left, top, width, 375);
    // Push buttons in a QDialog are auto-default unless told otherwise; with this off, Enter in
    // the name box presses none of them.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

SubtotalDialog::SubtotalDialog(AppState& state, UserDialogs& dialogs, ReportWindows& windows,
                               QWidget* owner)
    : QDialog(owner), state_(state), dialogs_(dialogs), windows_(windows) {
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("分组小计设置"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(kWidth), twips(kHeight));

    frame1_ = new QGroupBox(QStringLiteral("选择每组包含的列"), this);
    place(frame1_, QStringLiteral("Frame1"), 120, 120, 2055, 1935);
    list1_ = new QListWidget(frame1_);
    place(list1_, QStringLiteral("List1"), 120, 240, 1815, 1530);
    moreColumns_ = new QLabel(QStringLiteral("只能选前9列，其后的列不能分组"), frame1_);
    place(moreColumns_, QStringLiteral("Label2"), 120, 1410, 1815, 450);
    moreColumns_->setWordWrap(true);
    moreColumns_->hide();

    frame2_ = new QGroupBox(QStringLiteral("各组列表"), this);
    place(frame2_, QStringLiteral("Frame2"), 3240, 120, 1815, 1935);
    list2_ = new QListWidget(frame2_);
    place(list2_, QStringLiteral("List2"), 120, 240, 1575, 1500);

    connect(button(this, QStringLiteral("Command1"), QStringLiteral("建组(&J)"), 2280, 600, 855),
            &QPushButton::clicked, this, &SubtotalDialog::buildGroup);
    connect(button(this, QStringLiteral("Command2"), QStringLiteral("删除(&D)"), 2280, 1320, 855),
            &QPushButton::clicked, this, &SubtotalDialog::deleteGroup);
    connect(button(this, QStringLiteral("Command3"), QStringLiteral("取消(&C)"), 3720, 2400, 975),
            &QPushButton::clicked, this, &QDialog::close);
    connect(button(this, QStringLiteral("Command4"), QStringLiteral("确定(&O)"), 3720, 3000, 975),
            &QPushButton::clicked, this, &SubtotalDialog::confirm);

    auto* label1 = new QLabel(QStringLiteral("组 名"), this);
    place(label1, QStringLiteral("Label1"), 360, 2280, 735, 255);
    label1->setFont(songFont(12));
    // The group-name box: kept for the teacher's own notes; nothing reads it.
    place(new QLineEdit(this), QStringLiteral("Text1"), 360, 2640, 1455, 375);

    fillColumns();
}

// Takes half the dialog's size off the owner's centre: around (500, 400), a 300 by 200 dialog goes
// to (350, 300).
void SubtotalDialog::centreOn(const QWidget* owner) {
    const QPoint centre = owner->frameGeometry().center();
    move(centre - QPoint(width() / 2, height() / 2));
}

void SubtotalDialog::fillColumns() {
    bool more = false;
    for (int c : subtotalCandidateColumns(state_.report)) {
        // Columns from 9 up are skipped but noted: of candidates 3, 8 and 10, the list gets 3 and
        // 8 and the note appears.
        if (c >= kGroupableColumns) {
            more = true;
            continue;
        }
        auto* item = new QListWidgetItem(state_.report.cell(1, c), list1_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        // The column number is stored because a row's position in the list need not equal it.
        item->setData(kColumnRole, c);
    }
    // The list starts at 240, so a height of 1170 ends it at 1410, where the label begins.
    if (more) {
        // Room for the note under the list.
        list1_->resize(list1_->width(), twips(1170));
        moreColumns_->show();
    }
}

void SubtotalDialog::buildGroup() {
    QList<int> columns;
    for (int i = 0; i < list1_->count(); ++i) {
        const QListWidgetItem* item = list1_->item(i);
        if (item->checkState() == Qt::Checked) columns.append(item->data(kColumnRole).toInt());
    }
    if (columns.isEmpty()) return;
    list2_->addItem(subtotalGroupText(columns));
    // The next group starts with no ticks, though a column may be ticked again for another group.
    for (int i = 0; i < list1_->count(); ++i) list1_->item(i)->setCheckState(Qt::Unchecked);
}

void SubtotalDialog::deleteGroup() {
    const QList<QListWidgetItem*> selected = list2_->selectedItems();
    if (selected.isEmpty()) return;
    delete selected.constFirst();
    // Qt may select a neighbour after the removal; clearing that makes a second press do nothing
    // until the user selects again.
    list2_->clearSelection();
}

void SubtotalDialog::confirm() {
    QStringList groups;
    for (int i = 0; i < list2_->count(); ++i) groups.append(list2_->item(i)->text());
    const TotalsResult result = computeSubtotals(state_.report, groups, state_.clock.today());
    // A message or an unwritten result leaves the dialog open with its groups intact, so the user
    // can change them and confirm again.
    if (!result.message.isEmpty()) {
        dialogs_.message(this, result.message, kAppTitle);
        return;
    }
    if (!result.written) return;
    // The text is built from the table computeSubtotals() has just written, so it can't be made
    // earlier.
    windows_.showSubtotals(subtotalReportText(state_.report, state_.settings));
    close();
}

}  // namespace velmora
