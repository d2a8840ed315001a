#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/AppTexts.h"
#include "core/Clock.h"
#include "gradebook/RecordSet.h"
#include "stats/ReportTable.h"
#include "stats/Settings.h"

namespace velmora {

// The values the windows share: the open book, its protection values, the chosen
// column, the statistics settings and the report table. One instance, owned by
// the program and passed to every window.
struct AppState {
    RecordSet data1;  // the main window's data source, bound to the open book

    int16_t bookKind = 0;  // 0 none opened, 1 single-subject, 6 all-subjects
    QString bookPath;
    QString bookName;
    int studentCount = 0;

    int selectedColumnIndex = 0;
    QString selectedColumn;
    // Whether a header click set selectedColumn since the book was opened (a value
    // left from another book does not count for the column import).
    bool columnChosenInThisBook = false;

    bool hasPassword = false;
    bool loggedIn = false;
    QString editProtect;
    QString openProtect;

    StatsSettings settings;
    ReportTable report;
    Clock clock;

    // The books of the year group last analysed, offered again while the program runs.
    QStringList yearGroupBooks;

    // The edit gate: editing, keyboard entry and column import may run.
    bool editAllowed() const { return editProtect != QStringLiteral("y") || loggedIn; }
};

}  // namespace velmora
