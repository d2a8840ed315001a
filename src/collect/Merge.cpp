/*
 * Takes a returned packet back into a grade book in two steps. planMerge() compares the value
 * sent, the book's value and the packet's value of each cell, and sorts the differences into
 * writes, which need no question, and decisions, which are the teacher's. The caller sets the
 * choices, decideAll() filling in those still open, and applyMerge() writes the plan in one
 * transaction and one logged operation. Decisions point to packet rows by index, so applyMerge()
 * must be given the same packet the plan was made from.
 */
#include "collect/Merge.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "collect/CollectBook.h"
#include "core/Numbers.h"
#include "gradebook/ChangeLog.h"
#include "gradebook/ExamTables.h"
#include "gradebook/Schema.h"

namespace velmora::collect {

namespace {

// Returns false so that a check can set the message and leave in one statement.
bool refuse(QString* error, const QString& text) {
    *error = text;
    return false;
}

// values follows the order of the packet's columns, not that of the table, so index c means the
// same subject here, in id.columns and in the values sent.
struct BookRow {
    QString number, className, name;
    QStringList values;
};

// Without a 学号 the name stands alone, and the class in brackets is left out when empty.
QString who(const QString& number, const QString& name, const QString& className) {
    QString text = number.isEmpty() ? name : number + QLatin1Char(' ') + name;
    if (!className.isEmpty()) text += QStringLiteral("（%1）").arg(className);
    return text;
}

// Makes an empty cell visible in the report, where a gap after "成绩册" would be misread.
QString shown(const QString& value) { return value.isEmpty() ? QStringLiteral("（空）") : value; }

// A packet's cell in the book's own words (a status word, a mark as the book
// writes it, or nothing), checked against the book's rules for the column.
std::optional<QString> canonical(const CollectBook& book, const QString& column, const QString& text, QString* why) {
    // Three outcomes: no value with *why set is a refusal, an empty string is an empty cell, and
    // any other text is a status word or a mark.
    const QString t = text.trimmed();
    if (t.isEmpty()) return QString();
    // Status words and codes are tried before numbers, so a text that is a status is not judged as
    // a mark.
    if (auto status = statusFromSource(t)) return statusWord(*status);
    const std::optional<double> typed = typedMarkNumber(t);
    // The 0 only stands in until the test below, which refuses an untyped value before v matters.
    const double v = typed.value_or(0);
    if (!typed || !std::isfinite(v)) {
        *why = QStringLiteral("“%1”既不是成绩，也不是 %2。").arg(t.left(20), statusCodesText());
        return std::nullopt;
    }
    // A book with exam settings decides by them alone, for instance whether the column takes a
    // decimal; the stricter whole-number rule further down is for books without them.
    if (book.exam.hasSettings) {
        const MarkInput input = readMarkInput(book.exam, column, t);
        if (input.kind == MarkInput::Kind::Refused) {
            *why = input.reason;
            return std::nullopt;
        }
        return markText(input.mark);
    }
    // A book without 考试设置 keeps whole marks: a half would be rounded unseen.
    if (v != std::floor(v)) {
        *why = QStringLiteral("成绩 %1 不是整数（这本成绩册没有在考试设置中允许一位小数）。").arg(t);
        return std::nullopt;
    }
    // The limit is the largest signed 32-bit integer; a longer run of digits is refused here and
    // not cut to fit.
    if (std::fabs(v) > 2147483647.0) {
        *why = QStringLiteral("成绩 %1 太大。").arg(t.left(20));
        return std::nullopt;
    }
    return markText(v);
}

// Writes one mark cell with its status or exact mark, as the grid would.
class CellWriter {
public:
    // Keeps references only, so the connection and the book must outlive the writer.
    CellWriter(Db& db, const CollectBook& book) : db_(db), book_(book) {}

