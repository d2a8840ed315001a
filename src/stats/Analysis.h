#pragma once

#include <QString>
#include <QVariant>
#include <vector>

#include "gradebook/BookTable.h"

namespace velmora {

class RecordSet;
struct ReportTable;
struct StatsSettings;

// A message box the window shows as it stands: OK button, no icon. An empty
// text means there is nothing to show.
struct StatsMessage {
    QString text;
    QString title;

    bool shown() const { return !text.isEmpty(); }
};

// What an analysis did, for the window that started it.
struct AnalysisResult {
    enum class Status {
        Done,     // the report table holds the new column; show reportText
        Refused,  // show message; the report window stays as it was
        Failed,   // ended silently; the report window stays as it was
    };
    Status status = Status::Failed;
    StatsMessage message;
    // The whole report text for the report window (Done only).
    QString reportText;
    // The spaces around the title of a single-subject report (Done only).
    int titleIndent = 0;
    int titleTail = 0;

    bool done() const { return status == Status::Done; }
};

// The question asked before an analysis when the report table already holds columns.
inline const QString kAppendQuestionText = QStringLiteral("要与上次的统计显示在一页吗？");
inline const QString kAppendQuestionTitle = QStringLiteral("分析统计");

inline const QString kNotSubjectsBookMessage =
    QStringLiteral("您打开的不是各科成绩表，请打开各科成绩表！");

// Whether the append question is to be asked before an analysis.
bool needsAppendQuestion(const ReportTable& table);
// The column the next analysis writes: after the filled ones when the teacher
// answered Yes, column 0 of an emptied table when No, column 0 when nothing was
// asked. The answer is ignored while the table is empty.
int chooseTargetColumn(ReportTable& table, bool appendAnswerYes);
// The refusal when Yes was answered to a table whose every column is filled.
StatsMessage tableFullMessage();

// One student of a best-student list: a mark or a total, and the name.
struct Candidate {
    float mark = 0;
    QString name;
};

// Nine rows from firstRow: each the next best candidate with a mark above 0, the
// earliest in the list first among equal marks, as " name mark"; empty rows when
// no candidate above 0 is left.
void fillBestStudents(ReportTable& table, int column, int firstRow,
                      const std::vector<Candidate>& candidates);

// A count with its share of all counted students: " 3 (100.00%)".
QString countCellText(int count, int of);

MarkValue readMark(const QVariant& cell);

// Watches the marks read in a scan for the first whose number does not fit a
// whole-number column (32 bits). A table not declared STRICT, or another program,
// can store 1e300, which would otherwise be summed into inf or cast into nonsense.
class RangeWatch {
public:
    // True when this mark does not fit (the first such is kept).
    bool outOfRange(const BookTable::Row& row, int field, const MarkValue& mark);
    bool found() const { return field_ >= 0; }
    // The message refusing the analysis, naming the record, student, column and value.
    StatsMessage message(const RecordSet& rs) const;

private:
    int ordinal_ = -1;
    int field_ = -1;
    long long key_ = 0;
    QString text_;
};

// The nine best of a scan as the best-student list shows them, their names
// read from the book now that they are known.
std::vector<Candidate> bestCandidates(const RecordSet& rs, const BestNine& best);

}  // namespace velmora
