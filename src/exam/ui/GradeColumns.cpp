/*
 * Adds computed grade-letter columns to the right of a record set's own columns. Indexes left of
 * records_.columnCount() go through the identity proxy to the source, while those from there on
 * are made here and have no source index, so data, headers, flags and mapping split on that
 * boundary. Which marks get a column is read from the exam settings at each call; the letters are
 * kept per field in letters_ until the source resets, changes data, or gains or loses rows.
 */
#include "exam/ui/GradeColumns.h"

#include "exam/Overview.h"
#include "exam/ui/ExamOverlay.h"
#include "gradebook/RecordSet.h"

namespace velmora {

GradeColumns::GradeColumns(RecordSet& records, const ExamOverlay& overlay, QObject* parent)
    : QIdentityProxyModel(parent), records_(records), overlay_(overlay) {
    setSourceModel(&records_);
    // Emptying the cache is enough here: the identity proxy passes the reset on itself, and views
    // then read everything anew.
    connect(&records_, &QAbstractItemModel::modelReset, this, [this] { letters_.clear(); });
    connect(&records_, &QAbstractItemModel::dataChanged, this, &GradeColumns::marksChanged);
    connect(&records_, &QAbstractItemModel::rowsInserted, this, &GradeColumns::marksChanged);
    connect(&records_, &QAbstractItemModel::rowsRemoved, this, &GradeColumns::marksChanged);
}

QList<int> GradeColumns::markFields() const {
    QList<int> fields;
    if (overlay_.book().settings.gradeMode == GradeMode::None) return fields;
    for (int f = 0; f < records_.fieldCount(); ++f)
        if (isMarkColumn(records_.field(f))) fields << f;
    return fields;
}

const QHash<qint64, QChar>& GradeColumns::lettersOf(int field) const {
    auto it = letters_.find(field);
    // The returned reference points into letters_ and holds only until that hash next changes, so
    // look the letter up at once, as data does.
    if (it == letters_.end()) it = letters_.insert(field, gradeLetters(records_, overlay_.book(), field));
    return *it;
}

// One mark changes the letters of others when they go by rank: the whole column
// is worked out again when it is next shown.
void GradeColumns::marksChanged() {
    letters_.clear();
    const int first = records_.columnCount(), extra = int(markFields().size());
    // With 8 source columns and 2 mark fields this reports columns 8 to 9; without rows or letter
    // columns there would be no valid corner to name.
    if (extra > 0 && rowCount() > 0) emit dataChanged(index(0, first), index(rowCount() - 1, first + extra - 1));
}

int GradeColumns::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : records_.columnCount() + int(markFields().size());
}

QModelIndex GradeColumns::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    if (column < records_.columnCount()) return QIdentityProxyModel::index(row, column, parent);
    return createIndex(row, column);
}

QModelIndex GradeColumns::parent(const QModelIndex&) const { return {}; }

// The inherited version goes through the source index, which letter cells lack, so stepping to or
// from them has to use this model's own index.
QModelIndex GradeColumns::sibling(int row, int column, const QModelIndex&) const { return index(row, column); }

QModelIndex GradeColumns::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || proxyIndex.column() >= records_.columnCount()) return {};
    return QIdentityProxyModel::mapToSource(proxyIndex);
}

QVariant GradeColumns::data(const QModelIndex& index, int role) const {
    const int extra = index.column() - records_.columnCount();
    if (!index.isValid() || extra < 0) return QIdentityProxyModel::data(index, role);
    const QList<int> fields = markFields();
    // The field list is read afresh, so an index made while there were more letter columns can lie
    // past its end.
    if (extra >= fields.size()) return {};
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    const QChar letter = lettersOf(fields[extra]).value(records_.keyAt(index.row()));
    return letter.isNull() ? QVariant() : QVariant(QString(letter));
}

QVariant GradeColumns::headerData(int section, Qt::Orientation orientation, int role) const {
    const int extra = section - records_.columnCount();
    // For a vertical header section is a row number, so extra means nothing there.
    if (orientation == Qt::Vertical || extra < 0) return QIdentityProxyModel::headerData(section, orientation, role);
    const QList<int> fields = markFields();
    if (role != Qt::DisplayRole || extra >= fields.size()) return {};
    return records_.fieldName(fields[extra]) + QStringLiteral("等级");
}

Qt::ItemFlags GradeColumns::flags(const QModelIndex& index) const {
    if (index.isValid() && index.column() >= records_.columnCount()) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return QIdentityProxyModel::flags(index);
}

}  // namespace velmora
