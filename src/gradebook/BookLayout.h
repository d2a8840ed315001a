#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "gradebook/Schema.h"

namespace velmora {

// Where each column of an open book's grade table is, and what it may hold. Made
// once when a book is bound; everything that needs a column by its role asks
// here instead of counting positions.
struct BookLayout {
    QList<FieldDef> fields;
    int number = -1;     // 学号
    int className = -1;  // 班级
    int name = -1;       // 姓名
    int total = -1;      // 总分 (all-subjects books)
    int rank = -1;       // 名次
    int fails = -1;      // 不及科目
    int formal = -1;     // 正式否: the last column, whatever its name
    // The subject (mark) columns in table order: every column that is not an
    // identity or a computed one. firstMark is the first column after the
    // identity columns, where a single-subject analysis may start.
    QList<int> marks;
    int firstMark = 4;

    static BookLayout of(const QList<FieldDef>& fields);
    int count() const { return int(fields.size()); }
    int indexOf(const QString& name) const;
    bool isSubjectsBook() const { return total >= 0; }

    // How many characters of a field the grid shows.
    int shownLength(int field) const;

    // The value a field stores for what was given: a whole number (halves to even)
    // in a 32-bit range for an integer column, text within the declared size for a
    // text column, null for nothing. Checked here rather than left to the file, so
    // a table not declared STRICT is guarded as well; false with a sentence naming
    // the column and the value when it cannot hold it.
    bool check(int field, const QVariant& in, QVariant* out, QString* error) const;
};

// Whether a column holds a subject's marks: any column but the identity and the
// computed ones.
bool isSubjectColumn(const QString& name);

// How many characters a text holds as the file counts them (code points).
qsizetype characterCount(const QString& text);

}  // namespace velmora
