// 发出成绩收集表 and 收回成绩收集表: subject packets out to the teachers and back
// into the open book.
#include "collect/ui/CollectMenu.h"

#include <QAction>
#include <QWidget>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "collect/CollectBook.h"
#include "collect/Merge.h"
#include "collect/Packet.h"
#include "collect/ui/PacketDialogs.h"
#include "core/Files.h"
#include "exam/ui/ExamOverlay.h"
#include "shell/AppState.h"
#include "shell/ui/RoomHost.h"
#include "shell/ui/UserDialogs.h"
#include "shell/ui/YearGroupBooks.h"

namespace velmora {

namespace {

// Puts two commands in the file menu, one that writes a packet from the open book and one that
// merges a returned packet into it. Both work on the record set state.data1 and its live
// connection, and both go on only when a book is bound and passEditGate agrees. Sending collects
// book outlines, lets a dialog choose books, subjects and classes, and passes the choice to
// makePacket. Merging goes through readPacket, planMerge, a review dialog and applyMerge in that
// order, each step using the result of the one before. Failures of these calls end in a message,
// while a cancelled dialog ends the command silently.
void sendPackets(RoomHost& host) {
    AppState& state = host.state();
    UserDialogs& dialogs = host.dialogs();
    QWidget* owner = host.owner();
    const QString title = QStringLiteral("发出成绩收集表");
    RecordSet& records = state.data1;
    if (!records.isBound() || !records.db()) {
        dialogs.message(owner, QStringLiteral("请先打开成绩册，再发出成绩收集表。"), title);
        return;
    }
    if (!host.passEditGate()) return;
    collect::CollectBook book;
    collect::BookOutline open;
    QString error;
    // The || stops at the first failure, so outlineOf never runs on a book that failed to attach,
    // and error belongs to the step that failed.
    if (!book.attach(*records.db(), records.path(), &error) || !collect::outlineOf(book, &open, &error)) {
        dialogs.message(owner, error, title);
        return;
    }
    if (open.subjects.isEmpty()) {
        dialogs.message(owner, QStringLiteral("这本成绩册没有可以收集的科目列。"), title);
        return;
    }
    // The year group last chosen (for a packet or a year-group window) comes back
    // when the open book is one of it.
    QList<collect::BookOutline> books{open};
    const QStringList remembered = state.yearGroupBooks;
    // Paths are compared with sameFile instead of as strings, so the test rests on the file and
    // not on how its path is spelled.
    const bool inGroup = std::any_of(remembered.cbegin(), remembered.cend(),
                                     [&](const QString& path) { return sameFile(path, records.path()); });
    for (const QString& path : remembered) {
        collect::BookOutline other;
        QString skipped;
        // The open book already heads the list and must not be added twice. A remembered book
        // whose outline can't be had is left out without a message, so one missing file doesn't
        // stop the command. When the open book isn't in the group, nothing is added.
        if (inGroup && !sameFile(path, records.path()) && collect::outlineForPacket(path, &other, &skipped))
            books << other;
    }
    collect::PacketDialog choose(books, collect::outlineForPacket, dialogs, owner);
    if (choose.exec() != QDialog::Accepted) return;
    const QStringList sources = choose.books();
    // A packet from the open book alone leaves the year group as it was.
    if (sources.size() > 1) rememberYearGroupBooks(host, sources);
    const bool workbook = choose.asWorkbook();
    const QString suffix = workbook ? QStringLiteral(".xlsx") : QStringLiteral(".vmb");
    const QString from = sources.size() == 1
                             ? QFileInfo(records.path()).completeBaseName()
                             : QStringLiteral("%1等%2本").arg(QFileInfo(records.path()).completeBaseName()).arg(sources.size());
    // For an open book 高一.vmb and the subject 数学 this suggests 高一-数学-成绩收集表.xlsx beside the book;
    // with three source books the name begins 高一等3本.
    const QString suggested = QFileInfo(records.path()).dir().filePath(
        QStringLiteral("%1-%2-成绩收集表%3").arg(from, choose.subjects().join(QStringLiteral("、")), suffix));
    QString out = dialogs.saveFileName(
        owner, workbook ? QStringLiteral("Excel 工作簿(*.xlsx)|*.xlsx") : QStringLiteral("成绩册文件(*.vmb)|*.vmb"), 1,
        workbook, suggested);
    if (out.isEmpty()) return;
    // makePacket picks the format by the extension, so the name must end in the chosen one: "a"
    // becomes "a.xlsx", "a.XLSX" stays, and "a.vmb" chosen as a workbook becomes "a.vmb.xlsx".
    if (!out.endsWith(suffix, Qt::CaseInsensitive)) out += suffix;
    // Filled by position, so the order must follow the fields of MakeOptions: columns, classes,
    // openBook.
    collect::MakeOptions options{choose.subjects(), choose.classes(), records.db()};
    int students = 0;
    if (!collect::makePacket(sources, out, options, &error, &students)) {
        dialogs.message(owner, error, title);
        return;
    }
    QString done = QStringLiteral("已写出收集表 %1（%2 名学生）。\n请交给任课教师；填好交回后，用“文件 → 收回成绩收集表…”收回。")
                       .arg(QDir::toNativeSeparators(out))
                       .arg(students);
    if (sources.size() > 1)
        done += QStringLiteral("\n收集表来自 %1 本成绩册：收回时分别打开每一本，各收回一次，每本只收回自己的学生。").arg(sources.size());
    dialogs.message(owner, done, title);
}

void mergePacket(RoomHost& host) {
    AppState& state = host.state();
    UserDialogs& dialogs = host.dialogs();
    QWidget* owner = host.owner();
    const QString title = QStringLiteral("收回成绩收集表");
    RecordSet& records = state.data1;
    if (!records.isBound() || !records.db()) {
        dialogs.message(owner, QStringLiteral("请先打开发出收集表的成绩册，再收回成绩收集表。"), title);
        return;
    }
    if (!host.passEditGate()) return;
    const QString file = dialogs.openFileName(
        owner, QStringLiteral("成绩收集表(*.xlsx;*.vmb)|*.xlsx;*.vmb|所有文件(*.*)|*.*"));
    if (file.isEmpty()) return;
    collect::Packet packet;
    collect::MergePlan plan;
    QString error;
    if (!collect::readPacket(file, &packet, &error) ||
        !collect::planMerge(packet, *records.db(), records.path(), &plan, &error)) {
        dialogs.message(owner, error, title);
        return;
    }
    // Decisions count as well as writes: a plan with conflicts alone still has to reach the review
    // dialog. With neither, the plan's notes are shown under the message.
    if (plan.writes.isEmpty() && plan.decisions.isEmpty()) {
        QStringList lines{QStringLiteral("收集表中没有要收回的改动，成绩册不变。")};
        dialogs.message(owner, (lines + plan.notes).join(QLatin1Char('\n')), title);
        return;
    }
    collect::MergeDialog review(plan, owner);
    if (review.exec() != QDialog::Accepted) return;
    // The dialog's plan replaces the first one because it carries the choices made in the review;
    // applying the old one would lose them.
    plan = review.plan();
    const bool written = collect::applyMerge(packet, *records.db(), records.path(), plan, &error);
    // The overlay and the records are refreshed before written is tested, so the window shows the
    // book's present state after a failure too. findChild gives null when no overlay exists.
    if (auto* overlay = owner->findChild<ExamOverlay*>()) overlay->reload();
    records.requery();
    if (!written) {
        dialogs.message(owner, error, title);
        return;
    }
    QString done = QStringLiteral("已收回：写入 %1 处。可用“编辑 → 撤销”整个撤回。").arg(plan.writeCount());
    // Conflicts left open don't stop the other writes; the extra line appears only when at least
    // one remains.
    if (const int open = plan.undecided())
        done += QStringLiteral("\n还有 %1 处冲突没有决定，没有写入；再次收回这份收集表时仍会列出。").arg(open);
    dialogs.message(owner, done, title);
}

}  // namespace

void addCollectCommands(RoomHost& host) {
    // The owner is the connection's context object, so the handler is dropped when the owner is
    // destroyed. The lambda holds host by reference, so host must outlive the last trigger.
    QObject::connect(
        host.addMenuItem(QStringLiteral("file"), QStringLiteral("packetOut"), QStringLiteral("发出成绩收集表…")),
        &QAction::triggered, host.owner(), [&host] { sendPackets(host); });
    QObject::connect(
        host.addMenuItem(QStringLiteral("file"), QStringLiteral("packetIn"), QStringLiteral("收回成绩收集表…")),
        &QAction::triggered, host.owner(), [&host] { mergePacket(host); });
}

}  // namespace velmora
