#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace velmora {

// The process-wide table of report texts: 39 rows by 22 columns. An analysis
// fills one column; totals write the column after the last counted one.
struct ReportTable {
    static constexpr int kRows = 39;
    static constexpr int kColumns = 22;

    // The rows of a single-subject column: what the analysis writes and the
    // totals, subtotals and charts read.
    struct SingleRow {
        enum : int {
            Subject = 0, ClassName = 1, Date = 2, Counted = 3, Sum = 4, Average = 5, PassCount = 6,
            PassRate = 7, ExcellentCount = 8, ExcellentRate = 9, Highest = 10, Lowest = 11, Range = 12,
            Deviation = 13, FirstBand = 14, LastStat = 24, FirstBest = 25
        };
        static constexpr int kBands = 11;
    };
    // The rows of a class column.
    struct ClassRow {
        enum : int {
            ClassName = 0, Date = 1, Participants = 2, AllPass = 3, AllExcellent = 4, FirstFailedExactly = 5,
            AllFail = 11, Highest = 12, Lowest = 13, FirstBand = 14, LastCount = 28, FirstBest = 29
        };
        static constexpr int kFailedExactly = 6;
        static constexpr int kBands = 15;
    };
    // How many best students a column lists, from its FirstBest row down.
    static constexpr int kBestCount = 9;

    std::array<std::array<QString, kColumns>, kRows> reportCells;
    int reportColumns = 0;
    // What the filled columns are: reports of different kinds never share a page.
    enum class Kind { Unknown, SingleSubject, Class };
    Kind kind = Kind::Unknown;
    // In a book with 考试设置: which lines and status rule the columns were counted
    // by, for the title and the notes under the table; empty for the classic report.
    QString linesTitle;
    QStringList notes;
    // There too: each single-subject column's sum of squared marks, exact, so that
    // 合计 takes the deviation of all its students rather than one of the texts.
    std::array<double, kColumns> squares{};

    QString& cell(int row, int column) { return reportCells[row][column]; }
    const QString& cell(int row, int column) const { return reportCells[row][column]; }

    // Every cell emptied, no column in use.
    void clearReportTable() {
        for (auto& row : reportCells)
            for (auto& c : row) c.clear();
        reportColumns = 0;
        kind = Kind::Unknown;
        linesTitle.clear();
        notes.clear();
        squares.fill(0);
    }
};

}  // namespace velmora
