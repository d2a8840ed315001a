#pragma once

namespace velmora {

class RoomHost;

// 统计 → 等级赋分…: 新高考 assigned marks and ranks of a year group, at the end of
// the 统计 menu.
void addAssignCommands(RoomHost& host);

}  // namespace velmora
