/*
 * Presents the grade table of an open book as a Qt table model with a current record, and carries
 * edits back to the file. The row keys are read on first need and the cells in chunks looked up by
 * those keys; requery drops both. An edit goes to the book first and changes the cached state only
 * once it has succeeded. A batch puts several writes into one transaction and one model reset, and
 * batchDepth_ holds back the signals for single rows and cells meanwhile. A new sort order reaches
 * rows already read only through requery.
 */
#include "gradebook/RecordSet.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/Numbers.h"
#include "gradebook/Book.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// The record set whose typed-in record has just taken the empty row's place,
// while the new empty row below it is not yet announced (one call of addNew).
const RecordSet* newRowHeldBy = nullptr;

}  // namespace

// Keys that are not listed form a run of consecutive numbers: with first_ 5 and count_ 3, key 7 is
// at 2 and key 8 gives -1. Listed keys are searched from the front, so the cost grows with their
// number.
long long RowKeyList::indexOf(long long key) const {
    if (!listed()) return key >= first_ && key - first_ < count_ ? key - first_ : -1;
    const auto at = std::find(ids_.begin(), ids_.end(), key);
    return at == ids_.end() ? -1 : at - ids_.begin();
}

// Writes the run out key by key, as is needed once the keys stop being consecutive: first_ 5 and
// count_ 3 become 5, 6, 7. The ids must be filled before count_ is set to -1, because the length
// of the run is lost with it.
void RowKeyList::list() {
    if (listed()) return;
    ids_.resize(size_t(count_));
    std::iota(ids_.begin(), ids_.end(), first_);
    count_ = -1;
}

// An empty run takes any key as its start and then grows only by the next number. Adding 5, 6 and
// 7 keeps a run; adding 9 after them turns it into a list of four ids.
void RowKeyList::push_back(long long key) {
    if (!listed() && (count_ == 0 || key == first_ + count_)) {
        if (count_ == 0) first_ = key;
        ++count_;
        return;
    }
    list();
    ids_.push_back(key);
}

// Taking away either end leaves a run: 5, 6, 7 becomes 6, 7 or 5, 6. A key taken from the middle
// leaves a gap, so the run is written out first. The index must exist; it is not checked here.
void RowKeyList::erase(size_t i) {
    if (!listed() && (i == 0 || i + 1 == size_t(count_))) {
        if (i == 0) ++first_;
        --count_;
        return;
    }
    list();
    ids_.erase(ids_.begin() + qsizetype(i));
}

RecordSet::RecordSet(QObject* parent) : QAbstractTableModel(parent) {}

RecordSet::~RecordSet() = default;

bool RecordSet::bind(const QString& path, QString* error, bool readOnly) {
    QString why;
    // A file marked read-only stays read-only even for a user (root) whom the
    // system would let write it.
    const bool writable = !readOnly && fileMayBeWritten(path);
    auto db = Db::open(path, writable ? Db::Mode::ReadWrite : Db::Mode::ReadOnly, &why);
    if (!db) {
        // The book bound before is given up even though the new one did not open. unbind clears
        // path_, so the path is set after it and stays known after this failure.
        unbind();
        path_ = path;
        if (error) *error = why;
        return false;
    }
    return bind(std::move(db), path, error);
}

namespace {

// Rows read from the file at a time, and how many such chunks stay in memory:
// a few screens of the grid and the rows around them.
constexpr int kChunkRows = 256;
// With 256 rows to a chunk, at most 16384 rows are kept.
constexpr size_t kKeptChunks = 64;

}  // namespace

// Takes over the connection. A failure after this point ends in unbind, so the record set holds
// either a complete book or none.
bool RecordSet::bind(std::unique_ptr<Db> db, const QString& path, QString* error) {
    unbind();
    path_ = path;
    QString why;
    book_ = Book::open(std::move(db), &why);
    if (!book_) {
        if (error) *error = why;
        unbind();
        return false;
    }
    // requery emits currentChanged, so the names must be in place by then for a listener that
    // looks values up by name.
    for (int i = 0; i < layout().count(); ++i) fieldIndex_.insert(layout().fields[i].name, i);
    if (!requery(&why)) {
        if (error) *error = why;
        unbind();
        return false;
    }
    return true;
}

