#pragma once

#include <QString>
#include <QVariant>
#include <vector>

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

// A mark read from a cell: empty, a number, or text that is no number (which
// ends an analysis).
struct MarkValue {
    enum class Kind { Empty, Number, NotANumber };
    Kind kind = Kind::Empty;
    double value = 0;

    bool empty() const { return kind == Kind::Empty; }
    bool number() const { return kind == Kind::Number; }
};
MarkValue readMark(const QVariant& cell);

// The first cell of the given fields, over every record, whose number does not
// fit a whole-number column (32 bits), as the message refusing the analysis; empty
// when all fit. A table not declared STRICT, or another program, can store 1e300,
// which would otherwise be summed into inf or cast into nonsense.
StatsMessage markRangeCheck(const RecordSet& rs, const QList<int>& fields);

// Whether the record at row is counted under countScope: with 8 only students
// whose 正式否 (the last field) is empty or "正式".
bool inCountScope(const RecordSet& rs, int row, const StatsSettings& settings);

}  // namespace velmora
