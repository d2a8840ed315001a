#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gradebook/Book.h"
#include "gradebook/BookLayout.h"
#include "gradebook/BookTable.h"
#include "gradebook/Schema.h"

namespace velmora {

class Db;
class Stmt;
class Transaction;

// The identities of a table's rows in the order shown. A book whose students
// were numbered one after another and never deleted holds them as a range,
// which costs nothing to keep; they become a list when a row leaves the middle.
class RowKeyList {
public:
    static RowKeyList range(long long first, long long count) {
        RowKeyList list;
        list.first_ = first;
        list.count_ = count;
        return list;
    }
    size_t size() const { return listed() ? ids_.size() : size_t(count_); }
    bool empty() const { return size() == 0; }
    long long operator[](size_t i) const { return listed() ? ids_[i] : first_ + (long long)i; }
    // The position of a key, or -1.
    long long indexOf(long long key) const;
    void clear() { *this = RowKeyList(); }
    void push_back(long long key);
    void erase(size_t i);

private:
    bool listed() const { return count_ < 0; }
    void list();
    long long first_ = 0;
    long long count_ = -1;  // -1: the keys are those in ids_
    std::vector<long long> ids_;
};

// What the program shows and takes in a cell beyond its classic value (a status
// word, a mark with a half). Plain readers of a book have none.
class CellOverlay {
public:
    virtual ~CellOverlay() = default;
    // The cell's data for a role, or a null QVariant where the classic cell shows.
    virtual QVariant data(int row, int field, int role) const = 0;
    // Writes a typed text when it is the overlay's to write (and tells the teacher
    // when it refuses it); nothing leaves the text to the record set.
    virtual std::optional<bool> write(int row, int field, const QString& text) = 0;
    // Why the overlay would refuse the text for the cell (a mark above full marks, a
    // half where halves are not kept), without writing; empty when it would take it.
    virtual QString refusal(int row, int field, const QString& text) const = 0;
};

// The open book's grade table as the main window sees it: a record source (the
// table, or the table sorted by one column), its rows in that order, a current
// record, and writes that go to the file at once. It is also the grid's model,
// so the grid and the record set always agree on the rows.
//
// Only the rows' identities are held; a row's cells are read from the file in
// chunks when they are first asked for (the grid asks for what it shows), so a
// book of a whole year group opens at once. Work over every record reads the
// columns it needs through table().
class RecordSet : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordSet(QObject* parent = nullptr);
    ~RecordSet() override;

    // Binds to the book at path with the plain table as record source and reads
    // it. The book is opened for writing, or read-only when the file cannot be
    // written (readOnly() then says so) or when readOnly is asked for. On failure
    // the record set is unbound.
    bool bind(const QString& path, QString* error = nullptr, bool readOnly = false);
    // Binds to a book already open (for example one read into memory); path is
    // what the record set reports as its book.
    bool bind(std::unique_ptr<Db> db, const QString& path, QString* error = nullptr);
    void unbind();
    // SQL naming a row's identity in the grade table of db, or nothing with *error.
    static std::optional<QString> rowKeyOf(const Db& db, const QList<FieldDef>& fields, QString* error);
    bool isBound() const { return book_ != nullptr; }
    QString path() const { return path_; }
    bool readOnly() const;
    Db* db() const { return book_ ? &book_->db() : nullptr; }
    // The book itself: the connection, the row key and the writes (bound only).
    Book& book() const { return *book_; }

    // Record source: the table itself, or sorted by a column. The text form is
    // what the program shows and hands over; the SQL run quotes the column.
    void setTableSource();
    // A collation names an order the connection was taught (such as pinyin).
    void setSortedSource(const QString& column, bool descending, const QString& collation = {});
    bool isSorted() const { return !sortColumn_.isEmpty(); }
    QString sortColumn() const { return sortColumn_; }
    bool sortDescending() const { return sortDescending_; }
    QString recordSourceText() const;
    static QString sortedSourceText(const QString& column, bool descending);
    // Re-reads the rows in the record source's order; the first becomes current.
    bool requery(QString* error = nullptr);

    int fieldCount() const { return int(layout().fields.size()); }
    const FieldDef& field(int i) const { return layout().fields[i]; }
    const QList<FieldDef>& fields() const { return layout().fields; }
    QString fieldName(int i) const { return layout().fields[i].name; }
    // Where each column role is, made when the book was bound.
    const BookLayout& layout() const;
    // The narrow reads over every record, in the record source's order (bound only).
    const BookTable& table() const { return book_->table(); }
    int fieldIndex(const QString& name) const;  // -1 when there is no such column

    int recordCount() const;
    // The current record's row, or -1 when there is none (empty table, past the end).
    int position() const { return position_; }
    bool eof() const { return position_ < 0 || position_ >= recordCount(); }
    void moveFirst();
    void moveNext();
    void moveLast();
    void moveTo(int row);