std::optional<QString> RecordSet::rowKeyOf(const Db& db, const QList<FieldDef>& fields, QString* error) {
    return Book::rowKeyOf(db, fields, error);
}

const BookLayout& RecordSet::layout() const {
    static const BookLayout none;
    return book_ ? book_->layout() : none;
}

QString RecordSet::keysQuery() const { return book_->keysQuery(); }

// Reads the key of each row in the order of the query. If one of the three counting queries below
// fails, the full read still runs, and its error is the one reported.
std::optional<RowKeyList> RecordSet::readKeys(const Db& db, const QString& query, const QString& countedColumn,
                                              QString* error, int* code) {
    const QString table = quoteIdentifier(kGradeTable);
    if (!countedColumn.isEmpty() && db.isAutoIncrement(kGradeTable, countedColumn)) {
        // Students numbered one after another with none deleted between: as many
        // rows as numbers from the first to the last says which they are, and
        // count(*) walks the pages without reading a row.
        const QString key = quoteIdentifier(countedColumn);
        Stmt count(db, QStringLiteral("SELECT count(*) FROM %1").arg(table));
        Stmt first(db, QStringLiteral("SELECT min(%1) FROM %2").arg(key, table));
        Stmt last(db, QStringLiteral("SELECT max(%1) FROM %2").arg(key, table));
        if (count.next() && first.next() && last.next()) {
            const long long n = count.integer(0);
            if (n == 0) return RowKeyList();
            // Keys 3 to 12 with 10 rows give 12 - 3 + 1 = 10, so no number is missing. With key 7
            // deleted there are 9 rows, the test fails and the keys are read one by one. This
            // relies on the numbers being unique.
            if (last.integer(0) - first.integer(0) + 1 == n) return RowKeyList::range(first.integer(0), n);
        }
    }
    Stmt select(db, query);
    RowKeyList keys;
    while (select.next()) keys.push_back(select.integer(0));
    // The loop ends in the same way after the last row and after an error, so a list cut short has
    // to be told from a complete one here.
    if (select.failed() || !select.ok()) {
        if (error) *error = select.error();
        if (code) *code = select.errorCode();
        return std::nullopt;
    }
    return keys;
}

// An empty name makes readKeys skip its counting shortcut, which yields keys in ascending order
// and so would be wrong for a sorted source.
QString RecordSet::countedColumn() const {
    // The plain table's order is that of its first column.
    return !isSorted() && book_->rowKey() == quoteIdentifier(layout().fields[0].name) ? layout().fields[0].name
                                                                                       : QString();
}

void RecordSet::unbind() {
    beginResetModel();
    // The statement was prepared on the book's connection, so it has to go before the book does.
    chunkSelect_.reset();
    book_.reset();
    keys_.clear();
    keysRead_ = keysFailed_ = false;
    empty_ = true;
    forgetCells();
    fieldIndex_.clear();
    position_ = -1;
    overlong_.reset();
    sortColumn_.clear();
    path_.clear();
    endResetModel();
}

bool RecordSet::readOnly() const { return book_ && book_->db().readOnly(); }

void RecordSet::setTableSource() {
    sortColumn_.clear();
    if (book_) book_->table().setOrder(QString(), false);
}

// Changes the order for later queries only. Keys and cells already read keep their old order until
// requery is called.
void RecordSet::setSortedSource(const QString& column, bool descending, const QString& collation) {
    sortColumn_ = column;
    sortDescending_ = descending;
    sortCollation_ = collation;
    if (book_) book_->table().setOrder(column, descending, collation);
}

