/*
 * Copies a rectangle of the grid as tab-separated lines and pastes such text back, as a whole or
 * not at all. parseBlock turns the text into rows of cells, checkPaste tests size and content
 * without writing, and pasteBlock repeats that check before it writes in one batch. Both compare
 * each cell with the shown text and pass over those that would not change, so the two comparisons
 * must stay alike.
 */
#include "app/BlockPaste.h"

#include <QRegularExpression>

#include "core/Numbers.h"
#include "gradebook/BookLayout.h"
#include "gradebook/RecordSet.h"

namespace velmora {

namespace {

// The words the exam overlay keeps for a mark cell instead of a number.
const QStringList& statusWords() {
    static const QStringList words = {QStringLiteral("缺考"), QStringLiteral("免考"), QStringLiteral("缓考"),
                                      QStringLiteral("作弊")};
    return words;
}

// Tabs and line breaks inside a cell would split it when the text is parsed again. Each one
// becomes a space, so a CR LF pair leaves two.
QString flat(QString text) {
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]"));
    return text.replace(breaks, QStringLiteral(" "));
}

// An empty answer means the text is acceptable. Numbers and status words are judged without
// surrounding blanks, but the length of a text is taken as typed, blanks included.
QString whyNot(const FieldDef& field, const QString& text) {
    if (field.autoNumber) return QStringLiteral("这一列是自动编号，不能修改");
    const QString trimmed = text.trimmed();
    if (field.integer) {
        if (trimmed.isEmpty() || statusWords().contains(trimmed)) return {};
        int32_t whole = 0;
        const std::optional<double> number = typedMarkNumber(trimmed);
        if (!number) return QStringLiteral("“%1”不是数").arg(text.left(20));
        if (!toInt32(*number, &whole)) return QStringLiteral("%1 超出了整数的范围").arg(trimmed.left(20));
        return {};
    }
    // Counted as the book counts them: 𠮷 is one character, not two.
    if (const qsizetype length = characterCount(text); length > field.textSize)
        return QStringLiteral("“%1”有 %2 个字，这一列最多 %3 个字").arg(text.left(20)).arg(length).arg(field.textSize);
    return {};
}

QString studentLine(const RecordSet& records, int row) {
    QStringList who;
    for (const QString& name : {QStringLiteral("学号"), QStringLiteral("姓名")}) {
        const QString text = records.textAt(row, records.fieldIndex(name)).trimmed();
        if (!text.isEmpty()) who << text;
    }
    const QString line = QStringLiteral("第 %1 行").arg(row + 1);
    return who.isEmpty() ? line : line + QStringLiteral("（%1）").arg(who.join(QLatin1Char(' ')));
}

}  // namespace

// All four bounds are inclusive. Rows past the last record are cut off here, while the columns
// must already be valid.
QString copyBlock(const RecordSet& records, int top, int left, int bottom, int right, bool withHeader) {
    QString text;
    if (withHeader) {
        QStringList names;
        for (int c = left; c <= right; ++c) names << flat(records.fieldName(c));
        text += names.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    for (int r = top; r <= bottom && r < records.recordCount(); ++r) {
        QStringList cells;
        for (int c = left; c <= right; ++c) cells << flat(records.shownText(r, c));
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

QList<QStringList> parseBlock(const QString& text) {
    QString lines = text;
    // CR LF has to go first: replacing single CRs before it would turn every pair into two line
    // breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only one final break is dropped, as it ends the last row instead of starting another.
    // "a\n\n" is thus two rows, the second with one empty cell, which would clear the cell it
    // lands on.
    if (lines.endsWith(QLatin1Char('\n'))) lines.chop(1);
    QList<QStringList> block;
    if (lines.isEmpty()) return block;
    for (const QString& line : lines.split(QLatin1Char('\n'))) block << line.split(QLatin1Char('\t'));
    return block;
}

bool checkPaste(const RecordSet& records, int row, int column, const QList<QStringList>& block, QString* error) {
    auto refuse = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (block.isEmpty()) return refuse(QStringLiteral("剪贴板中没有可以粘贴的内容。"));
    if (records.readOnly()) return refuse(QStringLiteral("成绩册文件是只读的，不能粘贴。"));
    // Rows may differ in length. The widest one must fit the grid, and a shorter one leaves the
    // cells to its right as they are.
    qsizetype width = 0;
    for (const QStringList& line : block) width = std::max(width, line.size());
    // Pasting never adds students: with 30 records, a block of 3 rows fits from row 27 (counted
    // from 0) but not from row 28.
    if (row < 0 || row + block.size() > records.recordCount())
        return refuse(QStringLiteral("要粘贴 %1 行，从第 %2 行起只有 %3 名学生；没有粘贴。")
                          .arg(block.size())
                          .arg(row + 1)
                          .arg(std::max(0, records.recordCount() - row)));
    if (column < 0 || column + width > records.fieldCount())
        return refuse(QStringLiteral("要粘贴 %1 列，从“%2”列起只有 %3 列；没有粘贴。")
                          .arg(width)
                          .arg(records.fieldName(std::max(0, column)))
                          .arg(records.fieldCount() - column));
    for (int r = 0; r < block.size(); ++r) {
        for (int c = 0; c < block[r].size(); ++c) {
            const int field = column + c;
            // An unchanged cell is not checked at all. A block that includes the automatic number
            // can therefore be pasted back over its own rows, where a different number would be
            // refused.
            if (block[r][c] == records.shownText(row + r, field)) continue;
            QString why = whyNot(records.field(field), block[r][c]);
            // The book's own rules for the cell (full marks, halves) refuse the block as a whole too.
            if (why.isEmpty()) why = records.overlayRefusal(row + r, field, block[r][c]);
            // The message below adds its own full stop after the reason.
            if (why.endsWith(QStringLiteral("。"))) why.chop(1);
            if (!why.isEmpty())
                return refuse(QStringLiteral("%1的“%2”：%3。整块内容都没有粘贴。")
                                  .arg(studentLine(records, row + r), records.fieldName(field), why));
        }
    }
    return true;
}

// Returns the number of cells changed, 0 when the block equals what is shown, and -1 when nothing
// was pasted.
int pasteBlock(RecordSet& records, int row, int column, const QList<QStringList>& block, QString* error) {
    if (!checkPaste(records, row, column, block, error)) return -1;
    int changed = 0;
    RecordSet::Batch batch(records);
    for (int r = 0; r < block.size(); ++r) {
        for (int c = 0; c < block[r].size(); ++c) {
            if (block[r][c] == records.shownText(row + r, column + c)) continue;
            QString why;
            // The check above does not replace this test, since the book can still refuse a value
            // while it is written.
            if (!records.writeTyped(row + r, column + c, block[r][c], &why)) {
                if (why.isEmpty()) why = QStringLiteral("成绩册没有接受这个值");
                if (error)
                    *error = QStringLiteral("%1的“%2”没有写入：%3。整块内容都没有粘贴。")
                                 .arg(studentLine(records, row + r), records.fieldName(column + c), why);
                // Half a block is worse than none: what was written of it goes back.
                batch.abandon();
                return -1;
            }
            ++changed;
        }
    }
    QString why;
    // The count is returned only after the commit succeeds; until then the changes are not final.
    if (!batch.commit(&why)) {
        if (error) *error = why;
        return -1;
    }
    return changed;
}

}  // namespace velmora
