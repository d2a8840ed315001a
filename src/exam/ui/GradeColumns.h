#pragma once

#include <QHash>
#include <QIdentityProxyModel>
#include <QList>

namespace velmora {

class ExamOverlay;
class RecordSet;

// The grid's rows and columns as the record set has them, and after the last
// column one 等级 column per mark column (语文等级 ...), read-only. Every source
// column keeps its index, so whatever works on the grid's columns works the same
// with the letters shown.
class GradeColumns : public QIdentityProxyModel {
    Q_OBJECT
public:
    GradeColumns(RecordSet& records, const ExamOverlay& overlay, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<int> markFields() const;
    const QHash<qint64, QChar>& lettersOf(int field) const;
    void marksChanged();

    RecordSet& records_;
    const ExamOverlay& overlay_;
    mutable QHash<int, QHash<qint64, QChar>> letters_;  // by field, computed when first shown
};

}  // namespace velmora