// Only builds a text, with no blank before the direction: column "A" descending ends in "Order By
// [A]desc". The keys themselves are read with keysQuery().
QString RecordSet::sortedSourceText(const QString& column, bool descending) {
    return QStringLiteral("Select * From 地址薄 Order By [") + column + QStringLiteral("]") +
           (descending ? QStringLiteral("desc") : QStringLiteral("asc"));
}

QString RecordSet::recordSourceText() const {
    if (!book_) return QString();
    return isSorted() ? sortedSourceText(sortColumn_, sortDescending_) : kGradeTable;
}

bool RecordSet::requery(QString* error) {
    if (!book_) {
        if (error) *error = QStringLiteral("没有打开成绩册");
        return false;
    }
    // The order is checked now; the rows themselves are read when first needed.
    const QString table = quoteIdentifier(kGradeTable);
    // This statement is prepared but never stepped. SQLite resolves column and collation names
    // when preparing, so an order it cannot use fails here, before any of the current state is
    // dropped.
    Stmt order(book_->db(), keysQuery());
    Stmt any(book_->db(), QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(table));
    const bool found = any.next();
    if (!order.ok() || !found) {
        if (error) *error = order.ok() ? any.explained(QStringLiteral("打开")) : order.error();
        return false;
    }
    // Inside a batch the batch resets the model once when it ends.
    if (batchDepth_ == 0) beginResetModel();
    keys_.clear();
    keysRead_ = keysFailed_ = false;
    empty_ = any.integer(0) == 0;
    forgetCells();
    overlong_.reset();
    position_ = empty_ ? -1 : 0;
    if (batchDepth_ == 0) endResetModel();
    // Sent even when the position is the same number as before, because another record may now
    // stand there.
    emit currentChanged(position_);
    return true;
}

// Reads the keys once and keeps them until requery or unbind. After a failure, calls without retry
// return false at once and leave *error alone, so that painting a grid does not repeat a failing
// query for each cell; writes pass retry to get a new attempt. Without a book the result is true
// and the key list is empty.
bool RecordSet::ensureKeys(QString* error, const QString& operation, bool retry) const {
    if (keysRead_ || !book_ || (keysFailed_ && !retry)) return keysRead_ || !keysFailed_;
    QString why;
    int code = 0;
    auto keys = readKeys(book_->db(), keysQuery(), countedColumn(), &why, &code);
    keys_.clear();
    if (!keys) {
        keysFailed_ = true;
        if (error) *error = bookFailureText(code, why, operation);
        return false;
    }
    keys_ = std::move(*keys);
    keysRead_ = true;
    keysFailed_ = false;
    return true;
}

void RecordSet::forgetCells() {
    chunks_.clear();
    chunkOrder_.clear();
}

// The row must lie within keys_. Row 600 is in chunk 2, which covers rows 512 to 767, at offset
// 88. The reference is good only until its chunk is dropped, which loading another chunk can do.
const QVariantList& RecordSet::cachedRow(int row) const {
    const int chunk = row / kChunkRows;
    auto it = chunks_.find(chunk);
    if (it == chunks_.end()) {
        // The chunk loaded longest ago goes first, however recently it was used: a hit does not
        // change chunkOrder_.
        if (chunkOrder_.size() >= kKeptChunks) {
            chunks_.erase(chunkOrder_.front());
            chunkOrder_.erase(chunkOrder_.begin());
        }
        const int first = chunk * kChunkRows;
        const int last = std::min(int(keys_.size()), first + kChunkRows);
        std::vector<QVariantList> rows(size_t(last - first));
        // An IN list says nothing about the order of the result, so each row is put in its place
        // by its key.
        std::unordered_map<long long, int> at;
        for (int r = first; r < last; ++r) at.emplace(keys_[size_t(r)], r - first);
        if (!chunkSelect_) {
            QStringList marks;
            for (int i = 0; i < kChunkRows; ++i) marks << QStringLiteral("?");
            chunkSelect_ = std::make_unique<Stmt>(
                book_->db(), QStringLiteral("SELECT *, %1 FROM %2 WHERE %1 IN (%3)")
                          .arg(book_->rowKey(), quoteIdentifier(kGradeTable), marks.join(QLatin1Char(','))));
        }
        Stmt& select = *chunkSelect_;
        select.reset();
        for (int r = first; r < last; ++r) select.bindInt(r - first + 1, keys_[size_t(r)]);
        const int columns = fieldCount();
        while (select.next()) {
            // The key is selected after all the table's columns, so its index equals the number of
            // fields.
            const auto found = at.find(select.integer(columns));
            // The last chunk can have fewer keys than the statement has marks. A row that is not
            // among this chunk's keys is passed over.
            if (found == at.end()) continue;
            QVariantList& cells = rows[size_t(found->second)];
            cells.reserve(columns);
            for (int c = 0; c < columns; ++c) cells.append(select.value(c));
        }
        select.reset();
        // A row removed by another program since the keys were read shows empty.
        for (QVariantList& cells : rows)
            if (cells.isEmpty()) cells.resize(columns);
        it = chunks_.emplace(chunk, std::move(rows)).first;
        chunkOrder_.push_back(chunk);
    }
    return it->second[size_t(row - chunk * kChunkRows)];
}

