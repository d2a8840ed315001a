#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "assign/Scheme.h"

namespace velmora {

// Raw marks in tenths, so that half marks are exact (84.5 is 845).
using Tenths = int;

// The lowest and highest raw mark of one level (Y1, Y2), in tenths.
struct LevelRange {
    Tenths low = 0;
    Tenths high = 0;
};

// A joint exam's (联考) published cut lines for one subject: the raw range of
// each level, by level index; a level the exam left empty is missing.
using CutLines = QHash<int, LevelRange>;

struct AssignedMark {
    int level = -1;  // index into the scheme's levels
    int mark = 0;    // T, a whole number
};

// T = T1 + (T2 - T1)(Y - Y1)/(Y2 - Y1), worked out in whole numbers and rounded
// half up (74.5 -> 75, never to the even 74); T2 when Y1 == Y2. Y outside the
// range (a joint exam's lines) is taken as the nearer end.
int assignedMark(const SchemeLevel& level, LevelRange range, Tenths raw);

// Assigns every mark of one subject's population (the students who sat it), in
// the order given. A student is in the first level whose cumulative share is
// above the share of students strictly ahead, so equal marks share a level;
// Y1 and Y2 are the extremes of the level among these marks. With cut lines,
// the level is the first whose lowest mark the raw mark reaches, and Y1/Y2 are
// the published ones.
std::vector<AssignedMark> assignMarks(const std::vector<Tenths>& marks, const Scheme& scheme,
                                      const CutLines* cutLines = nullptr);

// The range each level took in an assignment: none for a level nobody is in.
std::vector<std::optional<LevelRange>> levelRanges(const std::vector<Tenths>& marks,
                                                   const std::vector<AssignedMark>& assigned, int levelCount);

}  // namespace velmora
