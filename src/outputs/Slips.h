#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

class RecordSet;
struct ExamBook;

// What the teacher ticks for the slips. Rank is off by default, and a book whose
// settings say 不公布排名 never shows one, whatever is ticked.
struct SlipOptions {
    bool classAverage = false;
    bool letters = false;
    bool rank = false;
    bool onePerPage = false;  // the printed form: one page per student, or several with cut lines
    bool lostQuestions = false;  // 错题: per subject with question scores, the questions lost most against the class
    QList<int> rows;          // record-set rows of the chosen students; empty: every student
};

// One student's slip: only that student's own entries, in the set's columns.
struct Slip {
    QString number, name, cls;
    QStringList marks;    // per subject: the mark, the status word, or empty
    QStringList letters;  // per subject, when the set shows letters
    QStringList averages; // per subject: the class average, when the set shows them
    QString total, rank;
    QString lost;         // 错题, when the set shows them: 数学 12(1)、3；物理 2
    qint64 id = 0;        // the student's Au_ID in the book
    QStringList assigned; // a 新高考 exam's columns (see newExamHeader)
};

struct SlipSet {
    QString exam;  // the exam's name (and date), or the book's name
    QStringList subjects;
    bool hasTotal = false;
    bool showAverage = false, showLetters = false, showRank = false;
    bool showLost = false;  // a 错题 line under each student's row
    bool onePerPage = false;
    QString note;  // why something ticked is not shown (不公布排名, no letters set)
    // A 新高考 exam's columns after the classic ones: each assigned subject's 赋分,
    // 赋分总分 and, when ranks are shown, 类内名次. Empty for any other exam.
    QStringList newExamHeader;
    QList<Slip> slips;

    // The header row above every student's row: 学号 姓名 班级, subjects, 总分, 名次.
    QStringList header() const;
    // The student's row under that header.
    QStringList row(const Slip& slip) const;
};

// The slips of the students of a bound book.
SlipSet buildSlips(const RecordSet& records, const ExamBook& book, const QString& bookPath, const SlipOptions& options);

// A 新高考 exam's slips: its columns added to each slip of the set's book (index
// book among exam's books), and a 总分 left empty only by subjects the student did
// not choose filled with the raw total of the chosen ones.
struct NewExam;
void addNewExamColumns(SlipSet* set, const NewExam& exam, int book);
// The same for a set of one book, the book taken as the year group: nothing for
// any other exam; a 新高考 exam that cannot be assigned says why in the set's note.
void addNewExamColumns(SlipSet* set, const QString& bookPath);

// The slips of the book at path, read without writing to it. False with a
// sentence naming the book when it cannot be read or holds no student.
bool slipsForBook(const QString& path, const SlipOptions& options, SlipSet* set, QString* error);

// The slips as a spreadsheet: for each student a header row and the student's
// row (then the class averages and the letters when shown), a blank row between
// students, so that each pair can be cut out and sent on its own. Written under
// a temporary name and moved over path only when complete.
bool writeSlipsXlsx(const QString& path, const SlipSet& set, QString* error);

}  // namespace velmora
