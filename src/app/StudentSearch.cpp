/*
 * Finds students by checking typed text against a cached copy of numbers, names and initials, and
 * sorts the book by name through a pinyin collation. The cache is filled by rebuild and its
 * positions are record set rows, so rebuild must run again after records are reordered, added or
 * removed, before results are used as rows.
 */
#include "app/StudentSearch.h"

#include <algorithm>

#include "core/Pinyin.h"
#include "gradebook/PinyinOrder.h"
#include "gradebook/RecordSet.h"

namespace velmora {

namespace {

const QString kNumberColumn = QStringLiteral("学号");
const QString kNameColumn = QStringLiteral("姓名");

bool asciiLetters(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 128 || !c.isLetter()) return false;
    return true;
}

}  // namespace

void StudentIndex::rebuild(const RecordSet& records) {
    entries_.clear();
    const int numberField = records.fieldIndex(kNumberColumn);
    const int nameField = records.fieldIndex(kNameColumn);
    entries_.reserve(size_t(records.recordCount()));
    for (int row = 0; row < records.recordCount(); ++row) {
        Entry e;
        if (numberField >= 0) e.number = records.textAt(row, numberField).trimmed();
        if (nameField >= 0) {
            e.name = records.textAt(row, nameField).trimmed();
            e.initials = pinyinInitials(e.name);
        }
        // Pushed even when both columns are missing, so that entry n stays row n.
        entries_.push_back(std::move(e));
    }
}

bool StudentIndex::matches(int row, const QString& query) const {
    if (row < 0 || row >= size() || query.isEmpty()) return false;
    const Entry& e = entries_[size_t(row)];
    if (e.number.startsWith(query)) return true;
    if (e.name.contains(query, Qt::CaseInsensitive)) return true;
    return asciiLetters(query) && e.initials.startsWith(query, Qt::CaseInsensitive);
}

std::vector<int> StudentIndex::find(const QString& text) const {
    const QString query = text.simplified();
    std::vector<int> rows;
    if (query.isEmpty()) return rows;
    int exact = -1;
    for (int row = 0; row < size(); ++row) {
        if (!matches(row, query)) continue;
        if (exact < 0 && entries_[size_t(row)].number == query) exact = int(rows.size());
        rows.push_back(row);
    }
    // exact is a position in rows, not a row number: with rows 2, 5, 9 and exact 2 the result is
    // 9, 2, 5. At 0 the match already leads.
    if (exact > 0) std::rotate(rows.begin(), rows.begin() + exact, rows.begin() + exact + 1);
    return rows;
}

bool sortByNamePinyin(RecordSet& records, bool descending, QString* error) {
    if (!records.isBound() || records.fieldIndex(kNameColumn) < 0) {
        if (error) *error = QStringLiteral("没有打开成绩册");
        return false;
    }
    // The collation must be on this connection before requery runs a sort that names it.
    if (!addPinyinCollation(*records.db(), error)) return false;
    records.setSortedSource(kNameColumn, descending, kPinyinCollation);
    return records.requery(error);
}

}  // namespace velmora
