#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "collect/Packet.h"
#include "exam/ExamBook.h"

namespace velmora {
class Db;
}

namespace velmora::collect {

// What merging a returned packet into a book would do. A cell is compared three
// ways, against its value when the packet was made: changed only in the packet, it
// takes the packet's value; changed only in the book, it keeps the book's; changed
// on both sides to the same value, nothing to do; to different values, a conflict
// the teacher decides. Students the two sides disagree about are decided the
// same way. Nothing undecided is ever written.
enum class Choice { Undecided, Ours, Theirs };

struct Decision {
    enum class Kind { Conflict, NewStudent, GoneFromBook, Renamed, Moved, Renumbered };
    Kind kind = Kind::Conflict;
    QString student;  // 学号 姓名（班级）
    QString column;   // the column concerned (a subject, or 姓名/班级/学号)
    QString base;     // when the packet was made
    QString ours;     // in the book now
    QString theirs;   // in the packet
    Choice choice = Choice::Undecided;
    // What taking the packet's side writes.
    qint64 key = 0;   // the book's row (0: a student to add)
    int packetRow = -1;
    int field = -1;
};
QString kindText(Decision::Kind kind);

struct CellWrite {
    qint64 key = 0;
    int field = -1;
    QString text;  // the packet's value, in the book's words
    // For showing the change before it is written.
    QString student;
    QString column;
    QString base;
};

struct MergePlan {
    QString packetFile;
    QString bookFile;
    QString packetId;
    QStringList columns;
    QList<CellWrite> writes;        // changed only in the packet
    QList<Decision> decisions;
    int keptBook = 0;               // changed only in the book
    int agreed = 0;                 // changed on both sides alike
    QStringList notes;              // what the teacher should know (an older packet, students left out, ...)

    int undecided() const;
    // How many cells and students the plan writes with its present choices.
    int writeCount() const;
};

// Works out the merge of packet into the book on db (path names it), reading
// only. Refuses, with a sentence naming the packet, the student and the column, a
// packet that did not come from this book, whose identity was altered, or that
// holds a value the book's rules refuse (above full marks, a half where the book
// takes none, a word that is no mark or status).
bool planMerge(const Packet& packet, Db& db, const QString& bookPath, MergePlan* plan, QString* error);

// Sets every undecided decision to the choice given.
void decideAll(MergePlan* plan, Choice choice);

// Writes the plan's clean changes and the decisions taken for the packet, in one
// transaction and as one operation of the change log named for the packet, and
// records the merge in the book. Undecided decisions are left as they are. False
// with *error (the book unchanged) when the book refuses a write.
bool applyMerge(const Packet& packet, Db& db, const QString& bookPath, const MergePlan& plan, QString* error);

// The plan as the command line and the window's summary say it: one line per
// decision beginning 冲突： while it is undecided.
QString mergeReport(const MergePlan& plan);

// The change log's name of a merge, so that 修改记录 shows where each change came from.
QString mergeOperationName(const MergePlan& plan);

}  // namespace velmora::collect
