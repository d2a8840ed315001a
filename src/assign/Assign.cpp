/*
 * Turns raw marks into levels and assigned marks using integer arithmetic only. assignMarks finds
 * the levels either from published cut lines or by ranking the population, and assignedMark then
 * places each raw mark within its level's band. In the ranking case the levels must all be known
 * first, because levelRanges takes each band's raw ends from them.
 */
#include "assign/Assign.h"

#include <algorithm>
#include <cstdint>

namespace velmora {

int assignedMark(const SchemeLevel& level, LevelRange range, Tenths raw) {
    const std::int64_t span = range.high - range.low;
    if (span <= 0) return level.high;
    // Example: band 86 to 100, range 820 to 950, raw 845. Then span is 130, y is 25 and the
    // numerator 86 * 130 + 14 * 25 = 11530; (23060 + 130) / 260 gives 89.
    const std::int64_t y = std::clamp(raw, range.low, range.high) - range.low;
    // (T1 * span + (T2 - T1) * y) / span, rounded half up: floor((2n + d) / 2d).
    const std::int64_t numerator = std::int64_t(level.low) * span + std::int64_t(level.high - level.low) * y;
    return int((2 * numerator + span) / (2 * span));
}

std::vector<AssignedMark> assignMarks(const std::vector<Tenths>& marks, const Scheme& scheme, const CutLines* cutLines) {
    const int levels = int(scheme.levels.size());
    std::vector<AssignedMark> out(marks.size());
    if (marks.empty() || levels == 0) return out;
    if (cutLines && !cutLines->isEmpty()) {
        for (size_t i = 0; i < marks.size(); ++i) {
            int level = -1;
            for (int l = 0; l < levels; ++l) {
                auto it = cutLines->constFind(l);
                if (it == cutLines->constEnd()) continue;
                // Levels without a line are skipped. A mark below all the lines keeps the last
                // published level, and assignedMark then lifts it to that level's lower end.
                level = l;
                if (marks[i] >= it->low) break;
            }
            out[i] = {level, assignedMark(scheme.levels[level], cutLines->value(level), marks[i])};
        }
        return out;
    }
    std::vector<std::pair<Tenths, int>> order(marks.size());
    // The index travels with the mark, so results go back to the caller's order after sorting.
    for (size_t i = 0; i < marks.size(); ++i) order[i] = {marks[i], int(i)};
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const std::int64_t n = std::int64_t(order.size());
    std::vector<std::int64_t> cumulative(levels);
    std::int64_t sum = 0;
    for (int l = 0; l < levels; ++l) cumulative[l] = sum += scheme.levels[l].shareBp;
    int level = 0;
    size_t ahead = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // Example: with a first share of 1500 and 20 marks, three strictly ahead give 1500 * 20 =
        // 3 * 10000, and the fourth mark moves on; if it equals the third, ahead stays lower and
        // both share a level. The last level takes whoever remains.
        if (i > 0 && order[i].first != order[i - 1].first) ahead = i;
        // The first level whose cumulative share is above the share strictly ahead.
        while (level + 1 < levels && cumulative[level] * n <= std::int64_t(ahead) * 10000) ++level;
        out[order[i].second].level = level;
    }
    const std::vector<std::optional<LevelRange>> ranges = levelRanges(marks, out, levels);
    for (size_t i = 0; i < marks.size(); ++i)
        out[i].mark = assignedMark(scheme.levels[out[i].level], *ranges[out[i].level], marks[i]);
    return out;
}

std::vector<std::optional<LevelRange>> levelRanges(const std::vector<Tenths>& marks,
                                                   const std::vector<AssignedMark>& assigned, int levelCount) {
    std::vector<std::optional<LevelRange>> ranges(levelCount);
    for (size_t i = 0; i < marks.size(); ++i) {
        const int l = assigned[i].level;
        if (l < 0 || l >= levelCount) continue;
        std::optional<LevelRange>& r = ranges[l];
        // Seeded with a real mark, since the default low of 0 would otherwise win the minimum.
        if (!r) r = LevelRange{marks[i], marks[i]};
        r->low = std::min(r->low, marks[i]);
        r->high = std::max(r->high, marks[i]);
    }
    return ranges;
}

}  // namespace velmora