// The first call may read all keys. When that fails the list is empty, so the count is 0.
int RecordSet::recordCount() const {
    ensureKeys();
    return int(keys_.size());
}

const RecordSet::Overlong& RecordSet::overlongCells() const {
    if (overlong_) return *overlong_;
    // Stored before the work starts, so that an early return is remembered as "none found" as
    // well.
    overlong_ = Overlong{};
    if (!book_) return *overlong_;
    // Only cells holding text can be longer than the grid shows, and only in
    // columns whose length the book does not hold itself (books of other tools):
    // a year group of our own is not read once more to open.
    QStringList flags, lengths;
    for (int c = 0; c < fieldCount(); ++c) {
        const QString q = quoteIdentifier(fieldName(c));
        flags << (layout().fields[c].boundedByBook
                      ? QStringLiteral("0")
                      : QStringLiteral("(typeof(%1) = 'text' AND length(%1) > %2)").arg(q).arg(shownLength(c)));
        lengths << QStringLiteral("length(%1)").arg(q);
    }
    // Also true for a layout without fields, for which the WHERE clause below would be empty.
    if (std::all_of(layout().fields.begin(), layout().fields.end(), [](const FieldDef& f) { return f.boundedByBook; }))
        return *overlong_;
    // The result holds the key, then one flag per field, then one length per field: with 3 fields
    // the key is column 0, the flags are 1 to 3 and the lengths 4 to 6. The rows come in the order
    // of the current source.
    Stmt select(book_->db(), QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %5")
                          .arg(book_->rowKey(), flags.join(QLatin1Char(',')), lengths.join(QLatin1Char(',')),
                               quoteIdentifier(kGradeTable), flags.join(QStringLiteral(" OR "))) +
                          book_->table().orderSql());
    Overlong& o = *overlong_;
    while (select.next()) {
        for (int c = 0; c < fieldCount(); ++c) {
            if (select.integer(1 + c) == 0) continue;
            // Later finds only raise the count; row, field and length describe the first. The keys
            // are needed to turn its key into a row number, so they are not read when nothing is
            // found.
            if (o.count++ > 0) continue;
            ensureKeys();
            o.row = int(keys_.indexOf(select.integer(0)));
            o.field = c;
            o.length = select.integer(1 + fieldCount() + c);
        }
    }
    return o;
}

int RecordSet::fieldIndex(const QString& name) const { return fieldIndex_.value(name, -1); }

// A row out of range becomes the place after the last record, or -1 when there are no records:
// with 3 records both -1 and 7 give 3. Listeners are told -1 when eof() holds, whichever of the
// two it is.
void RecordSet::setPosition(int row) {
    if (row < 0 || row >= recordCount()) row = recordCount() == 0 ? -1 : recordCount();
    if (row == position_) return;
    position_ = row;
    emit currentChanged(eof() ? -1 : position_);
}

