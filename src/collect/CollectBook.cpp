/*
 * Gives the packet code one view of a grade book, whether it opens the file itself or borrows a
 * connection. open() makes a connection and hands it to attach(), which reads the layout, row key
 * and exam data; the other methods need attach() to have succeeded first. The free functions build
 * on this to tell what a packet can take from a book and which id the book goes by.
 */
#include "collect/CollectBook.h"

#include <QFileInfo>
#include <QSet>

#include "collect/Packet.h"
#include "exam/ExamBook.h"
#include "gradebook/EditingLock.h"
#include "gradebook/ExamTables.h"
#include "gradebook/Schema.h"

namespace velmora::collect {

// owned keeps the connection alive as long as this object; db only points to it.
bool CollectBook::open(const QString& bookPath, const QString& operation, QString* error) {
    owned = openGradeBook(bookPath, error, operation, true);
    if (!owned) return false;
    return attach(*owned, bookPath, error);
}

// The connection stays the caller's and must outlive this object.
bool CollectBook::attach(Db& open, const QString& bookPath, QString* error) {
    db = &open;
    path = bookPath;
    QList<FieldDef> fields;
    if (!readFields(*db, kGradeTable, &fields, error)) return false;
    layout = BookLayout::of(fields);
    // Passing this test also proves that fields is not empty, which the use of fields[0] below
    // relies on.
    if (layout.number < 0 || layout.className < 0 || layout.name < 0) {
        *error = QStringLiteral("%1：成绩册没有“学号”“班级”“姓名”列，不能用于成绩收集表").arg(fileName());
        return false;
    }
    // Au_ID where the table has it, SQLite's rowid otherwise: the identity the
    // exam tables and the change log key rows by.
    rowKey = fields[0].autoNumber ? quoteIdentifier(fields[0].name) : QStringLiteral("rowid");
    table = std::make_unique<BookTable>(*db, layout, rowKey);
    if (!ExamBook::load(*db, &exam, error)) {
        *error = QStringLiteral("%1：%2").arg(fileName(), *error);
        return false;
    }
    return true;
}

QString CollectBook::fileName() const { return QFileInfo(path).fileName(); }

// A column that exists but holds no marks gives -1 too, just like an unknown name.
int CollectBook::markColumn(const QString& name) const {
    const int i = layout.indexOf(name);
    return i >= 0 && isMarkColumn(layout.fields[i]) ? i : -1;
}

QStringList CollectBook::markColumns() const {
    QStringList names;
    for (const FieldDef& f : layout.fields)
        if (isMarkColumn(f)) names << f.name;
    return names;
}

bool CollectBook::classNames(QStringList* names, QString* error) const {
    names->clear();
    QSet<QString> seen;
    return table->scan(
        {layout.className},
        [&](const BookTable::Row& row) {
            // Trimmed, so "1班" and "1班 " are one class. Students without a class add one empty
            // name.
            const QString name = row.text(layout.className).trimmed();
            if (!seen.contains(name)) {
                seen.insert(name);
                names->append(name);
            }
            return true;
        },
        error);
}

bool outlineOf(const CollectBook& book, BookOutline* out, QString* error) {
    out->path = book.path;
    out->subjects = book.markColumns();
    return book.classNames(&out->classes, error);
}

// Uses a connection of its own that closes on return; the outline holds plain copies.
bool outlineForPacket(const QString& path, BookOutline* out, QString* error) {
    CollectBook book;
    if (!book.open(path, QStringLiteral("发出成绩收集表"), error) || !outlineOf(book, out, error)) return false;
    // Sending records the packet in every book it comes from.
    if (book.db->readOnly() || bookLocked(path)) {
        *error = book.db->readOnly()
                     ? QStringLiteral("%1：成绩册是只读的；发出收集表要在成绩册中记下它，才能在收回时核对").arg(book.fileName())
                     : QStringLiteral("%1：成绩册的编辑受密码保护；请打开它、高级登录后再从它发出收集表，"
                                      "或用 velmora-packet make --password-file")
                           .arg(book.fileName());
        return false;
    }
    return true;
}

// One row is enough, as the book has a single id. Empty means no packet was recorded here, and
// planMerge() then refuses the packet.
QString bookIdOf(const Db& db) {
    if (!hasTable(db, kPacketsTable)) return {};
    Stmt read(db, QStringLiteral("SELECT book FROM velmora_packets LIMIT 1"));
    return read.next() ? read.text(0) : QString();
}

}  // namespace velmora::collect
