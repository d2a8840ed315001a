/*
 * Carries one merge from packet file to printed report: read, open, plan, decide, write, report. A
 * refusal at any step prints its sentence to err and returns 1.
 */
#include "collect/MergeCommand.h"

#include "collect/CollectBook.h"

namespace velmora::collect {

namespace {

void print(FILE* to, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), to);
}

}  // namespace

int runMerge(const QString& packetPath, const QString& bookPath, Choice choice, bool dryRun, FILE* out, FILE* err) {
    QString error;
    Packet packet;
    CollectBook book;
    MergePlan plan;
    if (!readPacket(packetPath, &packet, &error) || !book.open(bookPath, QStringLiteral("收回"), &error) ||
        !planMerge(packet, *book.db, bookPath, &plan, &error)) {
        print(err, error + QLatin1Char('\n'));
        return 1;
    }
    decideAll(&plan, choice);
    if (!dryRun && !applyMerge(packet, *book.db, bookPath, plan, &error)) {
        print(err, error + QLatin1Char('\n'));
        return 1;
    }
    print(out, mergeReport(plan));
    // Counted after decideAll, so a dry run gives the same status as a real one, though it has
    // written nothing.
    return plan.undecided() ? kConflictStatus : 0;
}

}  // namespace velmora::collect
