#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <limits>
#include <vector>

#include "import/ImportPlan.h"
#include "import/Rows.h"

// The steps an import is planned in, each usable alone: which sheets, which key,
// the file's students merged over the sheets, then (inside makePlan) the marks
// checked against full marks and the book matched.
namespace velmora::import {

struct TakenSheet {
    int index = 0;          // among the file's sheets
    SheetLayout layout;
};

// The sheets asked for, or every sheet that holds marks, each found from its first
// rows; the ones left out are told in the summary.
bool chooseSheets(SheetSource& file, const BookColumns& book, const ImportOptions& options, QList<TakenSheet>* taken,
                  Summary* summary, QString* error);

// How a student of the file is found in the book.
struct StudentKey {
    bool byNumber = true;
    bool withClass = false;
    QString name() const;  // 学号, 班级+姓名 or 姓名
    // Empty when the row has no key.
    QString of(const QString& number, const QString& cls, const QString& name) const;
};

// The student number when every sheet has one and the book uses them (or has no
// names to go by), else the name, within the class where every sheet has one.
bool chooseKey(const QList<TakenSheet>& sheets, bool bookHasNumbers, MatchKey wanted, const QString& fileName,
               StudentKey* key, QString* error);

// One mark of a student as the file gives it, with where it was read.
struct FileMark {
    int column = 0;          // in FileRows::columns
    int32_t value = 0;       // rounded
    int sheet = 0;           // among the sheets taken
    int row = 0;
    int source = 0;          // the sheet's column
    MarkStatus status = MarkStatus::Absent;
    bool isStatus = false;
    double raw = 0;          // as the file has it
    int tenths = std::numeric_limits<int>::min();  // a mark with a half the book keeps exactly
};

struct RowAt {
    int sheet;
    int row;
};

struct FileRecord {
    QString number, cls, name;
    QList<RowAt> places;
    std::vector<FileMark> marks;  // one per column, the last read
    int lastSheet = -1;
    bool duplicate = false;

    FileMark* mark(int column)
    {
        for (FileMark& m : marks)
            if (m.column == column) return &m;
        return nullptr;
    }
    void set(const FileMark& m)
    {
        if (FileMark* at = mark(m.column)) *at = m;
        else marks.push_back(m);
    }
};

struct FileRows {
    QStringList columns;                 // the book columns the file has marks for
    std::vector<int> highest;            // by column; the lowest int when none was read
    QHash<QString, double> fileFull;     // from a 满分 row
    std::vector<FileRecord> records;     // in the file's order
};

// Reads the taken sheets row by row and merges their students by the key.
bool mergeRows(SheetSource& file, const QList<TakenSheet>& sheets, const StudentKey& key, const ImportOptions& options,
               FileRows* out, Summary* summary, QString* error);

}  // namespace velmora::import
