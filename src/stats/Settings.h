#pragma once

#include <QList>
#include <QString>
#include <cstdint>

namespace velmora {

// The statistics settings: process-wide, never stored, defaults set at start-up.
struct StatsSettings {
    int16_t passScore = 60;
    int16_t excellentScore = 80;
    int16_t countScope = 1;  // 1 all students, 8 formal students only
    QList<int> totalSubjects;  // list positions, ascending
    QList<int> passSubjects;   // list positions, ascending
    int16_t firstSubjectField = 0;
    QString subjectNames;
};

}  // namespace velmora
