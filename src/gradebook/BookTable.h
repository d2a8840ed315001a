#pragma once

#include <QList>
#include <QString>
#include <QUtf8StringView>
#include <QVariant>
#include <functional>
#include <vector>

#include "gradebook/BookLayout.h"

struct sqlite3_stmt;

namespace velmora {

class Db;

// A mark read from a cell: empty, a number, or text that is no number (which
// ends an analysis).
struct MarkValue {
    enum class Kind { Empty, Number, NotANumber };
    Kind kind = Kind::Empty;
    double value = 0;

    bool empty() const { return kind == Kind::Empty; }
    bool number() const { return kind == Kind::Number; }
};

// The grade table of an open book as the headless work reads it: the columns an
// operation names, row by row in the record source's order, straight from SQLite
// as numbers or UTF-8 text. Nothing is kept between rows; each operation folds
// the rows into its own tally.
class BookTable {
public:
    BookTable(const Db& db, const BookLayout& layout, const QString& rowKeySql);

    // The record source's order: the table's own (by its first column), or one
    // column ascending or descending with equal values in the order of entry.
    void setOrder(const QString& sortColumn, bool descending, const QString& collation = {});
    QString orderSql() const;
    const BookLayout& layout() const { return layout_; }
    const QString& rowKeySql() const { return rowKey_; }

    // One row of a scan. Fields are addressed by their index in the layout and
    // must be among those the scan named. Ask a cell's type (isNull, isNumber,
    // mark) before reading it as text: SQLite converts a number read as text.
    class Row {
    public:
        int ordinal() const { return ordinal_; }  // 0 for the first row in order
        long long key() const;                    // the row's identity
        bool isNull(int field) const;
        bool isNumber(int field) const;  // an integer or a real, not text
        double number(int field) const;
        long long integer(int field) const;
        QUtf8StringView utf8(int field) const;
        MarkValue mark(int field) const;
        // 正式否 is empty (no value at all) or 正式.
        bool formal(int field) const;
        // The cell as the grid shows it, for the few texts an operation keeps.
        QString text(int field) const;
        // The cell as the record set holds it, for the rare cell that needs it.
        QVariant value(int field) const;

    private:
        friend class BookTable;
        sqlite3_stmt* stmt_ = nullptr;
        const std::vector<int>* column_ = nullptr;
        int ordinal_ = 0;
    };

    // Calls fold for each row in order; fold returns false to stop early. False
    // (with a sentence in *error) when the book could not be read.
    bool scan(const QList<int>& fields, const std::function<bool(const Row&)>& fold, QString* error) const;
    // The text of one field of the rows with the given identities, in that order.
    QStringList textsOf(int field, const std::vector<long long>& keys, QString* error) const;
    // How many rows the table holds (-1 with *error when it cannot be read).
    long long count(QString* error) const;
    // Every field of the layout, for scans that read whole rows.
    QList<int> allFields() const;

private:
    const Db& db_;
    const BookLayout& layout_;
    QString rowKey_;
    QString sortColumn_;
    bool descending_ = false;
    QString collation_;
};

// Keeps the nine best of a stream of (mark, key) in stream order, the earliest
// first among equal marks; marks of 0 and below never count.
class BestNine {
public:
    struct Entry {
        float mark;
        int ordinal;
        long long key;
    };
    void offer(float mark, int ordinal, long long key);
    const std::vector<Entry>& entries() const { return best_; }  // best first
    std::vector<long long> keys() const;

private:
    std::vector<Entry> best_;
};

}  // namespace velmora