void RecordSet::moveFirst() {
    // Going to the first record needs no row identities: work that reads the
    // table narrowly never has them read.
    const int first = (keysRead_ ? keys_.empty() : empty_) ? -1 : 0;
    if (first == position_) return;
    position_ = first;
    emit currentChanged(position_);
}
// From the last of 3 records, row 2, this goes to 3, past the end, and a further call stays there.
void RecordSet::moveNext() { setPosition(eof() ? recordCount() : position_ + 1); }
void RecordSet::moveLast() { setPosition(recordCount() == 0 ? -1 : recordCount() - 1); }
void RecordSet::moveTo(int row) { setPosition(row); }

QVariant RecordSet::value(int field) const { return eof() ? QVariant() : valueAt(position_, field); }

// An unknown name gives field -1, which valueAt answers with an empty value, so a misspelt name
// raises no error.
QVariant RecordSet::value(const QString& name) const { return value(fieldIndex(name)); }

QVariant RecordSet::valueAt(int row, int field) const {
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount()) return QVariant();
    return cachedRow(row)[field];
}

// Returns 0 for a row that does not exist.
long long RecordSet::keyAt(int row) const {
    if (row < 0 || row >= recordCount()) return 0;
    return keys_[size_t(row)];
}

QString RecordSet::textAt(int row, int field) const {
    const QVariant v = valueAt(row, field);
    return v.isNull() ? QString() : v.toString();
}

bool RecordSet::setValue(int field, const QVariant& value, QString* error) {
    return setValueAt(position_, field, value, error);
}

// Writes one cell to the book, then brings the cache into line. A key read that failed earlier is
// tried again here, so that a passing fault does not block writing until the next requery.
bool RecordSet::setValueAt(int row, int field, const QVariant& value, QString* error) {
    if (book_ && !ensureKeys(error, QStringLiteral("写入"), true)) return false;
    if (!book_ || row < 0 || row >= recordCount()) {
        if (error) *error = QStringLiteral("没有当前记录");
        return false;
    }
    if (field < 0 || field >= fieldCount()) {
        if (error) *error = QStringLiteral("没有这一列");
        return false;
    }
    QVariant stored;
    if (!book_->update(keys_[size_t(row)], field, value, &stored, error)) return false;
    // The cache takes the value that update handed back, not the one passed in. A chunk that is
    // not loaded needs nothing, since it will be read from the file.
    if (const auto it = chunks_.find(row / kChunkRows); it != chunks_.end())
        it->second[size_t(row % kChunkRows)][field] = stored;
    if (overlong_ && stored.typeId() == QMetaType::QString) overlong_.reset();
    // Inside a batch the reset at its end tells the views instead.
    if (batchDepth_ == 0) emit dataChanged(index(row, field), index(row, field));
    return true;
}

bool RecordSet::addNew(const QList<QPair<int, QVariant>>& values, QString* error) {
    if (!book_) {
        if (error) *error = QStringLiteral("没有打开成绩册");
        return false;
    }
    // The identities are read before the new row exists, so it is counted once.
    if (!ensureKeys(error, QStringLiteral("写入"), true)) return false;
    const std::optional<long long> added = book_->insert(values, error);
    if (!added) return false;
    const long long key = *added;
    // The record goes to the end of the keys whatever the sort order; requery moves it to its
    // sorted place.
    const int at = int(keys_.size());
    // Typed into the empty last row, the record takes that row's place and a new
    // empty row follows it: the cell being edited stays on the new record, so that
    // Tab goes on filling it rather than starting another.
    const auto store = [&] {
        keys_.push_back(key);
        empty_ = false;
        // The chunk may have been loaded while shorter: with 300 records chunk 1 holds 44 rows,
        // and row 300 would lie beyond its end. It is removed from chunkOrder_ too, so that both
        // keep naming the same chunks.
        chunks_.erase(at / kChunkRows);
        std::erase(chunkOrder_, at / kChunkRows);
    };
    if (batchDepth_ == 0 && showsNewRow()) {
        // The empty row shows the record first; then a new empty row comes in below.
        store();
        // While this is set, rowCount leaves out the new empty row. With 10 records the views know
        // 11 rows; after store there are 11 records, still counted as 11 rows, until the insertion
        // of row 11 is announced and the count becomes 12. Without it the count would change
        // before beginInsertRows.
        newRowHeldBy = this;
        emit dataChanged(index(at, 0), index(at, fieldCount() - 1));
        emit headerDataChanged(Qt::Vertical, at, at);
        beginInsertRows({}, at + 1, at + 1);
        newRowHeldBy = nullptr;
        endInsertRows();
        return true;
    }
    if (batchDepth_ == 0) beginInsertRows({}, at, at);
    store();
    if (batchDepth_ == 0) endInsertRows();
    return true;
}

