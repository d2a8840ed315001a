/*
 * Keeps a line edit showing one field of the record set's current row. The record set's signals
 * lead to refresh(), which replaces text typed but not stored; store() carries text the other way,
 * and only when called.
 */
#include "app/ui/BoundBox.h"

#include <QLineEdit>

#include "gradebook/RecordSet.h"

namespace velmora {

BoundBox::BoundBox(QLineEdit* box, RecordSet& records) : QObject(box), box_(box), records_(records) {
    connect(&records_, &RecordSet::currentChanged, this, &BoundBox::refresh);
    connect(&records_, &RecordSet::modelReset, this, &BoundBox::refresh);
    connect(&records_, &RecordSet::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        // The reported range may miss the current row: rows 3 to 5 matter at position 4, not at 6.
        if (!records_.eof() && records_.position() >= from.row() && records_.position() <= to.row()) refresh();
    });
}

void BoundBox::setField(const QString& field) {
    field_ = field;
    refresh();
}

void BoundBox::refresh() {
    if (!isBound()) return;
    const int f = records_.fieldIndex(field_);
    // An unknown field or no current record blanks the box instead of leaving the previous
    // record's text.
    box_->setText(f < 0 || records_.eof() ? QString() : records_.shownText(records_.position(), f));
}

bool BoundBox::store(QString* error) {
    const int f = isBound() ? records_.fieldIndex(field_) : -1;
    if (f < 0) {
        if (error) *error = QStringLiteral("没有选定列");
        return false;
    }
    if (records_.eof()) {
        if (error) *error = QStringLiteral("没有当前记录");
        return false;
    }
    if (records_.shownText(records_.position(), f) == box_->text()) return true;
    return records_.writeTyped(records_.position(), f, box_->text(), error);
}

}  // namespace velmora
