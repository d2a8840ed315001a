#pragma once

#include <QString>
#include <vector>

namespace velmora {

class RecordSet;

// What a teacher types to find a student: a number (its start), a part of the
// name, or the pinyin initials of the name ("zs" finds 张三 and 张三丰).
class StudentIndex {
public:
    // Reads 学号 and 姓名 of every record in the record set's order.
    void rebuild(const RecordSet& records);
    void clear() { entries_.clear(); }
    int size() const { return int(entries_.size()); }

    // The rows the text finds, in the record set's order; a student whose number
    // is exactly the text comes first. Empty text finds nobody.
    std::vector<int> find(const QString& text) const;
    bool matches(int row, const QString& query) const;

private:
    struct Entry {
        QString number;
        QString name;
        QString initials;
    };
    std::vector<Entry> entries_;
};

// Shows the book ordered by 姓名 in pinyin (then in the order the students were
// entered); the first record becomes current. Nothing in the file changes.
bool sortByNamePinyin(RecordSet& records, bool descending, QString* error = nullptr);

}  // namespace velmora
