/*
 * Lays exam statuses, exact marks and grade letters over a record set's cells, and routes typed
 * marks into the exam book. reload() reads book_ from the open database and derives letters_ from
 * it; data() answers from these two without touching the database itself. A typed text passes
 * through write(), which may first ask for settings, then either stores the mark here or leaves it
 * to the classic path. The record set must outlive the overlay, whose destructor still calls it.
 */
#include "exam/ui/ExamOverlay.h"

#include <QBrush>
#include <QColor>
#include <cmath>

#include "core/Numbers.h"
#include "exam/Overview.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

QColor statusColour(MarkStatus status) {
    switch (status) {
        case MarkStatus::Absent: return QColor(255, 199, 199);    // 缺考: light red
        case MarkStatus::Exempt: return QColor(214, 214, 214);    // 免考: grey
        case MarkStatus::Deferred: return QColor(255, 236, 160);  // 缓考: light amber
        case MarkStatus::Voided: return QColor(222, 196, 255);    // 作弊: light violet
    }
    return {};
}

}  // namespace

// Registers before the first reload, and reads again on each modelReset, so book_ and letters_
// follow the record set when it is reset.
ExamOverlay::ExamOverlay(RecordSet& records, QObject* parent) : QObject(parent), records_(records) {
    records_.setOverlay(this);
    connect(&records_, &RecordSet::modelReset, this, &ExamOverlay::reload);
    reload();
}

ExamOverlay::~ExamOverlay() { records_.setOverlay(nullptr); }

void ExamOverlay::reload() {
    book_ = ExamBook();
    // A book whose own tables cannot be read still shows its classic cells.
    if (records_.db() && !ExamBook::load(*records_.db(), &book_, nullptr)) book_ = ExamBook();
    // Letters come before the signal, so a slot connected to checking finds book_ and letters_ in
    // step.
    computeLetters();
    emit checking(book_.hasSettings);
}

// True means the write may go on, including when nothing was asked or the teacher declined.
bool ExamOverlay::askForSettings(int field, const QString& text) {
    if (!question_ || book_.hasSettings || !records_.db() || records_.db()->readOnly()) return true;
    if (field < 0 || field >= records_.fieldCount() || !isMarkColumn(records_.field(field))) return true;
    const std::optional<double> typed = typedMarkNumber(text);
    const double mark = typed.value_or(0);
    // Whole marks up to 100 need no settings: 95 passes silently, while 84.5 and 120 lead to the
    // question.
    if (!typed || !std::isfinite(mark) || (mark <= 100 && mark == std::floor(mark))) return true;
    const QString column = records_.fieldName(field);
    // The control character keeps path and column apart, so two different pairs cannot run
    // together into one key.
    const QString asked = records_.path() + QChar(0x1F) + column;
    if (asked_.contains(asked)) return true;
    // Noted before asking, so a declined question, or another write while it is open, does not
    // raise it again.
    asked_.insert(asked);
    const std::optional<ExamSettings> settings = question_(book_.settings, column, mark);
    if (!settings) return true;
    QString why;
    const ChangeLog::Operation logged(records_.db(), QStringLiteral("考试设置"));
    if (!saveExamSettings(*records_.db(), *settings, &why)) {
        emit refused(QStringLiteral("考试设置没有保存：%1").arg(why));
        return false;
    }
    // write() goes on to judge the text against book_, which must hold the new settings by then.
    reload();
    return true;
}

// Works through all mark columns, since by rank one changed mark can move the letters of other
// students.
void ExamOverlay::computeLetters() {
    letters_.clear();
    if (!book_.hasSettings) return;
    for (int f = 0; f < records_.fieldCount(); ++f) {
        if (!isMarkColumn(records_.field(f))) continue;
        const QHash<qint64, QChar> letters = gradeLetters(records_, book_, f);
        for (auto it = letters.constBegin(); it != letters.constEnd(); ++it)
            letters_.insert({it.key(), records_.fieldName(f)}, it.value());
    }
}

// An empty QVariant means the overlay adds nothing for that cell and role. Display text needs a
// stored status or tenth, whereas the colours also take the classic value into account through
// statusAt.
QVariant ExamOverlay::data(int row, int field, int role) const {
    if (row < 0 || row >= records_.recordCount() || field <= 0 || field >= records_.fieldCount()) return {};
    const CellKey key{records_.keyAt(row), records_.fieldName(field)};
    const QVariant classic = records_.valueAt(row, field);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (!book_.statuses.contains(key) && !book_.tenths.contains(key)) return {};
            return book_.cellText(key.first, key.second, classic);
        case Qt::BackgroundRole:
            if (auto status = book_.statusAt(key.first, key.second, classic)) return QBrush(statusColour(*status));
            return {};
        // The status fills are pale, so the text is set to black whatever the palette's own text
        // colour.
        case Qt::ForegroundRole:
            if (book_.statusAt(key.first, key.second, classic)) return QBrush(Qt::black);
            return {};
        case Qt::ToolTipRole:
            if (auto it = letters_.constFind(key); it != letters_.constEnd())
                return QStringLiteral("等级 %1").arg(*it);
            return {};
        default:
            return {};
    }
}

// Gives the verdict without writing or asking for settings; an empty string means no objection.
QString ExamOverlay::refusal(int row, int field, const QString& text) const {
    if (row < 0 || row >= records_.recordCount() || field < 0 || field >= records_.fieldCount()) return {};
    if (!isMarkColumn(records_.field(field))) return {};
    const MarkInput input = readMarkInput(book_, records_.fieldName(field), text);
    return input.kind == MarkInput::Kind::Refused ? input.reason : QString();
}

// Three answers: nullopt for a text that is no exam write, true for a stored mark, false for a
// refusal already announced through refused. The question comes first because new settings can
// change how the text is judged.
std::optional<bool> ExamOverlay::write(int row, int field, const QString& text) {
    if (!askForSettings(field, text)) return false;
    if (!isExamWrite(records_, book_, row, field, text)) return std::nullopt;
    QString error;
    const bool written = writeMarkCell(records_, book_, row, field, text, &error);
    if (!written) {
        emit refused(error);
        return false;
    }
    computeLetters();
    return true;
}

// Finds the overlay among the window's children at any depth. The pointer leads into the overlay:
// it lasts as long as that does, and a reload changes the book behind it.
const ExamBook* openExamBook(const QObject& window) {
    const auto* overlay = window.findChild<ExamOverlay*>();
    return overlay ? &overlay->book() : nullptr;
}

}  // namespace velmora
