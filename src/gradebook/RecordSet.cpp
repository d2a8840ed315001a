#include "gradebook/RecordSet.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>

#include "core/Numbers.h"
#include "gradebook/Sqlite.h"

namespace velmora {

namespace {

// The record set whose typed-in record has just taken the empty row's place,
// while the new empty row below it is not yet announced (one call of addNew).
const RecordSet* newRowHeldBy = nullptr;

}  // namespace

RecordSet::RecordSet(QObject* parent) : QAbstractTableModel(parent) {}

RecordSet::~RecordSet() = default;

bool RecordSet::bind(const QString& path, QString* error, bool readOnly) {
    QString why;
    const QFileInfo info(path);
    // A file marked read-only stays read-only even for a user (root) whom the
    // system would let write it.
    const bool writable = !readOnly && info.isWritable() && (info.permissions() & QFileDevice::WriteOwner);
    auto db = Db::open(path, writable ? Db::Mode::ReadWrite : Db::Mode::ReadOnly, &why);
    if (!db) {
        unbind();
        path_ = path;
        if (error) *error = why;
        return false;
    }
    return bind(std::move(db), path, error);
}

bool RecordSet::bind(std::unique_ptr<Db> db, const QString& path, QString* error) {
    unbind();
    path_ = path;
    QString why;
    if (!readFields(*db, kGradeTable, &fields_, &why)) {
        if (error) *error = why;
        fields_.clear();
        return false;
    }
    db_ = std::move(db);
    for (int i = 0; i < fields_.size(); ++i) fieldIndex_.insert(fields_[i].name, i);
    chooseRowKey();
    if (!requery(&why)) {
        if (error) *error = why;
        unbind();
        return false;
    }
    return true;
}

void RecordSet::chooseRowKey() {
    // Rows are written back by their identity, never by a value a teacher typed: a
    // book without Au_ID may hold one 学号 twice. Au_ID is the row's identity where
    // the table has it, SQLite's rowid otherwise (under whichever of its names no
    // column hides); only a table without rowids falls back on its first column.
    rowKey_ = quoteIdentifier(fields_[0].name);
    if (fields_[0].autoNumber) return;
    for (const QString& name : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        bool hidden = false;
        for (const FieldDef& f : fields_) hidden = hidden || f.name.compare(name, Qt::CaseInsensitive) == 0;
        if (hidden) continue;
        if (Stmt(*db_, QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(name, quoteIdentifier(kGradeTable))).ok())
            rowKey_ = name;
        return;
    }
}

void RecordSet::unbind() {
    beginResetModel();
    updates_.clear();
    inserts_.clear();
    db_.reset();
    rows_.clear();
    fields_.clear();
    fieldIndex_.clear();
    position_ = -1;
    overlong_ = {};
    sortColumn_.clear();
    path_.clear();
    endResetModel();
}

bool RecordSet::readOnly() const { return db_ && db_->readOnly(); }

void RecordSet::setTableSource() { sortColumn_.clear(); }

void RecordSet::setSortedSource(const QString& column, bool descending) {
    sortColumn_ = column;
    sortDescending_ = descending;
}

QString RecordSet::sortedSourceText(const QString& column, bool descending) {
    return QStringLiteral("Select * From 地址薄 Order By [") + column + QStringLiteral("]") +
           (descending ? QStringLiteral("desc") : QStringLiteral("asc"));
}

QString RecordSet::recordSourceText() const {
    if (!db_) return QString();
    return isSorted() ? sortedSourceText(sortColumn_, sortDescending_) : kGradeTable;
}

QString RecordSet::selectSql() const {
    const QString table = quoteIdentifier(kGradeTable);
    const QString key = quoteIdentifier(fields_.isEmpty() ? QStringLiteral("Au_ID") : fields_[0].name);
    // Each row ends with its identity (see chooseRowKey), after the table's columns.
    if (!isSorted()) return QStringLiteral("SELECT *, %3 FROM %1 ORDER BY %2").arg(table, key, rowKey_);
    // Equal values keep the order in which the students were entered.
    return QStringLiteral("SELECT *, %5 FROM %1 ORDER BY %2 %3, %4")
        .arg(table, quoteIdentifier(sortColumn_),
             sortDescending_ ? QStringLiteral("DESC") : QStringLiteral("ASC"), key, rowKey_);
}

bool RecordSet::requery(QString* error) {
    if (!db_) {
        if (error) *error = QStringLiteral("没有打开成绩册");
        return false;
    }
    std::vector<QVariantList> rows;
    Stmt select(*db_, selectSql());
    const int columns = fieldCount();
    Overlong overlong;
    while (select.next()) {
        QVariantList row;
        row.reserve(columns + 1);
        for (int c = 0; c <= columns; ++c) row.append(select.value(c));
        for (int c = 0; c < columns; ++c) {
            if (row[c].typeId() != QMetaType::QString) continue;
            const qsizetype length = row[c].toString().size();
            if (length <= shownLength(c)) continue;
            if (overlong.count++ == 0) overlong = {1, int(rows.size()), c, length};
        }
        rows.push_back(std::move(row));
    }
    if (select.failed() || !select.ok()) {
        if (error) *error = select.error();
        return false;
    }
    // Inside a batch the batch resets the model once when it ends.
    if (batchDepth_ == 0) beginResetModel();
    rows_ = std::move(rows);
    overlong_ = overlong;
    position_ = rows_.empty() ? -1 : 0;
    if (batchDepth_ == 0) endResetModel();
    emit currentChanged(position_);
    return true;
}

int RecordSet::fieldIndex(const QString& name) const { return fieldIndex_.value(name, -1); }

void RecordSet::setPosition(int row) {
    if (row < 0 || row >= recordCount()) row = recordCount() == 0 ? -1 : recordCount();
    if (row == position_) return;
    position_ = row;
    emit currentChanged(eof() ? -1 : position_);
}

void RecordSet::moveFirst() { setPosition(rows_.empty() ? -1 : 0); }
void RecordSet::moveNext() { setPosition(eof() ? recordCount() : position_ + 1); }
void RecordSet::moveLast() { setPosition(rows_.empty() ? -1 : recordCount() - 1); }
void RecordSet::moveTo(int row) { setPosition(row); }

QVariant RecordSet::value(int field) const { return eof() ? QVariant() : valueAt(position_, field); }

QVariant RecordSet::value(const QString& name) const { return value(fieldIndex(name)); }

QVariant RecordSet::valueAt(int row, int field) const {
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount()) return QVariant();
    return rows_[row][field];
}

