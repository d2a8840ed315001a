/*
 * Opens the grade table of a book and writes single rows to it. open() reads the columns, settles
 * the row key and then builds the table reader. After that update() and insert() pass each value
 * through the layout's check and run a cached statement, while remove() compiles its own. The row
 * key ties them together: insert() returns it, and update() and remove() find their row by it. No
 * transaction is begun here, so grouping several writes is up to the caller.
 */
#include "gradebook/Book.h"

#include "gradebook/Schema.h"
#include "gradebook/Sqlite.h"

namespace velmora {

Book::Book(std::unique_ptr<Db> db, const QList<FieldDef>& fields)
    : db_(std::move(db)), layout_(BookLayout::of(fields)) {}

Book::~Book() {
    // The statements go before the connection they were compiled on.
    updates_.clear();
    inserts_.clear();
    table_.reset();
}

// Owns db from the call on: when opening fails, the connection is destroyed with the parameter or
// with the unfinished Book, and the caller cannot use it again.
std::unique_ptr<Book> Book::open(std::unique_ptr<Db> db, QString* error) {
    QList<FieldDef> fields;
    QString why;
    if (!readFields(*db, kGradeTable, &fields, &why)) {
        if (error) *error = why;
        return nullptr;
    }
    std::unique_ptr<Book> book(new Book(std::move(db), fields));
    const auto key = rowKeyOf(*book->db_, book->layout_.fields, error);
    if (!key) return nullptr;
    book->rowKey_ = *key;
    // Built after rowKey_ is set, because the reader receives the key expression in its
    // constructor.
    book->table_ = std::make_unique<BookTable>(*book->db_, book->layout_, book->rowKey_);
    return book;
}

// The result is put into SQL text as it stands, so a column name is returned quoted. fields must
// not be empty, as its first entry is read at once.
std::optional<QString> Book::rowKeyOf(const Db& db, const QList<FieldDef>& fields, QString* error) {
    // Rows are written back by their identity, never by a value a teacher typed: a
    // book without Au_ID may hold one 学号 twice. Au_ID is the row's identity where
    // the table has it, SQLite's rowid otherwise (under whichever of its names no
    // column hides).
    if (fields[0].autoNumber) return quoteIdentifier(fields[0].name);
    for (const QString& name : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        bool hidden = false;
        // SQLite ignores case in column names: a column called RowID hides rowid, and _rowid_ is
        // tried next.
        for (const FieldDef& f : fields) hidden = hidden || f.name.compare(name, Qt::CaseInsensitive) == 0;
        if (hidden) continue;
        // LIMIT 0 reads no data; the question is only whether the statement compiles, which it
        // does not on a table without rowids.
        if (Stmt(db, QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(name, quoteIdentifier(kGradeTable))).ok())
            return name;
        // The names are aliases of one thing, so when one that no column hides fails, the others
        // would fail too.
        break;
    }
    // A table without rowids is only ever made by hand; its first column
    // must then be a whole number that tells the rows apart.
    if (fields[0].integer) return quoteIdentifier(fields[0].name);
    if (error)
        *error = QStringLiteral("成绩册的“%1”表没有行号，第一列“%2”也不是整数，无法分辨各条记录，不能打开。")
                     .arg(kGradeTable, fields[0].name);
    return std::nullopt;
}

// Shares orderSql() with BookTable::scan(), so keys and scanned rows follow the same order.
QString Book::keysQuery() const {
    return QStringLiteral("SELECT %1 FROM %2").arg(rowKey_, quoteIdentifier(kGradeTable)) + table_->orderSql();
}

// A column name cannot be bound as a parameter, hence one statement per field. field must be in
// range; update() tests that first.
Stmt& Book::updateStatement(int field) {
    auto it = updates_.find(field);
    if (it == updates_.end()) {
        const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                .arg(quoteIdentifier(kGradeTable), quoteIdentifier(layout_.fields[field].name), rowKey_);
        it = updates_.insert(field, std::make_shared<Stmt>(*db_, sql));
    }
    return **it;
}

// stored must not be null: check() writes the converted value there and the bind reads it back. It
// is already set when the write itself fails, so it counts only when the result is true.
bool Book::update(long long key, int field, const QVariant& value, QVariant* stored, QString* error) {
    if (field < 0 || field >= layout_.count()) {
        if (error) *error = QStringLiteral("没有这一列");
        return false;
    }
    if (!layout_.check(field, value, stored, error)) return false;
    Stmt& update = updateStatement(field);
    if (!update.ok()) {
        if (error) *error = update.error();
        return false;
    }
    update.reset();
    update.bind(1, *stored);
    update.bindInt(2, key);
    const bool written = update.run();
    // The reason is fetched before the statement is reset for its next use.
    if (!written && error) *error = update.explained(QStringLiteral("写入"));
    update.reset();
    return written;
}

// Fields 1 and 3, for example, give a statement with two columns and two marks, and their checked
// values are bound as parameters 1 and 2.
std::optional<long long> Book::insert(const QList<QPair<int, QVariant>>& values, QString* error) {
    QStringList columns;
    QStringList marks;
    QVariantList bound;
    for (const auto& [field, value] : values) {
        // Column 0 is left for SQLite to fill, and an index outside the layout is passed over
        // without an error.
        if (field <= 0 || field >= layout_.count()) continue;
        QVariant stored;
        // One refused value ends the insert before any SQL has run, so no partial row is left.
        if (!layout_.check(field, value, &stored, error)) return std::nullopt;
        columns << quoteIdentifier(layout_.fields[field].name);
        marks << QStringLiteral("?");
        bound << stored;
    }
    // SQLite has no form with an empty column list, so a row with nothing set needs DEFAULT
    // VALUES.
    const QString sql = columns.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(kGradeTable))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoteIdentifier(kGradeTable), columns.join(QLatin1Char(',')),
                                       marks.join(QLatin1Char(',')));
    // The SQL text is the cache key: the same columns in another order make a second statement.
    auto it = inserts_.find(sql);
    if (it == inserts_.end()) it = inserts_.insert(sql, std::make_shared<Stmt>(*db_, sql));
    Stmt& insert = **it;
    insert.reset();
    for (int i = 0; i < bound.size(); ++i) insert.bind(i + 1, bound[i]);
    const bool inserted = insert.ok() && insert.run();
    const QString why = insert.error();
    insert.reset();
    if (!inserted) {
        if (error) *error = why;
        return std::nullopt;
    }
    // This number belongs to the connection, so it must be read before another insert runs on it.
    long long key = db_->lastInsertRowId();
    if (rowKey_ == quoteIdentifier(layout_.fields[0].name) && !layout_.fields[0].autoNumber) {
        // A table without rowids: its first column is the identity.
        Stmt first(*db_, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(rowKey_, quoteIdentifier(kGradeTable)));
        first.bindInt(1, key);
        if (first.next()) key = first.integer(0);
    }
    return key;
}

bool Book::remove(long long key, QString* error) {
    Stmt remove(*db_, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoteIdentifier(kGradeTable), rowKey_));
    remove.bindInt(1, key);
    if (remove.run()) return true;
    if (error) *error = remove.error();
    return false;
}

}  // namespace velmora
