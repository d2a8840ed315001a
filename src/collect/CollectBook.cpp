#include "collect/CollectBook.h"

#include <QFileInfo>
#include <QSet>

#include "collect/Packet.h"
#include "exam/ExamBook.h"
#include "gradebook/ExamTables.h"
#include "gradebook/Schema.h"

namespace velmora::collect {

bool CollectBook::open(const QString& bookPath, const QString& operation, QString* error) {
    owned = openGradeBook(bookPath, error, operation, true);
    if (!owned) return false;
    return attach(*owned, bookPath, error);
}

bool CollectBook::attach(Db& open, const QString& bookPath, QString* error) {
    db = &open;
    path = bookPath;
    QList<FieldDef> fields;
    if (!readFields(*db, kGradeTable, &fields, error)) return false;
    layout = BookLayout::of(fields);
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
            const QString name = row.text(layout.className).trimmed();
            if (!seen.contains(name)) {
                seen.insert(name);
                names->append(name);
            }
            return true;
        },
        error);
}

QString bookIdOf(const Db& db) {
    if (!hasTable(db, kPacketsTable)) return {};
    Stmt read(db, QStringLiteral("SELECT book FROM velmora_packets LIMIT 1"));
    return read.next() ? read.text(0) : QString();
}

}  // namespace velmora::collect