QString RecordSet::textAt(int row, int field) const {
    const QVariant v = valueAt(row, field);
    return v.isNull() ? QString() : v.toString();
}

bool RecordSet::convert(int field, const QVariant& in, QVariant* out, QString* error) const {
    const FieldDef& f = fields_[field];
    if (f.autoNumber) {
        if (error) *error = QStringLiteral("列 %1 是自动编号，不能修改").arg(f.name);
        return false;
    }
    if (!in.isValid() || in.isNull()) {
        *out = QVariant();
        return true;
    }
    const int type = in.typeId();
    if (f.integer) {
        // Checked here, not left to the file: a table not declared STRICT takes
        // anything, and a number beyond 64 bits must never be cast to one.
        auto whole = [&](double number) {
            int32_t fits = 0;
            if (toInt32(number, &fits)) {
                *out = QVariant(static_cast<qlonglong>(fits));
                return true;
            }
            if (error)
                *error = QStringLiteral("%1 超出了列 %2 的范围（-2147483648 到 2147483647）")
                             .arg(in.toString().left(40), f.name);
            return false;
        };
        if (type == QMetaType::Double || type == QMetaType::Float) return whole(in.toDouble());
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Short)
            return whole(double(in.toLongLong()));
        const QString text = in.toString().trimmed();
        if (text.isEmpty()) {
            *out = QVariant();
            return true;
        }
        bool ok = false;
        const double number = QLocale::c().toDouble(text, &ok);
        // Anything but a plain number goes to the file as text, which refuses it.
        if (ok) return whole(number);
        *out = QVariant(text);
        return true;
    }
    QString text = in.toString();
    *out = text.isEmpty() ? QVariant() : QVariant(text);
    return true;
}