    // A mark is spread over three tables: the grade table holds a whole number or nothing, the
    // other two a status or an exact mark. The text has to be in the form canonical() gives. Old
    // status and exact entries are removed first, otherwise a cell going from a status to 90 would
    // still carry the status.
    bool write(qint64 key, int field, const QString& text, QString* error) {
        const QString& column = book_.layout.fields[field].name;
        const auto status = statusFromText(text);
        // Gives 0 for an empty text or a status word, which is why both uses below test for those
        // first.
        const double mark = text.toDouble();
        // Only a mark with a fraction needs an exact entry; 88 is fully held by the grade table.
        const bool exact = !status && !text.isEmpty() && mark != std::floor(mark);
        if (!clear(kStatusTable, key, column, error) || !clear(kExactMarkTable, key, column, error)) return false;
        if (status && !extra(QStringLiteral("INSERT INTO velmora_status VALUES (?, ?, ?)"), key, column,
                             statusWord(*status), error))
            return false;
        // Stored in tenths: 86.5 becomes 865 here while the grade table gets 86, the even
        // neighbour. llround() absorbs the small binary error a product such as 72.3 * 10 can
        // have.
        if (exact && !extra(QStringLiteral("INSERT INTO velmora_mark VALUES (?, ?, ?)"), key, column,
                            qlonglong(std::llround(mark * 10)), error))
            return false;
        // An empty cell and a status both leave NULL in the grade table, so neither can pass for a
        // mark of 0.
        const QVariant wanted = text.isEmpty() || status ? QVariant() : QVariant(roundHalfEven(mark));
        QVariant value;
        if (!book_.layout.check(field, wanted, &value, error)) return false;
        return update(key, field, value, error);
    }

    // Writes the grade table alone. applyMerge() calls it directly for 学号, class and name, which
    // have no status or exact mark.
    bool update(qint64 key, int field, const QVariant& value, QString* error) {
        auto& stmt = updates_[field];
        // Prepared once per column and kept, because a column name cannot be a bound parameter
        // while a merge may touch many rows of the same column.
        if (!stmt)
            stmt = std::make_unique<Stmt>(db_, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                                   .arg(quoteIdentifier(kGradeTable),
                                                        quoteIdentifier(book_.layout.fields[field].name), book_.rowKey));
        // SQLite does not accept new bindings on a statement that has run until it is reset.
        stmt->reset();
        stmt->bind(1, value);
        stmt->bindInt(2, key);
        if (stmt->run()) return true;
        *error = stmt->explained(QStringLiteral("收回"));
        return false;
    }

private:
    // A book without the table has nothing to remove, which counts as success.
    bool clear(const QString& table, qint64 key, const QString& column, QString* error) {
        if (!hasTable(db_, table)) return true;
        Stmt stmt(db_, QStringLiteral("DELETE FROM %1 WHERE au_id = ? AND col = ?").arg(quoteIdentifier(table)));
        stmt.bindInt(1, key);
        stmt.bindText(2, column);
        if (stmt.run()) return true;
        *error = stmt.explained(QStringLiteral("收回"));
        return false;
    }
    // Needs the table to exist; applyMerge() creates it beforehand when a value calls for it.
    bool extra(const QString& sql, qint64 key, const QString& column, const QVariant& value, QString* error) {
        Stmt stmt(db_, sql);
        stmt.bindInt(1, key);
        stmt.bindText(2, column);
        stmt.bind(3, value);
        if (stmt.run()) return true;
        *error = stmt.explained(QStringLiteral("收回"));
        return false;
    }

