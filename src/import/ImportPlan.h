#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "exam/ExamBook.h"
#include "import/Mapping.h"
#include "import/SheetReader.h"

namespace velmora {
class Db;
struct BookLayout;
}  // namespace velmora

namespace velmora::import {

class SheetSource;

enum class MatchKey { Auto, Number, Name };

struct ImportOptions {
    QStringList sheets;                 // empty: every sheet that holds marks
    QString classFilter;                // empty: every class
    MatchKey key = MatchKey::Auto;
    QHash<QString, QString> map;        // source header -> book column
    QHash<QString, int> headerRows;     // sheet -> header row the teacher chose
    bool newStudents = false;           // append students the book does not have
    bool singleSubject = false;         // a new book: single-subject layout
    QHash<QString, double> fullMarks;   // book column -> full marks the teacher gave (--full)
};

// A cell worth telling the teacher about: where it is and what was done.
struct CellNote {
    QString where;    // 工作表“语文” 第 5 行 数学
    QString text;
};

struct Overwrite {
    QString student;
    QString column;
    QString before;
    QString after;
};

struct Summary {
    QString keyName;                    // 学号, or 班级+姓名
    QStringList sheets;                 // the sheets taken
    QStringList skippedSheets;          // with the reason
    QStringList leftOut;                // source columns not imported
    int fileStudents = 0;
    int matched = 0;
    int added = 0;
    int newNotAdded = 0;
    int missing = 0;                    // in the book but not in the file
    QStringList notAdded;               // the new students left out, as described
    QStringList missingStudents;        // the book's students the file does not have
    int marks = 0;                      // mark cells to be written
    int rounded = 0;
    int storedStatuses = 0;             // 缺考, 免考 ... cells recorded as the book's statuses
    QList<Overwrite> overwrites;
    QList<CellNote> statuses;           // texts in mark columns: statuses recorded, others left empty
    QList<CellNote> notes;              // 8，不计排名 taken as 8
    QList<CellNote> problems;           // values the book cannot hold
    QStringList duplicates;             // keys listed, nothing of them written
    QStringList fullMarks;              // 语文 150（表中的“满分”行）: where each column's full marks come from
};

// A row's values by column, in the order they were given: a row has few enough that
// a list is quicker than a hash.
class RowValues {
public:
    void insert(const QString& column, const QVariant& value);
    // For a column known not to be there yet.
    void append(const QString& column, const QVariant& value) { items_.append({column, value}); }
    QVariant value(const QString& column) const;
    bool contains(const QString& column) const;
    bool isEmpty() const { return items_.isEmpty(); }
    qsizetype size() const { return items_.size(); }
    QStringList keys() const;
    const QList<std::pair<QString, QVariant>>& items() const { return items_; }

private:
    QList<std::pair<QString, QVariant>> items_;
};

// One row of the book to write: a student already there (rowId) or a new one.
struct RowWrite {
    long long rowId = 0;                // 0 = append
    RowValues values;
    QHash<QString, MarkStatus> statuses;  // cells whose classic value is empty for a status
    QStringList clearedStatuses;          // cells that held a status and now get a mark
    QHash<QString, int> exact;            // marks with a half, in tenths (books that keep halves)
    QStringList clearedExact;             // cells that held a mark with a half and now get another
};

struct Plan {
    QString bookPath;
    QString sourcePath;                 // the file the marks come from
    bool newBook = false;
    bool singleSubject = false;
    QStringList subjects;               // for a new all-subjects book
    QList<SheetLayout> layouts;
    QList<RowWrite> writes;
    // Full marks the import saves into 考试设置 (given, read from the file or proposed).
    QHash<QString, double> fullMarks;
    // The columns whose full marks were only proposed from the marks: the highest mark of each,
    // for the teacher to confirm.
    QHash<QString, double> proposedFrom;
    Summary summary;
    // What a caller above the import keeps beside the rows (a platform's 赋分), written in
    // the same transaction once the rows are in and every student has its key; and the
    // lines it adds to the summary.
    std::function<bool(Db& db, QString* error)> alsoWrite;
    QStringList moreSummary;
};


// The book an import goes into: the connection that has it open, with its layout and
// the SQL naming a row, or only a path where no book exists yet (one is made).
struct Target {
    QString path;
    Db* db = nullptr;
    const BookLayout* layout = nullptr;
    QString rowKey;
};

// Reads the book (when it exists) and works out, without writing anything, what the
// import would do. False with *error when the file or the book must be refused: a
// value the book's columns or its 考试设置 would refuse when typed refuses the whole
// file, naming the sheet, the row and the column.
bool makePlan(const Workbook& workbook, const Target& book, const ImportOptions& options, Plan* plan, QString* error);
// The same for a book given by its path, opened for reading only while planning.
bool makePlan(const Workbook& workbook, const QString& bookPath, const ImportOptions& options, Plan* plan,
              QString* error);
// The same reading the file row by row as it goes (see openSheets), holding none of its cells.
bool makePlan(SheetSource& file, const Target& book, const ImportOptions& options, Plan* plan, QString* error);
bool makePlan(SheetSource& file, const QString& bookPath, const ImportOptions& options, Plan* plan, QString* error);

// Writes the plan in one transaction on the book's connection: everything or, on any
// failure, nothing. A new book is created first and removed again when the writing fails.
bool applyPlan(const Plan& plan, const Target& book, QString* error);
bool applyPlan(const Plan& plan, QString* error);

// The mark columns of a book (or of the book that would be made when none exists).
bool bookColumnsOf(const QString& bookPath, bool singleSubject, BookColumns* columns, QString* error);
BookColumns bookColumnsOf(const BookLayout& layout);

// The summary as the teacher reads it before confirming.
QString summaryText(const Plan& plan);

}  // namespace velmora::import
