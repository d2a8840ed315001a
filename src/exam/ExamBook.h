#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

namespace velmora {

class Db;
class RecordSet;
struct FieldDef;

// What a school records besides a mark. The classic cell of such a student is
// empty, so every classic analysis leaves the student out, never counting a 0.
enum class MarkStatus { Absent, Exempt, Deferred, Voided };

QString statusWord(MarkStatus status);  // 缺考, 免考, 缓考, 作弊
// The word itself, or its one-letter code (Q 缺考, M 免考, H 缓考, Z 作弊, either case).
std::optional<MarkStatus> statusFromText(const QString& text);
// A status as a spreadsheet or a pasted column holds it: the word, its code, or
// the short words schools also write (缺, 缺席, 免, 缓, 舞弊).
std::optional<MarkStatus> statusFromSource(const QString& text);
// "缺考 Q、免考 M、缓考 H、作弊 Z": how the codes are listed to the teacher.
QString statusCodesText();

// 优秀/良好/及格 are "at or above", 低分 is "below": shares in percent of the full
// marks, or marks when a subject's thresholds are fixed.
struct Thresholds {
    double excellent = 85;
    double good = 75;
    double pass = 60;
    double low = 40;
    bool operator==(const Thresholds&) const = default;
};

enum class GradeMode { None, ByShare, ByRank };

struct ExamSettings {
    QString name;
    QString date;
    Thresholds shares;                       // percent of full marks
    QHash<QString, double> fullMarks;        // by mark column; 100 when not set
    QHash<QString, Thresholds> fixedMarks;   // by mark column, when set in marks
    bool voidedCountsAsSat = true;           // 作弊: sat with 0, or counted as 缺考
    bool halfMarks = false;                  // marks may carry one decimal place
    bool hideRanks = false;                  // 不公布排名
    QString assignScheme;                    // 新高考: the 等级赋分 scheme by name; empty for any other exam
    GradeMode gradeMode = GradeMode::ByShare;
    QList<double> letterShares = defaultLetterShares();  // lowest share of full marks for A-D
    QList<double> rankShares = defaultRankShares();      // share of the year group for A-E

    static QList<double> defaultLetterShares();  // 90, 80, 70, 60
    static QList<double> defaultRankShares();    // 15, 35, 35, 13, 2

    double fullMarksOf(const QString& column) const { return fullMarks.value(column, 100.0); }
    // The thresholds of a column in marks.
    Thresholds marksFor(const QString& column) const;
    bool operator==(const ExamSettings&) const = default;
};

// The usual full marks just at or above a highest mark: 100, 120, 150, 160, 200, ...
double proposedFullMarks(double highest);

// False with a sentence naming the field when the settings make no sense
// (及格 above 优秀, a share above 100 %, full marks of 0, rank shares not adding up).
bool validateSettings(const ExamSettings& settings, QString* error);

// Letters A-E, the last one taking everything below the others.
inline constexpr int kLetterCount = 5;
QChar letterAt(int index);

using CellKey = QPair<qint64, QString>;  // Au_ID, column name

// Everything a book knows beyond its classic tables. A status counts only while
// the classic cell is empty, and an exact mark only while the classic cell holds
// it rounded: whatever a classic program writes into the cell wins.
struct ExamBook {
    bool hasSettings = false;  // the teacher saved 考试设置 for this book
    ExamSettings settings;
    QHash<CellKey, MarkStatus> statuses;
    QHash<CellKey, int> tenths;

    // A book without the tables reads as empty defaults.
    static bool load(const Db& db, ExamBook* book, QString* error);

    std::optional<MarkStatus> statusAt(qint64 id, const QString& column, const QVariant& classic) const;
    // The mark of a cell (exact when recorded so), none for an empty cell or a status.
    std::optional<double> markAt(qint64 id, const QString& column, const QVariant& classic) const;
    // The cell as the teacher sees it: the status word, the exact mark, or the
    // classic text.
    QString cellText(qint64 id, const QString& column, const QVariant& classic) const;
};

// Saves the settings into the book in one transaction, creating its tables.
bool saveExamSettings(Db& db, const ExamSettings& settings, QString* error);

// Records the status of a cell (or, with none, forgets it) inside the caller's
// transaction, making the book's own tables when a status is the first thing
// they hold. The classic cell is the caller's to empty.
bool setCellStatus(Db& db, qint64 id, const QString& column, std::optional<MarkStatus> status, QString* error);

// A column a teacher types marks into: a whole-number column that no command computes.
bool isMarkColumn(const FieldDef& field);
// A column the year-group figures compare classes by: the marks, and in a
// single-subject book also its 平均 and 总平, the figures its term ends with.
bool isComparedColumn(const QList<FieldDef>& fields, int field);

// A mark as text: whole numbers plain, others with their one decimal (84.5).
QString markText(double mark);

// What a typed text means for a mark cell.
struct MarkInput {
    enum class Kind { Classic, Empty, Mark, Status, Refused } kind = Kind::Classic;
    double mark = 0;
    MarkStatus status = MarkStatus::Absent;
    QString reason;  // for Refused
};
// Status words and codes are read in every book; numbers are checked against the
// full marks and the half-mark rule only in a book with 考试设置 (a classic book
// keeps the classic rule: the column decides).
MarkInput readMarkInput(const ExamBook& book, const QString& column, const QString& text);

// Whether a typed text needs more than the classic cell (a status, an exact mark,
// a refusal, or clearing what the book holds for the cell).
bool isExamWrite(const RecordSet& records, const ExamBook& book, int row, int field, const QString& text);

// Writes a typed text into a cell of the record set, with its status or exact
// mark, all or nothing. A refusal names the row, the student and the column.
bool writeMarkCell(RecordSet& records, ExamBook& book, int row, int field, const QString& text, QString* error);

}  // namespace velmora
