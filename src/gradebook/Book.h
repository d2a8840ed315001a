#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "gradebook/BookLayout.h"
#include "gradebook/BookTable.h"

namespace velmora {

class Db;
class Stmt;

// An open grade book's grade table for reading and writing: the connection, where
// each column is, the identity its rows are written back by, the narrow reads, and
// the writes, each value checked against the layout before SQLite sees it. Work
// that has no grid uses this alone; the grid's record set sits on one.
class Book {
public:
    // Reads the grade table's columns on db and chooses its row key; null, with
    // *error, when the table cannot be read or its rows cannot be told apart.
    static std::unique_ptr<Book> open(std::unique_ptr<Db> db, QString* error);
    // SQL naming a row's identity in the grade table of db, or nothing with *error.
    static std::optional<QString> rowKeyOf(const Db& db, const QList<FieldDef>& fields, QString* error);
    ~Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    Db& db() const { return *db_; }
    const BookLayout& layout() const { return layout_; }
    BookTable& table() const { return *table_; }
    const QString& rowKey() const { return rowKey_; }
    // The row keys in the table's order (as table() is set to read it).
    QString keysQuery() const;

    // Writes one field of the row with the given key; *stored is the value written.
    bool update(long long key, int field, const QVariant& value, QVariant* stored, QString* error);
    // Appends a row with the given fields set (others empty): its key, or nothing
    // with *error.
    std::optional<long long> insert(const QList<QPair<int, QVariant>>& values, QString* error);
    bool remove(long long key, QString* error);

private:
    Book(std::unique_ptr<Db> db, const QList<FieldDef>& fields);
    Stmt& updateStatement(int field);

    std::unique_ptr<Db> db_;
    BookLayout layout_;
    QString rowKey_;
    std::unique_ptr<BookTable> table_;
    // Bulk writes set the same columns over and over: each form is compiled once.
    QHash<int, std::shared_ptr<Stmt>> updates_;
    QHash<QString, std::shared_ptr<Stmt>> inserts_;
};

}  // namespace velmora
