#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "assign/Assign.h"
#include "assign/Choice.h"
#include "exam/ExamBook.h"

namespace velmora {

struct AnalysisTable;

// A cell of a subject as the assignment sees it: no mark, a mark, or a status
// (缺考, 免考, 缓考, and 作弊 when the book counts it as absent; -1 as well).
struct SubjectCell {
    enum class Kind : unsigned char { Empty, Mark, Status };
    Kind kind = Kind::Empty;
    MarkStatus status = MarkStatus::Absent;
    Tenths mark = 0;
    bool held() const { return kind != Kind::Empty; }
};

// The three subjects every student sits, in this order: 语文, 数学, 外语.
inline constexpr int kCoreCount = 3;
// The electives, as electiveSubjects() lists them.
inline constexpr int kElectiveCount = 7;

struct ChoiceStudent {
    int book = 0;
    qint64 id = 0;
    int row = 0;  // 1 for the first row of the book, in entry order
    QString number, cls, name;
    QString keptChoice;  // what the book keeps in velmora_choice, as written
    std::array<SubjectCell, kCoreCount> core;
    std::array<SubjectCell, kElectiveCount> electives;
    // What an imported platform file gave as 赋分 and 等级 (-1: nothing kept).
    std::array<int, kElectiveCount> fileMark{-1, -1, -1, -1, -1, -1, -1};
    std::array<QString, kElectiveCount> fileLevel;

    // "三一班.vmb 第 3 行 张三" for messages.
    QString who(const QStringList& books) const;
};

// The books of one exam's year group, read for 等级赋分.
struct ChoiceGroup {
    QStringList books;
    QList<ExamSettings> settings;  // each book's own 考试设置
    QList<Scheme> ownSchemes;      // the schemes the books keep besides the shipped ones
    // Per book, the columns taken as 语文, 数学, 外语 (empty where the book has none).
    QList<std::array<QString, kCoreCount>> coreColumns;
    std::array<bool, kElectiveCount> hasElective{};  // a column of the elective in some book
    QList<ChoiceStudent> students;
};

// Reads each book read-only: identity columns, 语文, 数学, the foreign language
// (外语, 英语, 日语, ...), the electives, the statuses and exact marks, and the
// 选科 the book keeps. False with a sentence naming the file.
bool loadChoiceGroup(const QStringList& paths, ChoiceGroup* group, QString* error);

// The scheme a year group is assigned by: the one named, else the first book's
// 考试设置, else 3+1+2, looked up among the shipped schemes, the books' own and
// the ones given.
struct AssignRequest {
    QString scheme;
    QList<Scheme> moreSchemes;             // a school's own rows, read from a file
    QHash<QString, CutLines> cutLines;     // by elective: a joint exam's published Y1/Y2
    bool fileMarks = false;                // the 赋分 an imported file gave, where the book keeps one
};

// The scheme the request names (or the book's, or the default). False with a
// sentence listing the known names when there is none of that name.
bool resolveScheme(const ChoiceGroup& group, const AssignRequest& request, Scheme* scheme, QString* error);

struct AssignedStudent {
    Choice choice;            // empty when the student chose nothing the books show
    bool derived = false;     // read from the marks, not kept in the book
    std::array<std::optional<AssignedMark>, kElectiveCount> assigned;
    std::array<bool, kElectiveCount> fromFile{};  // the mark is the imported file's
    std::optional<Tenths> rawTotal;  // 语数外 and the chosen subjects, raw
    std::optional<Tenths> total;     // 赋分总分
    int rank = 0;                    // within the track; 0 without a total
};

struct AssignOutcome {
    Scheme scheme;
    QStringList subjects;  // the assigned subjects the year group has, in list order
    QList<AssignedStudent> students;  // as the group lists them
    // Per assigned subject (as subjects lists them): each level's raw range in this exam.
    QList<std::vector<std::optional<LevelRange>>> ranges;
    QList<std::vector<int>> counts;  // students per level
    QStringList notes;
};

// Works out every student's 选科组合 (kept, or from the marks), the assigned marks
// over the whole year group, 赋分总分 and the rank within 物理类 and 历史类 (or the
// whole group under 3+3). False with a sentence naming the student when a kept
// 选科 does not fit the scheme, or a student holds a 首选 mark (3+3: any elective
// mark) without a combination that fits; nothing is assigned then.
bool assignGroup(const ChoiceGroup& group, const AssignRequest& request, AssignOutcome* outcome, QString* error);

// The tables of the window and the command: 等级赋分 (one row per student, its
// leading columns the CSV's), 等级分界 and 选科人数.
QList<AnalysisTable> assignTables(const ChoiceGroup& group, const AssignOutcome& outcome);

// For a year group whose first book's exam is 新高考 (its 考试设置 names a scheme): the
// 等级赋分 tables appended after the analyses' own (raw and assigned marks labelled,
// 赋分总分 ranked within 物理类 and 历史类, 选科人数 per class), or a table saying why
// the year group could not be assigned. Any other exam's output is left as it was.
struct AnalysisOutput;
void appendAssignTables(const QStringList& books, AnalysisOutput* output);

// A 新高考 exam's assignment over a year group's books, for what shows one
// student at a time (成绩概况, slips, exports): found by book and Au_ID.
struct NewExam {
    ChoiceGroup group;
    AssignOutcome outcome;
    QHash<QPair<int, qint64>, int> at;  // (book, Au_ID) -> index into group.students

    int find(int book, qint64 id) const { return at.value({book, id}, -1); }
};
enum class NewExamRead { NotNew, Assigned, Refused };
// NotNew when the first book's 考试设置 names no scheme (its outputs stay as they
// were); Refused with *error when it does but the year group cannot be assigned.
NewExamRead readNewExam(const QStringList& books, NewExam* exam, QString* error);

// For a year group whose first book's exam is 新高考: adds each assigned subject's
// 赋分 as a subject of its own (化学赋分, after the books' columns), each student's
// track and 赋分总分, and the subjects it adds; the year-group analyses then rank
// and compare by them. Any other exam's group, or one that cannot be assigned
// (its 等级赋分 table says why), is left as it was.
struct YearGroup;
void addAssignedMarks(YearGroup* group);

// A raw mark as text: 84, 84.5.
QString tenthsText(Tenths value);

}  // namespace velmora