Stmt& RecordSet::updateStatement(int field) {
    auto it = updates_.find(field);
    if (it == updates_.end()) {
        const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                .arg(quoteIdentifier(kGradeTable), quoteIdentifier(fields_[field].name), rowKey_);
        it = updates_.insert(field, std::make_shared<Stmt>(*db_, sql));
    }
    return **it;
}

bool RecordSet::setValue(int field, const QVariant& value, QString* error) {
    return setValueAt(position_, field, value, error);
}

bool RecordSet::setValueAt(int row, int field, const QVariant& value, QString* error) {
    if (!db_ || row < 0 || row >= recordCount()) {
        if (error) *error = QStringLiteral("没有当前记录");
        return false;
    }
    if (field < 0 || field >= fieldCount()) {
        if (error) *error = QStringLiteral("没有这一列");
        return false;
    }
    QVariant stored;
    if (!convert(field, value, &stored, error)) return false;
    Stmt& update = updateStatement(field);
    if (!update.ok()) {
        if (error) *error = update.error();
        return false;
    }
    update.reset();
    update.bind(1, stored);
    update.bind(2, rows_[row][fieldCount()]);
    if (!update.run()) {
        if (error) *error = update.explained(QStringLiteral("写入"));
        update.reset();
        return false;
    }
    update.reset();
    rows_[row][field] = stored;
    if (batchDepth_ == 0) emit dataChanged(index(row, field), index(row, field));
    return true;
}

bool RecordSet::addNew(const QList<QPair<int, QVariant>>& values, QString* error) {
    if (!db_) {
        if (error) *error = QStringLiteral("没有打开成绩册");
        return false;
    }
    QVariantList row(fieldCount() + 1);
    QStringList columns;
    QStringList marks;
    QVariantList bound;
    for (const auto& [field, value] : values) {
        if (field <= 0 || field >= fieldCount()) continue;
        QVariant stored;
        if (!convert(field, value, &stored, error)) return false;
        row[field] = stored;
        columns << quoteIdentifier(fields_[field].name);
        marks << QStringLiteral("?");
        bound << stored;
    }
    const QString sql = columns.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(kGradeTable))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoteIdentifier(kGradeTable), columns.join(QLatin1Char(',')),
                                       marks.join(QLatin1Char(',')));
    // Bulk appends set the same columns over and over: compile each form once.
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
        return false;
    }
    const QVariant id(static_cast<qlonglong>(db_->lastInsertRowId()));
    if (fields_[0].autoNumber) row[0] = id;
    row[fieldCount()] = rowKey_ == quoteIdentifier(fields_[0].name) ? row[0] : id;
    const int at = recordCount();
    // Typed into the empty last row, the record takes that row's place and a new
    // empty row follows it: the cell being edited stays on the new record, so that
    // Tab goes on filling it rather than starting another.
    if (batchDepth_ == 0 && showsNewRow()) {
        // The empty row shows the record first; then a new empty row comes in below.
        rows_.push_back(std::move(row));
        newRowHeldBy = this;
        emit dataChanged(index(at, 0), index(at, fieldCount() - 1));
        emit headerDataChanged(Qt::Vertical, at, at);
        beginInsertRows({}, at + 1, at + 1);
        newRowHeldBy = nullptr;
        endInsertRows();
        return true;
    }
    if (batchDepth_ == 0) beginInsertRows({}, at, at);
    rows_.push_back(std::move(row));
    if (batchDepth_ == 0) endInsertRows();
    return true;
}

bool RecordSet::deleteCurrent(QString* error) {
    if (!db_ || eof()) {
        if (error) *error = QStringLiteral("没有当前记录");
        return false;
    }
    Stmt remove(*db_, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoteIdentifier(kGradeTable), rowKey_));
    remove.bind(1, rows_[position_][fieldCount()]);
    if (!remove.run()) {
        if (error) *error = remove.error();
        return false;
    }
    const int row = position_;
    if (batchDepth_ == 0) beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    if (batchDepth_ == 0) endRemoveRows();
    position_ = -2;  // force the notification below
    setPosition(row);
    return true;
}