bool RecordSet::deleteCurrent(QString* error) {
    if (!book_ || eof()) {
        if (error) *error = QStringLiteral("没有当前记录");
        return false;
    }
    if (!book_->remove(keys_[size_t(position_)], error)) return false;
    const int row = position_;
    if (batchDepth_ == 0) beginRemoveRows({}, row, row);
    keys_.erase(size_t(row));
    // The rows below move up by one, and chunks are found by row number, so their cells would
    // appear one row too low.
    forgetCells();
    overlong_.reset();
    if (batchDepth_ == 0) endRemoveRows();
    // The same row number now means the next record, and setPosition ignores an unchanged
    // position. It never yields -2 itself, so the signal is sent. After the last record is
    // deleted, the position is past the end, or -1 if none remain.
    position_ = -2;  // force the notification below
    setPosition(row);
    return true;
}

// Only the outermost batch resets the model and owns a transaction. An inner one just raises
// batchDepth_, and its writes stand or fall with the outer batch.
RecordSet::Batch::Batch(RecordSet& rs) : rs_(rs), outer_(rs.batchDepth_ == 0) {
    if (outer_) {
        rs_.beginResetModel();
        if (rs_.book_) tx_ = std::make_unique<Transaction>(rs_.book_->db());
    }
    ++rs_.batchDepth_;
}

// The failure is also kept in lastCommitError_, where it stays until another commit ends, so it is
// not lost when the caller passes no error pointer.
bool RecordSet::finishBatch(Transaction& tx, QString* error) {
    QString why;
    if (tx.commit(&why)) {
        lastCommitError_.clear();
        return true;
    }
    lastCommitError_ = bookFailureText(tx.failedCode(), why, QStringLiteral("保存"));
    if (error) *error = lastCommitError_;
    // What the file holds now is what the screen must show.
    requery();
    return false;
}

// An inner batch returns true without having written anything to the file for good. After the
// outer commit the transaction is gone, so the destructor rolls nothing back, and further writes
// in the same batch are outside it.
bool RecordSet::Batch::commit(QString* error) {
    if (!outer_ || !tx_) return true;
    const bool committed = rs_.finishBatch(*tx_, error);
    tx_.reset();
    return committed;
}

// Does nothing in an inner batch: its writes stay in the outer transaction. requery is needed
// because keys and cells may still show the writes rolled back.
void RecordSet::Batch::abandon() {
    if (!outer_ || !tx_) return;
    tx_.reset();  // rolls back
    rs_.requery();
}

RecordSet::Batch::~Batch() {
    // Never committed here: a commit nobody asked for could fail unseen.
    abandon();
    // Lowered only after abandon, whose requery would otherwise begin a second model reset inside
    // the one already running.
    --rs_.batchDepth_;
    if (!outer_) return;
    // Writes may have gone around the cached rows (straight through the table).
    rs_.forgetCells();
    rs_.endResetModel();
    // Sent after the reset has ended, so that listeners find a model they can read.
    emit rs_.currentChanged(rs_.eof() ? -1 : rs_.position_);
}

