#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

class Db;

// What a year-group leader may set for the year-group analyses; kept in the book
// (its own table, apart from 考试设置) and stated in each table's notes.
struct AnalysisSettings {
    // 综合分 = weighted sum of 优秀率, 及格率, (1 - 低分率) and 平均分 ÷ 满分, times 100.
    // 低分率 enters as its complement so that fewer low marks raise the score.
    double weightExcellent = 0.3, weightPass = 0.3, weightLow = 0.2, weightAverage = 0.2;
    double marginShare = 5;  // 临界生: within this percent of full marks below a line
    double topShare = 10;    // 优秀生: total within the top share of the year group
    double bottomShare = 10; // 学困生: total within the bottom share
    int progressPlaces = 0;  // 进步/退步: places moved in the year group; 0 = 5 % of it (at least 1)
    bool operator==(const AnalysisSettings&) const = default;

    // The names velmora-report's options give them, each taken over by overrideFrom.
    static const QStringList& names();  // weights, margin, top, bottom, places
    void overrideFrom(const AnalysisSettings& given, const QStringList& names);
};

// False with a sentence naming the field: a weight below 0, all weights 0, a share
// outside 0 to 100, a negative number of places.
bool validateAnalysisSettings(const AnalysisSettings& settings, QString* error);

// The book's stored settings over the defaults; a book without them reads as the
// defaults. *stored says whether the book had any.
bool loadAnalysisSettings(const Db& db, AnalysisSettings* settings, QString* error, bool* stored = nullptr);
bool loadAnalysisSettings(const QString& bookPath, AnalysisSettings* settings, QString* error);
// Saves them into the book in one write, making its table on first use.
bool saveAnalysisSettings(Db& db, const AnalysisSettings& settings, QString* error);

}  // namespace velmora
