#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "items/Questions.h"

namespace velmora::items {

// The answers of a group of students to one paper, as the analysis reads them:
// one row per student, one column per question, every score present.
struct ItemData {
    QList<Question> questions;
    int students = 0;
    std::vector<double> scores;        // students x questions, row by row
    // Choice questions: the letters answered as bits (A = 1), kUnknownChoice when
    // only the score is known.
    std::vector<uint8_t> choices;      // students x questions
    std::vector<int> classOf;          // per student: index into classes
    QStringList classes;
    QStringList names;                 // per student, for 错题 (may be empty)

    static constexpr uint8_t kUnknownChoice = 0xFF;
    int questionCount() const { return int(questions.size()); }
    double score(int student, int question) const { return scores[size_t(student) * questions.size() + question]; }
    uint8_t choice(int student, int question) const { return choices[size_t(student) * questions.size() + question]; }
    // Adds a student; responses as StudentItems holds them. False when a score is missing.
    bool add(const StudentItems& items, int cls, const QString& name = {});
    // The same from a row already read: questionCount() scores (NaN where missing)
    // and choices. False, adding nothing, when a score is missing.
    bool addRow(const double* scores, const uint8_t* choices, int cls, const QString& name = {});
};

// A figure that may not exist for this data, with the reason it does not.
struct Figure {
    std::optional<double> value;
    QString why;  // when there is no value
    static Figure none(const QString& why) { return {std::nullopt, why}; }
};

// The options of a choice question: A-D, then 未答, then 多选 (several letters
// on a single choice); for a multiple choice each letter chosen counts.
inline constexpr int kOptionColumns = 6;
struct OptionCounts {
    int question = 0;
    int all[kOptionColumns] = {};
    int top[kOptionColumns] = {};
    int bottom[kOptionColumns] = {};
    int unknown = 0;  // scores without the letters
};

struct ItemFigures {
    double fullMarks = 0;
    double mean = 0;
    double difficulty = 0;  // 难度 P = mean / full marks
    Figure discrimination;  // 区分度 D
    Figure correlation;     // with the total minus the question
    double zeroRate = 0, fullRate = 0;
    Figure alphaWithout;    // 删除后信度
    QStringList flags;
};

struct PaperFigures {
    int students = 0;
    double fullMarks = 0;
    double mean = 0;
    double sd = 0;          // n - 1 in the denominator
    double difficulty = 0;  // mean / full marks
    Figure alpha;           // Cronbach's α
    Figure sem;             // 测量标准误 = sd·√(1 − α)
    int topSize = 0, bottomSize = 0;  // the 27 % groups, ties included
    QList<int> distribution;          // students per tenth of the full marks, the top one closed
};

struct PointRate {
    QString point;
    double fullMarks = 0;                      // of the questions that test it
    QList<std::optional<double>> classRates;   // 得分率 per class
    double yearRate = 0;
};

struct ItemAnalysis {
    PaperFigures paper;
    QList<ItemFigures> items;
    QList<OptionCounts> options;  // choice questions only
    QList<PointRate> points;      // knowledge points in first-use order
    QList<PointRate> levels;      // ability levels that occur
    QList<double> classMeans;     // total per class
    QList<int> classSizes;
};

// The figures of the paper, its questions, their options and knowledge points.
ItemAnalysis analyseItems(const ItemData& data);

// The top and the bottom 27 % by total: g = 27 % of n rounded half up, each
// group extended to every student tied with its last member. Indices into totals.
void extremeGroups(const std::vector<double>& totals, std::vector<int>* top, std::vector<int>* bottom);

// The questions a student lost most against the class: score rate below the
// class's on that question, largest gap first; at most count.
struct LostQuestion {
    int question = 0;
    double score = 0;
    double classMean = 0;
};
QList<LostQuestion> lostQuestions(const ItemData& data, int student, int count = 5);
// The same for every student at once (the class means worked out once).
QList<QList<LostQuestion>> lostQuestionsOfAll(const ItemData& data, int count = 5);

}  // namespace velmora::items
