/*
 * Both operations change the record set they are given, not a copy: sorting replaces its source
 * and queries again, removal deletes and then mends the current position.
 */
#include "app/SortRemove.h"

#include "gradebook/RecordSet.h"

namespace velmora {

bool sortByColumn(RecordSet& records, int column, bool descending, QString* error) {
    if (!records.isBound() || records.fieldCount() == 0) {
        if (error) *error = QStringLiteral("没有打开成绩册");
        return false;
    }
    // Column 0 exists here, because a set without fields was turned away above.
    if (column < 0 || column >= records.fieldCount()) column = 0;
    records.setSortedSource(records.fieldName(column), descending);
    return records.requery(error);
}

QString removalQuestion(const QString& name) {
    return QStringLiteral("你想删除学生：\r\n") + name + QStringLiteral("   吗？");
}

bool removeCurrentStudent(RecordSet& records, QString* error) {
    if (!records.deleteCurrent(error)) return false;
    if (records.eof()) records.moveFirst();
    return true;
}

}  // namespace velmora
