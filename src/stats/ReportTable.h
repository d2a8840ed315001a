#pragma once

#include <QString>
#include <array>

namespace velmora {

// The process-wide table of report texts: 39 rows by 22 columns. An analysis
// fills one column; totals write the column after the last counted one.
struct ReportTable {
    static constexpr int kRows = 39;
    static constexpr int kColumns = 22;

    std::array<std::array<QString, kColumns>, kRows> reportCells;
    int reportColumns = 0;
    // What the filled columns are: reports of different kinds never share a page.
    enum class Kind { Unknown, SingleSubject, Class };
    Kind kind = Kind::Unknown;

    QString& cell(int row, int column) { return reportCells[row][column]; }
    const QString& cell(int row, int column) const { return reportCells[row][column]; }

    // Every cell emptied, no column in use.
    void clearReportTable() {
        for (auto& row : reportCells)
            for (auto& c : row) c.clear();
        reportColumns = 0;
        kind = Kind::Unknown;
    }
};

}  // namespace velmora
