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

    // The kind the menus go by: 1, a single-subject book, when its fifth column is
    // 平时1; 6 for any other book; 0 for no book.
    int kind = 0;
    // A single-subject book's columns go by their places: 平时1 to 平时4, 平均,
    // 中期, 期末 and 总平 (-1 in any other book, and in one too short to hold them).
    static constexpr int kRegularCount = 4;
    int firstRegular = -1;
    int average = -1;
    int midTerm = -1;
    int finalExam = -1;
    int overall = -1;

    static BookLayout of(const QList<FieldDef>& fields);
    int count() const { return int(fields.size()); }
    int indexOf(const QString& name) const;
    bool isSubjectsBook() const { return total >= 0; }
    bool isSingleSubjectBook() const { return kind == 1; }
    // Where a student's number, class and name are written and shown: the columns
    // of those names, or where a book lacks one, the second, third and fourth
    // columns.
    int numberColumn() const { return number >= 0 ? number : 1; }
    int classColumn() const { return className >= 0 ? className : 2; }
    int nameColumn() const { return name >= 0 ? name : 3; }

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