// Switching editing on or off makes the empty last row appear or vanish: with 10 records that is
// row 10.
void RecordSet::setAllowUpdate(bool allow) {
    if (allow == allowUpdate_) return;
    const bool hadNewRow = showsNewRow();
    const int at = recordCount();
    if (hadNewRow) beginRemoveRows({}, at, at);
    else if (book_ && !layout().fields.isEmpty()) beginInsertRows({}, at, at);
    const bool changesRows = hadNewRow || (book_ && !layout().fields.isEmpty());
    // The flag decides whether the empty row is counted, so it must change between the begin and
    // end calls; Qt expects the old row count before and the new one after.
    allowUpdate_ = allow;
    if (changesRows) {
        if (hadNewRow) endRemoveRows();
        else endInsertRows();
    }
    // The cells' editable flags have changed too, so the views are told to look at all of them
    // again.
    if (!changesRows) return;
    if (recordCount() > 0 || showsNewRow())
        emit dataChanged(index(0, 0), index(rowCount() - 1, std::max(0, fieldCount() - 1)));
}

int RecordSet::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : recordCount() + (showsNewRow() && newRowHeldBy != this ? 1 : 0);
}

int RecordSet::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : fieldCount(); }

int RecordSet::shownLength(int field) const { return layout().shownLength(field); }

// For an existing record the overlay is asked first, for any role; a null answer leaves the cell
// to the table. The empty last row never reaches the overlay.
QVariant RecordSet::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    if (overlay_ && !isNewRow(index.row())) {
        const QVariant shown = overlay_->data(index.row(), index.column(), role);
        if (!shown.isNull()) return shown;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
    // Only the displayed text is cut. The edit role returns it whole, so that editing a long cell
    // does not write back a shortened value.
    const QString text = textAt(index.row(), index.column());
    // Laying out a megabyte of text for one cell blocks the window for seconds.
    if (role == Qt::DisplayRole && text.size() > shownLength(index.column()))
        return text.left(shownLength(index.column())) + QStringLiteral("…");
    return text;
}

// The text as shown but not cut to length, which lets setData compare it with what was typed.
QString RecordSet::shownText(int row, int field) const {
    const QVariant shown = overlay_ ? overlay_->data(row, field, Qt::DisplayRole) : QVariant();
    return shown.isNull() ? textAt(row, field) : shown.toString();
}

// An overlay that returns no value leaves the cell to the table; true or false is its own final
// answer, and *error is then not set here.
bool RecordSet::writeTyped(int row, int field, const QString& text, QString* error) {
    if (overlay_ && row >= 0 && row < recordCount() && field >= 0 && field < fieldCount())
        if (const auto written = overlay_->write(row, field, text)) return *written;
    return setValueAt(row, field, text, error);
}

QVariant RecordSet::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal) return section < fieldCount() ? fieldName(section) : QString();
    return isNewRow(section) ? QStringLiteral("*") : QString();
}

Qt::ItemFlags RecordSet::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A column numbered automatically cannot be typed into, in the empty last row either.
    if (allowUpdate_ && !layout().fields[index.column()].autoNumber) f |= Qt::ItemIsEditable;
    return f;
}

bool RecordSet::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !allowUpdate_) return false;
    QString why;
    if (isNewRow(index.row())) {
        // Leaving the empty row without typing must not create a record, and it is no refusal.
        if (value.toString().isEmpty()) return true;
        if (!addNew({{index.column(), value}}, &why)) {
            emit editRefused(fieldName(index.column()), why);
            return false;
        }
        return true;
    }
    // Closing an editor without a change writes nothing. An empty cell holding null reads as ""
    // here, so it stays null rather than becoming an empty text.
    if (shownText(index.row(), index.column()) == value.toString()) return true;
    if (overlay_)
        if (const auto written = overlay_->write(index.row(), index.column(), value.toString())) return *written;
    if (!setValueAt(index.row(), index.column(), value, &why)) {
        emit editRefused(fieldName(index.column()), why);
        return false;
    }
    return true;
}

}  // namespace velmora
