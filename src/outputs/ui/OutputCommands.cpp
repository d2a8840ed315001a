// 打印成绩条 in the 文件 menu and 学生成绩卡 in the grid's row menu.
#include "outputs/ui/OutputCommands.h"

#include <QAction>
#include <QWidget>

#include "outputs/ui/SlipsDialog.h"
#include "outputs/ui/StudentCard.h"
#include "shell/AppState.h"
#include "shell/ui/RoomHost.h"
#include "shell/ui/UserDialogs.h"

namespace velmora {

namespace {

// The exams linked to the open book for this session: the progress analysis's
// year group and earlier books, and those linked on a card.
const char* const kThisExam = "velmoraThisExam";
const char* const kEarlier = "velmoraEarlierExams";

void printSlips(RoomHost& host) {
    RecordSet& records = host.state().data1;
    if (!records.isBound()) {
        host.dialogs().message(host.owner(), QStringLiteral("请先打开成绩册，再打印成绩条。"), QStringLiteral("打印成绩条"));
        return;
    }
    auto* dialog = new SlipsDialog(records, host.selectedRows(), host.dialogs(), host.owner());
    dialog->open();
}

}  // namespace

void addOutputCommands(RoomHost& host) {
    QObject::connect(host.addMenuItem(QStringLiteral("file"), QStringLiteral("slips"), QStringLiteral("打印成绩条…")),
                     &QAction::triggered, host.owner(), [&host] { printSlips(host); });
}

void linkCardExams(RoomHost& host, const QStringList& thisExam, const QStringList& earlier) {
    host.owner()->setProperty(kThisExam, thisExam);
    host.owner()->setProperty(kEarlier, QVariantList{earlier});
}

void openStudentCard(RoomHost& host, int row) {
    QWidget* owner = host.owner();
    RecordSet& records = host.state().data1;
    if (!records.isBound() || row < 0 || row >= records.recordCount()) return;
    // Links made while another book was open do not belong to this one.
    const QStringList linkedExam = owner->property(kThisExam).toStringList();
    const bool linked = linkedExam.contains(records.path());
    const QStringList thisExam = linked ? linkedExam : QStringList{records.path()};
    QList<QStringList> earlier;
    if (linked)
        for (const QVariant& exam : owner->property(kEarlier).toList()) earlier << exam.toStringList();
    auto* card = new StudentCard(records, row, thisExam, earlier, host.dialogs(), owner);
    QObject::connect(card, &StudentCard::earlierLinked, owner, [owner, thisExam](const QStringList& books) {
        const bool same = owner->property(kThisExam).toStringList() == thisExam;
        QVariantList exams = same ? owner->property(kEarlier).toList() : QVariantList();
        exams << books;
        owner->setProperty(kThisExam, thisExam);
        owner->setProperty(kEarlier, exams);
    });
    card->show();
}

}  // namespace velmora
