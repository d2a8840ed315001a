#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "analysis/Analyses.h"

namespace velmora {

// The analyses a year-group leader can ask for, in the order they are printed.
enum class AnalysisKind { Compare, Standard, Progress, Watch, Summary };

struct AnalysisRequest {
    QList<AnalysisKind> kinds;
    QStringList books;    // the year group
    QStringList earlier;  // the earlier exam, for progress (and the summary's comparison with it)
    AnalysisSettings settings;
    // The earlier exam already read (from a spreadsheet, by the caller), in place of earlier's books.
    std::optional<YearGroup> earlierGroup = std::nullopt;
    QString watchClass = {};  // 重点学生 of this class only; empty for the whole year group
    // Sees each year group read from books before it is analysed: the 等级赋分 room
    // adds a 新高考 exam's assigned marks, tracks and 赋分总分 there.
    std::function<void(YearGroup*)> prepareGroup = {};
};

struct AnalysisOutput {
    QList<AnalysisTable> tables;  // every table, in order; the first of each analysis is its main one
    QList<int> mainTables;        // index of each requested analysis's main table
    QString draft;                // 质量分析 text, when asked for
    QString text() const;         // all tables and the draft as aligned text
};

// False with a sentence naming the file (or the reason) when the books cannot be analysed.
bool runAnalyses(const AnalysisRequest& request, AnalysisOutput* output, QString* error);

}  // namespace velmora