    Db& db_;
    const CollectBook& book_;
    // Keyed by field index.
    std::map<int, std::unique_ptr<Stmt>> updates_;
};

}  // namespace

QString kindText(Decision::Kind kind) {
    switch (kind) {
        case Decision::Kind::Conflict: return QStringLiteral("两边都改了");
        case Decision::Kind::NewStudent: return QStringLiteral("成绩册中没有的学生");
        case Decision::Kind::GoneFromBook: return QStringLiteral("已从成绩册删去的学生");
        case Decision::Kind::Renamed: return QStringLiteral("改了姓名");
        case Decision::Kind::Moved: return QStringLiteral("换了班级");
        case Decision::Kind::Renumbered: return QStringLiteral("改了学号");
    }
    // Reached only for a value outside the enum.
    return {};
}

// A comparison adds 1 when true and 0 when false.
int MergePlan::undecided() const {
    int n = 0;
    for (const Decision& d : decisions) n += d.choice == Choice::Undecided;
    return n;
}

// Counts a decision as one write, so a new student with three marks adds 1 and not 4.
int MergePlan::writeCount() const {
    int n = int(writes.size());
    for (const Decision& d : decisions) n += d.choice == Choice::Theirs;
    return n;
}

// Choices already made stay as they are.
void decideAll(MergePlan* plan, Choice choice) {
    for (Decision& d : plan->decisions)
        if (d.choice == Choice::Undecided) d.choice = choice;
}

// Works in a fixed order: check that the packet belongs here, read the book, check each value,
// compare the lines that were sent, then the lines that were added, and last word the notes. On
// false the plan may be half filled and is not to be applied.
bool planMerge(const Packet& packet, Db& db, const QString& bookPath, MergePlan* plan, QString* error) {
    *plan = MergePlan();
    const Identity& id = packet.identity;
    CollectBook book;
    if (!book.attach(db, bookPath, error)) return false;
    plan->packetFile = QFileInfo(packet.path).fileName();
    plan->bookFile = book.fileName();
    plan->packetId = id.packet;
    plan->columns = id.columns;
    const QString& name = plan->packetFile;

    // Whose packet it is, and whether it is the one the book sent.
    const QString bookId = bookIdOf(db);
    // Index of this book among the books of the packet. It stays -1 when none matches, and a book
    // without an id matches none.
    int b = -1;
    for (int i = 0; i < id.books.size(); ++i)
        if (!bookId.isEmpty() && id.books[i].id == bookId) b = i;
    QStringList from;
    for (const PacketBook& pb : id.books) from << pb.file;
    if (b < 0)
        return refuse(error, QStringLiteral("%1 不是从这本成绩册发出的收集表（它发自 %2），不能收回到 %3")
                                 .arg(name, from.join(QStringLiteral("、")), plan->bookFile));
    // The row the book wrote when the packet was sent; a copy of the book made before that does
    // not have it.
    Stmt sent(db, QStringLiteral("SELECT digest, merged, merged_op FROM velmora_packets WHERE packet = ?"));
    sent.bindText(1, id.packet);
    if (!sent.next())
        return refuse(error, QStringLiteral("%1：%2 中没有这份收集表的发出记录（成绩册可能是发出之前的备份），不能收回")
                                 .arg(name, plan->bookFile));
    // The digest covers the identity part only, with the keys and values as sent. The marks typed
    // into the lines are outside it and are expected to differ.
    if (sent.text(0) != identityDigest(packet.identityJson))
        return refuse(error, QStringLiteral("%1：收集表的识别信息被改动过，与成绩册记下的不一致，不能收回").arg(name));
    if (!sent.isNull(1)) {
        // An earlier merge without an operation number logged no writes, so there is nothing that
        // could have been undone and it still stands.
        bool standing = sent.isNull(2);
        if (!standing && hasTable(db, kChangesTable)) {
            // With a number, the merge stands while the log has an entry of that operation in
            // state 0. If there is none, the packet is treated as not yet taken back and no note
            // is given.
            Stmt op(db, QStringLiteral("SELECT 1 FROM velmora_changes WHERE op = ? AND state = 0 LIMIT 1"));
            op.bindInt(1, sent.integer(2));
            standing = op.next();
        }
        if (standing)
            plan->notes << QStringLiteral("这份收集表已于 %1 收回过一次；已收回的成绩不会重复写入，下面只列出仍有分歧的地方。")
                               .arg(sent.text(1));
    }

    // Runs parallel to id.columns: fields[c] is the table column of the packet's subject c.
    QList<int> fields;
    for (const QString& column : id.columns) {
        // One missing subject refuses the whole packet, which keeps the two lists parallel.
        const int f = book.markColumn(column);
        if (f < 0) return refuse(error, QStringLiteral("%1：成绩册 %2 中已没有“%3”这一科").arg(name, plan->bookFile, column));
        fields << f;
    }
    const BookLayout& layout = book.layout;
    // Keyed by row key and not by 学号, so a student is still found after being renumbered in the
    // book.
    QHash<qint64, BookRow> rows;
    QHash<QString, QList<qint64>> byNumber;
    QList<int> read{layout.number, layout.className, layout.name};
    read += fields;
    if (!book.table->scan(
            read,
            [&](const BookTable::Row& row) {
                BookRow r{row.text(layout.number).trimmed(), row.text(layout.className).trimmed(),
                          row.text(layout.name).trimmed(), {}};
                // cellText() brings in statuses and exact marks. The comparisons below are plain
                // string comparisons, so this text and that of canonical() must write the same
                // mark alike.
                for (int f : fields) r.values << book.exam.cellText(row.key(), layout.fields[f].name, row.value(f));
                // An empty 学号 is not indexed, so an added line without one matches nobody. A
                // number used twice keeps both keys.
                if (!r.number.isEmpty()) byNumber[r.number] << row.key();
                rows.insert(row.key(), std::move(r));
                return true;
            },
            error))
        return false;

    QHash<int, int> packetAt;  // packet row number -> index in packet.rows
    // Row number 0 marks a line the teacher added. The others are found by the number they were
    // sent with, so sorting the packet does no harm.
    for (int i = 0; i < packet.rows.size(); ++i)
        if (packet.rows[i].row) packetAt.insert(packet.rows[i].row, i);

    // Which lines are this book's: its students as sent, and lines the teacher
    // added for one of its classes or for a student it knows.
    QSet<QString> classes;
    QHash<int, int> bookOfRow;
    for (const BaseRow& base : id.rows) {
        bookOfRow.insert(base.row, base.book);
        if (base.book == b) classes.insert(base.className.trimmed());
    }
    auto matchesOf = [&](const PacketRow& p) {
        // Can hold no key, one, or several; the loop over added lines treats each case
        // differently.
        QList<qint64> matches = byNumber.value(p.number.trimmed());
        // The books of a year group may each number their students from 1: there a
        // 学号 is a student's only within the class.
        if (id.books.size() > 1)
            matches.removeIf([&](qint64 key) { return rows.value(key).className != p.className.trimmed(); });
        return matches;
    };
    auto mine = [&](const PacketRow& p) {
        // A line that was sent belongs to the book it came from, whatever class it shows now. A
        // row number that was not sent gives -1 and so belongs to no book.
        if (p.row) return bookOfRow.value(p.row, -1) == b;
        // An added line has no origin. With one book it can only be this one's; with several, its
        // class as sent or a 学号 known here has to claim it.
        return id.books.size() == 1 || classes.contains(p.className.trimmed()) || !matchesOf(p).isEmpty();
    };

    // Every value the packet brings to this book is checked against its rules
    // first: one the book refuses stops the merge before anything is written.
    // Another book's students are that book's to judge.
    QList<QStringList> values(packet.rows.size());
    // values[i] gets one entry per column for this book's lines and stays empty for the rest, so
    // it may be indexed by column only after mine() has said yes.
    for (int i = 0; i < packet.rows.size(); ++i) {
        const PacketRow& p = packet.rows[i];
        if (!mine(p)) continue;
        for (int c = 0; c < id.columns.size(); ++c) {
            QString why;
            // A line shorter than the column list reads as empty cells.
            const auto v = canonical(book, id.columns[c], p.values.value(c), &why);
            if (!v)
                return refuse(error, QStringLiteral("%1：第 %2 行（%3）的“%4”：%5 成绩册没有改动。")
                                         .arg(name).arg(p.line).arg(who(p.number, p.name, p.className), id.columns[c], why));
            values[i] << *v;
        }
    }

    QStringList leftOut, movedInBook;
    int driftedCells = 0;
    // Joins the filled cells of a line for display, as "subject mark，subject mark". Call it only
    // for this book's lines, as values[i][c] does not exist for others.
    auto columnsText = [&](int i) {
        QStringList parts;
        for (int c = 0; c < id.columns.size(); ++c)
            if (!values[i][c].isEmpty()) parts << id.columns[c] + QLatin1Char(' ') + values[i][c];
        return parts.join(QStringLiteral("，"));
    };
    auto anyValue = [&](int i) { return !columnsText(i).isEmpty(); };

    // A year group's packet holds other books' students too: each book takes back
    // only its own, and says how many it left to the others.
    QList<int> otherBooks(id.books.size(), 0);
    // Goes through the students sent and not the packet's lines, so one whose line was deleted is
    // noticed too.
    for (const BaseRow& base : id.rows) {
        if (base.book != b) {
            // A student of another book is counted only while the line is still in the packet.
            if (packetAt.contains(base.row)) ++otherBooks[base.book];
            continue;
        }
        const auto at = packetAt.constFind(base.row);
        if (at == packetAt.constEnd()) {
            // Deleting a line is not a wish to clear marks: the student is named in a note and the
            // book keeps everything.
            leftOut << who(base.number, base.name, base.className);
            continue;
        }
        const int i = *at;
        const PacketRow& p = packet.rows[i];
        const QString student = who(p.number, p.name, p.className);
        const auto bookRow = rows.constFind(base.key);
        if (bookRow == rows.constEnd()) {
            bool changed = false;
            // A line returned just as it was sent asks nothing of a student who has since been
            // deleted; any differing cell makes it a question.
            for (int c = 0; c < id.columns.size(); ++c) changed = changed || values[i][c] != base.values[c];
            if (changed)
                plan->decisions.append({Decision::Kind::GoneFromBook, student, QString(), QString(), QStringLiteral("（已删去）"),
                                        columnsText(i), Choice::Undecided, 0, i, -1});
            continue;
        }
        // The roster: the packet's change to a student is the teacher's to confirm.
        const struct {
            Decision::Kind kind;
            int field;
            QString base, ours, theirs;
        } identity[] = {{Decision::Kind::Renumbered, layout.number, base.number.trimmed(), bookRow->number, p.number},
                        {Decision::Kind::Moved, layout.className, base.className.trimmed(), bookRow->className, p.className},
                        {Decision::Kind::Renamed, layout.name, base.name.trimmed(), bookRow->name, p.name}};
        bool movedHere = false;
        for (const auto& f : identity) {
            // The packet left this item alone, so the book's value stays. If the book changed it
            // meanwhile, the student is only mentioned in a note.
            if (f.theirs == f.base) {
                movedHere = movedHere || f.ours != f.base;
                continue;
            }
            // Both sides made the same change, so nothing is left to ask.
            if (f.theirs == f.ours) continue;
            plan->decisions.append({f.kind, who(base.number, base.name, base.className), layout.fields[f.field].name,
                                    f.base, f.ours, f.theirs, Choice::Undecided, base.key, i, f.field});
        }
        if (movedHere) movedInBook << who(bookRow->number, bookRow->name, bookRow->className);
        for (int c = 0; c < id.columns.size(); ++c) {
            const QString& was = base.values[c];
            const QString& ours = bookRow->values[c];
            const QString& theirs = values[i][c];
            // Counts each cell the book changed since sending, whatever the packet did with it;
            // this feeds the note only.
            if (ours != was) ++driftedCells;
            // Three-way comparison, with 80 sent. Book 85 and packet 80 keeps the book's 85. Book
            // 80 and packet 90 becomes a write, and so does an emptied packet cell. Both at 90
            // count as agreed, which is also what a second merge of the same packet finds. Book 85
            // and packet 90 is a conflict.
            if (theirs == was) {
                if (ours != was) ++plan->keptBook;
            } else if (ours == was) {
                plan->writes.append({base.key, fields[c], theirs, who(bookRow->number, bookRow->name, bookRow->className),
                                     id.columns[c], was});
            } else if (ours == theirs) {
                ++plan->agreed;
            } else {
                plan->decisions.append({Decision::Kind::Conflict, who(bookRow->number, bookRow->name, bookRow->className),
                                        id.columns[c], was, ours, theirs, Choice::Undecided, base.key, i, fields[c]});
            }
        }
    }

    // Lines the teacher added: a student the book knows by 学号, or a new one.
    int elsewhere = 0;
    for (int i = 0; i < packet.rows.size(); ++i) {
        const PacketRow& p = packet.rows[i];
        // Lines with a number were dealt with in the loop above.
        if (p.row) continue;
        if (!mine(p)) {
            ++elsewhere;
            continue;
        }
        const QList<qint64> matches = matchesOf(p);
        const QString student = who(p.number, p.name, p.className);
        // Exactly one student has this 学号, so the line is taken as more marks for that student.
        if (matches.size() == 1) {
            const BookRow& bookRow = rows[matches[0]];
            for (int c = 0; c < id.columns.size(); ++c) {
                const QString& ours = bookRow.values[c];
                const QString& theirs = values[i][c];
                // Nothing was sent for such a line, so an empty cell says nothing here, whereas in
                // a sent line it can mean a mark was removed.
                if (theirs.isEmpty() || theirs == ours) continue;
                if (ours.isEmpty())
                    plan->writes.append({matches[0], fields[c], theirs, who(bookRow.number, bookRow.name, bookRow.className),
                                         id.columns[c], ours});
                else
                    plan->decisions.append({Decision::Kind::Conflict, who(bookRow.number, bookRow.name, bookRow.className),
                                            id.columns[c], QString(), ours, theirs, Choice::Undecided, matches[0], i, fields[c]});
            }
            continue;
        }
        // Several students share the 学号, and picking one would be a guess, so the line is counted
        // and left alone.
        if (!matches.isEmpty()) {
            ++elsewhere;
            continue;
        }
        // A wholly blank line is passed over without a word.
        if (p.name.isEmpty() && p.number.isEmpty() && !anyValue(i)) continue;
        // Key 0 and field -1 mean that no book row exists yet; applyMerge() goes back to packet
        // row i for the data.
        plan->decisions.append({Decision::Kind::NewStudent, student, QString(), QString(), QStringLiteral("（没有）"),
                                columnsText(i), Choice::Undecided, 0, i, -1});
    }

    if (driftedCells)
        plan->notes << QStringLiteral("收集表发出（%1）之后，成绩册中有 %2 个成绩改过；只在成绩册中改的保留成绩册的。")
                           .arg(id.made)
                           .arg(driftedCells);
    // The count is the full one, but at most 20 names are listed: 23 students show 20 names and
    // then ……
    if (!leftOut.isEmpty())
        plan->notes << QStringLiteral("收集表中删去了 %1 名学生，成绩册中他们的成绩不变：%2")
                           .arg(leftOut.size())
                           .arg(leftOut.mid(0, 20).join(QStringLiteral("、")) + (leftOut.size() > 20 ? QStringLiteral("……") : QString()));
    if (!movedInBook.isEmpty())
        plan->notes << QStringLiteral("发出后在成绩册中改了学号、班级或姓名的学生，成绩仍按本人收回：%1")
                           .arg(movedInBook.mid(0, 20).join(QStringLiteral("、")) + (movedInBook.size() > 20 ? QStringLiteral("……") : QString()));
    QStringList others;
    int otherStudents = 0;
    // The entry of this book stays 0, since only other books were counted, and so it is left out
    // of the list.
    for (int i = 0; i < otherBooks.size(); ++i)
        if (otherBooks[i]) {
            others << QStringLiteral("%1 %2 名").arg(id.books[i].file).arg(otherBooks[i]);
            otherStudents += otherBooks[i];
        }
    if (otherStudents)
        plan->notes << QStringLiteral("收集表中另有 %1 名学生属于其他成绩册（%2），没有收回到这本；"
                                      "请分别打开那些成绩册，再收回这份收集表。")
                           .arg(otherStudents)
                           .arg(others.join(QStringLiteral("、")));
    if (elsewhere)
        plan->notes << QStringLiteral("收集表中另有 %1 行属于其他成绩册，或学号在成绩册中不止一次，没有收回到这本。").arg(elsewhere);
    return true;
}

// Attaches to the book afresh but does not compare again, so the book must not change between
// planMerge() and this call. Decisions not set to Theirs, undecided ones included, leave the book
// as it is.
bool applyMerge(const Packet& packet, Db& db, const QString& bookPath, const MergePlan& plan, QString* error) {
    CollectBook book;
    if (!book.attach(db, bookPath, error)) return false;
    if (db.readOnly()) return refuse(error, QStringLiteral("%1：成绩册是只读的，不能收回").arg(book.fileName()));
    // Exact marks and statuses have tables of their own: made before the change log
    // starts, so that their writes are logged and taken back with the rest.
    bool needsExamTables = false;
    // True for the values CellWriter puts into the extra tables: a status, or a mark with a
    // fraction such as 86.5. Text that is no number converts to 0 and does not count.
    auto special = [](const QString& text) {
        const QString t = text.trimmed();
        return statusFromSource(t).has_value() || (!t.isEmpty() && t.toDouble() != std::floor(t.toDouble()));
    };
    for (const CellWrite& w : plan.writes) needsExamTables = needsExamTables || special(w.text);
    for (const Decision& d : plan.decisions) {
        if (d.choice != Choice::Theirs) continue;
        if (d.kind == Decision::Kind::Conflict) needsExamTables = needsExamTables || special(d.theirs);
        // These decisions hold their marks only as one joined text for display, so the cells are
        // read from the packet line itself.
        if (d.kind == Decision::Kind::NewStudent || d.kind == Decision::Kind::GoneFromBook)
            for (const QString& v : packet.rows[d.packetRow].values) needsExamTables = needsExamTables || special(v);
    }

    // From here on nothing counts until commit() succeeds at the end, the tables made on the next
    // line included.
    Transaction transaction(db);
    if (needsExamTables && !ensureExamTables(db, error)) return false;
    CellWriter cells(db, book);
    const Identity& id = packet.identity;
    bool ok = true;
    qint64 op = 0;
    {
        ChangeLog::Operation logged(&db, mergeOperationName(plan));
        // A merge undo could not take back is not written.
        if (!logged.started() && !ChangeLog(db).active()) {
            ok = false;
            *error = QStringLiteral("成绩册不能记下修改记录");
        }
        // ok is part of the loop condition, so the first failure ends the writing and *error keeps
        // its cause.
        for (int k = 0; ok && k < plan.writes.size(); ++k) {
            const CellWrite& w = plan.writes[k];
            ok = cells.write(w.key, w.field, w.text, error);
            if (!ok) *error = QStringLiteral("%1 的“%2”：%3").arg(w.student, w.column, *error);
        }
        for (int n = 0; ok && n < plan.decisions.size(); ++n) {
            const Decision& d = plan.decisions[n];
            if (d.choice != Choice::Theirs) continue;
            switch (d.kind) {
                case Decision::Kind::Conflict:
                    ok = cells.write(d.key, d.field, d.theirs, error);
                    break;
                case Decision::Kind::Renamed:
                case Decision::Kind::Moved:
                case Decision::Kind::Renumbered: {
                    QVariant value;
                    // An empty text is stored as NULL, and the book's own check of the column can
                    // still refuse the value.
                    ok = book.layout.check(d.field, d.theirs.isEmpty() ? QVariant() : QVariant(d.theirs), &value, error) &&
                         cells.update(d.key, d.field, value, error);
                    break;
                }
                case Decision::Kind::NewStudent:
                // A student deleted from the book is entered anew like an unknown one, with a new
                // row key; marks that only the deleted row had do not return.
                case Decision::Kind::GoneFromBook: {
                    const PacketRow& p = packet.rows[d.packetRow];
                    const BookLayout& l = book.layout;
                    Stmt insert(db, QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)")
                                        .arg(quoteIdentifier(kGradeTable), quoteIdentifier(l.fields[l.number].name),
                                             quoteIdentifier(l.fields[l.className].name), quoteIdentifier(l.fields[l.name].name)));
                    // Same order as the columns in the INSERT above; parameters count from 1,
                    // hence k + 1.
                    const int roster[] = {l.number, l.className, l.name};
                    const QString texts[] = {p.number, p.className, p.name};
                    for (int k = 0; ok && k < 3; ++k) {
                        QVariant value;
                        ok = l.check(roster[k], texts[k].isEmpty() ? QVariant() : QVariant(texts[k]), &value, error);
                        insert.bind(k + 1, value);
                    }
                    if (ok && !insert.run()) {
                        ok = false;
                        *error = insert.explained(QStringLiteral("收回"));
                    }
                    // Taken right after the INSERT, because writing a status or exact mark below
                    // inserts rows of its own and would change it.
                    const qint64 key = db.lastInsertRowId();
                    for (int c = 0; ok && c < id.columns.size(); ++c) {
                        QString why;
                        // Worked out again from the packet, as the plan does not keep the checked
                        // cells of a whole line.
                        const auto v = canonical(book, id.columns[c], p.values.value(c), &why);
                        if (!v) {
                            ok = false;
                            *error = why;
                        } else if (!v->isEmpty()) {
                            ok = cells.write(key, book.markColumn(id.columns[c]), *v, error);
                        }
                    }
                    break;
                }
            }
            // A decision about a whole student has no column, so its kind is named instead.
            if (!ok) *error = QStringLiteral("%1 的“%2”：%3").arg(d.student, d.column.isEmpty() ? kindText(d.kind) : d.column, *error);
        }
        if (ok) {
            // The operation takes its number with its first logged write.
            op = ChangeLog(db).currentOp();
            Stmt merged(db, QStringLiteral("UPDATE velmora_packets SET merged = ?, merged_op = ? WHERE packet = ?"));
            merged.bindText(1, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            // The operation number is kept only if the plan wrote something. NULL tells a later
            // planMerge() that this merge stands without looking in the log.
            if (op && plan.writeCount()) merged.bindInt(2, op);
            else merged.bindNull(2);
            merged.bindText(3, plan.packetId);
            if (!merged.run()) {
                ok = false;
                *error = merged.explained(QStringLiteral("收回"));
            }
        }
    }
    // The logged operation has ended with the block above, so its records are committed together
    // with the marks.
    if (ok) ok = transaction.commit(error);
    if (!ok) *error = QStringLiteral("%1：没有收回，成绩册没有改动（%2）").arg(plan.packetFile, *error);
    return ok;
}

// Can be made before or after the choices are set, as it describes the plan and not what was
// written. The first count covers plan.writes only; decisions taken from the packet are listed one
// by one.
QString mergeReport(const MergePlan& plan) {
    QStringList lines;
    lines << QStringLiteral("收集表：%1（%2）").arg(plan.packetFile, plan.columns.join(QStringLiteral("、")));
    lines << QStringLiteral("成绩册：%1").arg(plan.bookFile);
    lines << QStringLiteral("只在收集表中改动、写入成绩册的：%1").arg(plan.writes.size());
    lines << QStringLiteral("只在成绩册中改动、保留成绩册的：%1").arg(plan.keptBook);
    lines << QStringLiteral("两边改成一样的：%1").arg(plan.agreed);
    for (const QString& note : plan.notes) lines << note;
    for (const Decision& d : plan.decisions) {
        // Undecided ones are headed as conflicts, the others by the side chosen.
        const QString head = d.choice == Choice::Undecided ? QStringLiteral("冲突：")
                             : d.choice == Choice::Theirs  ? QStringLiteral("取收集表：")
                                                           : QStringLiteral("保留成绩册：");
        const QString what = d.column.isEmpty() ? kindText(d.kind) : QStringLiteral("%1（%2）").arg(d.column, kindText(d.kind));
        // For a student not in the book there is no single value sent, so that part is dropped;
        // other kinds show it, with （空） for an empty one.
        const QString base = d.kind == Decision::Kind::NewStudent || d.kind == Decision::Kind::GoneFromBook
                                 ? QString()
                                 : QStringLiteral("发出时 %1 → ").arg(shown(d.base));
        lines << QStringLiteral("%1%2 %3：%4成绩册 %5 / 收集表 %6").arg(head, d.student, what, base, shown(d.ours), shown(d.theirs));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The name the merge has in the change log, giving the packet file and its subjects.
QString mergeOperationName(const MergePlan& plan) {
    return QStringLiteral("收回成绩收集表 %1（%2）").arg(plan.packetFile, plan.columns.join(QStringLiteral("、")));
}

}  // namespace velmora::collect
