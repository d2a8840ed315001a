// 打印成绩条 in the 文件 menu and 学生成绩卡 in the grid's row menu.
#include <QMenu>
#include <QTableView>

#include "shell/AppState.h"
#include "app/ui/DataGrid.h"
#include "app/ui/MainWindow.h"
#include "shell/ui/UserDialogs.h"
#include "outputs/ui/SlipsDialog.h"
#include "outputs/ui/StudentCard.h"

namespace velmora {

namespace {

// The rows the teacher has selected in the grid, in order.
QList<int> selectedRows(const DataGrid& grid, int recordCount) {
    QList<int> rows;
    for (const QModelIndex& index : grid.view()->selectionModel()->selectedIndexes())
        if (index.row() < recordCount && !rows.contains(index.row())) rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The exams linked to the open book for this session: the progress analysis's
// year group and earlier books, and those linked on a card.
const char* const kThisExam = "velmoraThisExam";
const char* const kEarlier = "velmoraEarlierExams";

}  // namespace

void MainWindow::printSlips() {
    if (!state().data1.isBound()) {
        dialogs().message(this, QStringLiteral("请先打开成绩册，再打印成绩条。"), QStringLiteral("打印成绩条"));
        return;
    }
    auto* dialog = new SlipsDialog(state().data1, selectedRows(*grid(), state().data1.recordCount()), dialogs(), this);
    dialog->open();
}

void MainWindow::linkExams(const QStringList& thisExam, const QStringList& earlier) {
    setProperty(kThisExam, thisExam);
    setProperty(kEarlier, QVariantList{earlier});
}

void MainWindow::showStudentCard(int row) {
    RecordSet& records = state().data1;
    if (!records.isBound() || row < 0 || row >= records.recordCount()) return;
    // Links made while another book was open do not belong to this one.
    const QStringList linkedExam = property(kThisExam).toStringList();
    const bool linked = linkedExam.contains(records.path());
    const QStringList thisExam = linked ? linkedExam : QStringList{records.path()};
    QList<QStringList> earlier;
    if (linked)
        for (const QVariant& exam : property(kEarlier).toList()) earlier << exam.toStringList();
    auto* card = new StudentCard(records, row, thisExam, earlier, dialogs(), this);
    connect(card, &StudentCard::earlierLinked, this, [this, thisExam](const QStringList& books) {
        const bool same = property(kThisExam).toStringList() == thisExam;
        QVariantList exams = same ? property(kEarlier).toList() : QVariantList();
        exams << books;
        setProperty(kThisExam, thisExam);
        setProperty(kEarlier, exams);
    });
    card->show();
}

void MainWindow::showGridMenu(const QPoint& pos) {
    QTableView* view = grid()->view();
    const int row = view->indexAt(pos).row();
    if (row < 0 || row >= state().data1.recordCount()) return;
    QMenu menu(this);
    QAction* card = menu.addAction(QStringLiteral("学生成绩卡"));
    card->setObjectName(QStringLiteral("studentCardAction"));
    connect(card, &QAction::triggered, this, [this, row] { showStudentCard(row); });
    menu.exec(view->viewport()->mapToGlobal(pos));
}

}  // namespace velmora