RecordSet::Batch::Batch(RecordSet& rs) : rs_(rs), outer_(rs.batchDepth_ == 0) {
    if (outer_) {
        rs_.beginResetModel();
        if (rs_.db_) tx_ = std::make_unique<Transaction>(*rs_.db_);
    }
    ++rs_.batchDepth_;
}

bool RecordSet::Batch::commit(QString* error) {
    if (!outer_ || !tx_) return true;
    QString why;
    const bool committed = tx_->commit(&why);
    tx_.reset();
    if (committed) return true;
    if (error) *error = bookFailureText(rs_.db_->lastErrorCode(), why, QStringLiteral("写入"));
    // Inside the batch the model is being reset; its end shows the re-read rows.
    rs_.requery();
    return false;
}

RecordSet::Batch::~Batch() {
    --rs_.batchDepth_;
    if (outer_) {
        tx_.reset();
        rs_.endResetModel();
        emit rs_.currentChanged(rs_.eof() ? -1 : rs_.position_);
    }
}

void RecordSet::setAllowUpdate(bool allow) {
    if (allow == allowUpdate_) return;
    const bool hadNewRow = showsNewRow();
    const int at = recordCount();
    if (hadNewRow) beginRemoveRows({}, at, at);
    else if (db_ && !fields_.isEmpty()) beginInsertRows({}, at, at);
    const bool changesRows = hadNewRow || (db_ && !fields_.isEmpty());
    allowUpdate_ = allow;
    if (changesRows) {
        if (hadNewRow) endRemoveRows();
        else endInsertRows();
    }
    if (!changesRows) return;
    if (recordCount() > 0 || showsNewRow())
        emit dataChanged(index(0, 0), index(rowCount() - 1, std::max(0, fieldCount() - 1)));
}

int RecordSet::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : recordCount() + (showsNewRow() && newRowHeldBy != this ? 1 : 0);
}

int RecordSet::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : fieldCount(); }

int RecordSet::shownLength(int field) const {
    // A whole number of 32 bits takes at most 11 characters.
    return fields_[field].integer ? 11 : std::max(1, fields_[field].textSize);
}

QVariant RecordSet::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    if (overlay_ && !isNewRow(index.row())) {
        const QVariant shown = overlay_->data(index.row(), index.column(), role);
        if (!shown.isNull()) return shown;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
    const QString text = textAt(index.row(), index.column());
    // Laying out a megabyte of text for one cell blocks the window for seconds.
    if (role == Qt::DisplayRole && text.size() > shownLength(index.column()))
        return text.left(shownLength(index.column())) + QStringLiteral("…");
    return text;
}

QString RecordSet::shownText(int row, int field) const {
    const QVariant shown = overlay_ ? overlay_->data(row, field, Qt::DisplayRole) : QVariant();
    return shown.isNull() ? textAt(row, field) : shown.toString();
}

bool RecordSet::writeTyped(int row, int field, const QString& text, QString* error) {
    if (overlay_ && row >= 0 && row < recordCount() && field >= 0 && field < fieldCount())
        if (const auto written = overlay_->write(row, field, text)) return *written;
    return setValueAt(row, field, text, error);
}

QVariant RecordSet::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal) return section < fieldCount() ? fields_[section].name : QString();
    return isNewRow(section) ? QStringLiteral("*") : QString();
}

Qt::ItemFlags RecordSet::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (allowUpdate_ && !fields_[index.column()].autoNumber) f |= Qt::ItemIsEditable;
    return f;
}

bool RecordSet::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !allowUpdate_) return false;
    QString why;
    if (isNewRow(index.row())) {
        if (value.toString().isEmpty()) return true;
        if (!addNew({{index.column(), value}}, &why)) {
            emit editRefused(fields_[index.column()].name, why);
            return false;
        }
        return true;
    }
    if (shownText(index.row(), index.column()) == value.toString()) return true;
    if (overlay_)
        if (const auto written = overlay_->write(index.row(), index.column(), value.toString())) return *written;
    if (!setValueAt(index.row(), index.column(), value, &why)) {
        emit editRefused(fields_[index.column()].name, why);
        return false;
    }
    return true;
}

}  // namespace velmora