    // Values of the current record (a null QVariant for an empty cell, and when
    // there is no current record).
    QVariant value(int field) const;
    QVariant value(const QString& name) const;
    QVariant valueAt(int row, int field) const;
    // The identity of a row (Au_ID, or SQLite's row number in a book without it), or 0.
    long long keyAt(int row) const;
    // A cell as the grid and the bound boxes show it: empty text for an empty cell.
    QString textAt(int row, int field) const;
    // The same through the overlay, if any: what the teacher sees and types over.
    QString shownText(int row, int field) const;
    // A text the teacher typed into a cell: through the overlay where it takes it.
    bool writeTyped(int row, int field, const QString& text, QString* error = nullptr);
    void setOverlay(CellOverlay* overlay) { overlay_ = overlay; }  // not owned
    // The overlay's refusal of a text for a cell; empty without an overlay.
    QString overlayRefusal(int row, int field, const QString& text) const {
        return overlay_ ? overlay_->refusal(row, field, text) : QString();
    }

    // Writes one field of the current record (or of a given row) to the file at
    // once. Text for an integer column is converted when it is a whole number or
    // a decimal (halves to even); other text is refused by the file itself.
    // Empty text stores an empty cell.
    bool setValue(int field, const QVariant& value, QString* error = nullptr);
    bool setValueAt(int row, int field, const QVariant& value, QString* error = nullptr);
    // Appends a record with the given fields set (others empty); it shows at the
    // end. The current record does not change.
    bool addNew(const QList<QPair<int, QVariant>>& values, QString* error = nullptr);
    // Deletes the current record; the record after it becomes current (eof()
    // when it was the last).
    bool deleteCurrent(QString* error = nullptr);

    // Groups many writes into one transaction and one grid refresh. What was
    // written before a failure is kept by committing it; a batch that ends
    // without commit() is rolled back, like an abandoned one.
    class Batch {
    public:
        explicit Batch(RecordSet& rs);
        ~Batch();
        // Commits now (the outermost batch only) and says whether the file took it;
        // on a failure the rows are read again, so they show what the file holds,
        // and lastCommitError() says what happened.
        [[nodiscard]] bool commit(QString* error);
        // Rolls back every write of the batch (the outermost batch only); the rows are
        // read again, so they show what the file holds.
        void abandon();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        RecordSet& rs_;
        std::unique_ptr<Transaction> tx_;
        bool outer_;
    };

    // Grid cells may be edited only while this is on (the editing switch). While
    // it is on, the grid shows one empty row after the last record: typing into
    // it appends a student, which is how a roster is typed in by hand.
    void setAllowUpdate(bool allow);
    bool allowUpdate() const { return allowUpdate_; }
    bool isNewRow(int row) const { return showsNewRow() && row == recordCount(); }

    // Cells whose text is longer than their column's declared size (a file written
    // by another program): how many, and the first of them, as of the last read.
    // The grid shows such a cell cut to the declared size with "…" after it.
    struct Overlong {
        int count = 0;
        int row = -1;
        int field = -1;
        qsizetype length = 0;
    };
    const Overlong& overlongCells() const;
    // How many characters of a field the grid shows.
    int shownLength(int field) const;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void currentChanged(int row);
    // A grid edit the file refused (the value, the column and the reason).
    void editRefused(const QString& column, const QString& reason);

public:
    // The reason the last batch commit failed, empty after one that succeeded.
    QString lastCommitError() const { return lastCommitError_; }

private:
    bool showsNewRow() const { return allowUpdate_ && book_ != nullptr && !layout().fields.isEmpty(); }
    void setPosition(int row);
    QString keysQuery() const;
    // The keys the query reads (rowKey, in the plain table's order or another);
    // nothing with *error and *code when the book cannot be read now.
    // countedColumn names the key column when the order is its own (it may then
    // be counted rather than read).
    static std::optional<RowKeyList> readKeys(const Db& db, const QString& query, const QString& countedColumn,
                                              QString* error, int* code);
    QString countedColumn() const;
    // Reads the row identities unless they are read; false (with a sentence saying
    // why and naming the operation) when the file cannot be read now. After a
    // failure only a write tries again, so a busy book does not stall every
    // question the grid asks.
    bool ensureKeys(QString* error = nullptr, const QString& operation = QStringLiteral("读取"),
                    bool retry = false) const;
    const QVariantList& cachedRow(int row) const;
    void forgetCells();
    bool finishBatch(Transaction& tx, QString* error);

    std::unique_ptr<Book> book_;
    QString path_;
    QHash<QString, int> fieldIndex_;
    // The identities of the rows in order, read when first needed after a requery.
    mutable RowKeyList keys_;
    mutable bool keysRead_ = false;
    mutable bool keysFailed_ = false;
    bool empty_ = true;  // as of the last requery, before the keys are read
    // Chunks of rows read from the file, by chunk number, and the order they came in.
    mutable std::unordered_map<int, std::vector<QVariantList>> chunks_;
    mutable std::vector<int> chunkOrder_;
    mutable std::unique_ptr<Stmt> chunkSelect_;
    mutable std::optional<Overlong> overlong_;
    QString lastCommitError_;
    int position_ = -1;
    QString sortColumn_;
    bool sortDescending_ = false;
    QString sortCollation_;
    bool allowUpdate_ = true;
    int batchDepth_ = 0;
    CellOverlay* overlay_ = nullptr;
};

}  // namespace velmora
