#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "analysis/YearGroup.h"
#include "exam/AnalysisSettings.h"

namespace velmora {

// 班级对比: one subject of one class.
struct ClassFigures {
    QString cls;
    int subject = 0;
    int sat = 0;
    double average = 0;
    std::optional<double> overAverage;  // (class average - year average) / year average
    double excellent = 0, pass = 0, low = 0;  // shares of those who sat
    double composite = 0;
    int averageRank = 0, excellentRank = 0, passRank = 0, lowRank = 0, compositeRank = 0;  // 0 = none sat
};
QList<ClassFigures> compareClasses(const YearGroup& group, const AnalysisSettings& settings);

// z and T of every subject over the whole year group.
struct SubjectSpread {
    int sat = 0;
    double mean = 0;
    double sd = 0;  // n in the denominator
};
struct StandardRow {
    QList<std::optional<double>> t;  // none when not sat or the subject's sd is 0
    std::optional<double> total;     // 标准分总分, when every subject with a spread has a T
    int rank = 0;
    QStringList strong, weak;        // T at least 5 above / below the student's own mean T
};
struct StandardScores {
    QList<SubjectSpread> spread;
    QList<StandardRow> rows;  // one per student, in group order
};
StandardScores standardScores(const YearGroup& group);

// Two exams of the same year group, matched student by student.
struct ProgressRow {
    int now = 0, before = 0;  // student indices
    std::optional<double> totalNow, totalBefore;
    int rankNow = 0, rankBefore = 0;
    std::optional<double> tNow, tBefore;
};
struct Crossing {  // per class and subject: students who crossed the pass line
    QString cls;
    int subject = 0;
    int up = 0, down = 0;
};
struct Progress {
    QList<ProgressRow> rows;
    QList<int> unmatchedNow, unmatchedBefore;
    QList<Crossing> crossings;
    int places = 0;
};
// Matches by 学号, or by 班级 and 姓名 where a number is missing or unknown.
// Both groups must hold the same subjects (see keepSubjects).
Progress progressBetween(const YearGroup& now, const YearGroup& before, const AnalysisSettings& settings);

// 重点学生, each list something a teacher can act on: a 临界生 is listed per
// subject, within the margin below that subject's 及格 or 优秀 line (a student
// near the lines of three subjects is three entries, one for each subject's
// teacher); 学困生 and 优秀生 go by the failed subjects and the total.
struct WatchEntry {
    int student = 0;
    QString list;  // 临界生, 学困生, 优秀生
    int subject = -1;  // a 临界生's subject
    QStringList concerns;
};
// Only the students of onlyClass when it is given.
QList<WatchEntry> watchLists(const YearGroup& group, const AnalysisSettings& settings, const QString& onlyClass = {});

// A table as every output shows it: aligned text, CSV, a table view.
struct AnalysisTable {
    QString title;
    QStringList header;
    QList<QStringList> rows;
    QStringList notes;
    int csvColumns = 0;  // the leading columns a CSV holds; 0 for all
};

QList<AnalysisTable> compareTables(const YearGroup& group, const AnalysisSettings& settings);
QList<AnalysisTable> standardTables(const YearGroup& group);
// Fails with a sentence when the two exams share no student.
bool progressTables(const YearGroup& now, const YearGroup& before, const AnalysisSettings& settings,
                    QList<AnalysisTable>* tables, QString* error);
// The numbers per category and class first, then the students.
QList<AnalysisTable> watchTables(const YearGroup& group, const AnalysisSettings& settings, const QString& onlyClass = {});
// 质量分析: a paragraph per subject and per class, using only figures the
// comparison (and, with an earlier exam, the progress) tables show.
QString draftText(const YearGroup& group, const AnalysisSettings& settings, const YearGroup* before);

// CR LF line ends, columns aligned for a font whose Chinese characters are twice as wide.
QString tableText(const AnalysisTable& table);
// UTF-8 CSV: the header row, then the rows, quoted where a cell needs it.
QByteArray tableCsv(const AnalysisTable& table);

// Loads the year group (and the earlier one, keeping the subjects both share),
// with the error naming the file. prepare, when given, sees each group as it is
// loaded, before the subjects are matched (a 新高考 exam adds its assigned marks there).
bool loadForAnalysis(const QStringList& books, const QStringList& earlier, YearGroup* now, YearGroup* before,
                     QString* error, const std::function<void(YearGroup*)>& prepare = {});
// Keeps the subjects both exams share; false with a sentence when they share none.
bool matchSubjects(YearGroup* now, YearGroup* before, QString* error);

}  // namespace velmora
