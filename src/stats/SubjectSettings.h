#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "gradebook/BookLayout.h"
#include "stats/Analysis.h"

namespace velmora {

class RecordSet;
struct StatsSettings;

// The open book's subject column names in field order, joined with no separator:
// what subjectNames holds when the settings were made for this book.
QString joinedSubjectNames(const RecordSet& rs);

// The fields of the subjects at the given list positions (the positions the
// settings keep), as the book's layout places them.
QList<int> subjectFields(const RecordSet& rs, const QList<int>& positions);

// What filling the settings dialog found.
struct SettingsFill {
    enum class Kind {
        SingleSubjectBook,  // the subject lists stay empty and disabled
        NoBook,             // show message and close the dialog
        Filled,             // subjects go into both lists, ticked as the settings hold them
    };
    Kind kind = Kind::NoBook;
    QStringList subjects;
    QList<bool> totalTicks;  // what is in force, as shown
    QList<bool> passTicks;
    StatsMessage message;
};

// Fills the dialog's lists from the open book. For an all-subjects book it also
// sets firstSubjectField and subjectNames to that book's subject columns.
SettingsFill fillStatsSettings(const RecordSet& rs, int16_t bookKind, StatsSettings& settings);

// The positions of the ticked items, ascending.
QList<int> tickedPositions(const QList<bool>& ticks);

// Confirms the dialog: totalSubjects and passSubjects from the ticks, the marks
// read from the two texts (the number they start with, 0 for none, halves to
// even). A mark that does not fit a 16-bit setting is refused with the returned
// message, and then nothing changes.
StatsMessage confirmStatsSettings(const QList<bool>& totalTicks, const QList<bool>& passTicks,
                                  const QString& passText, const QString& excellentText,
                                  StatsSettings& settings);

}  // namespace velmora
