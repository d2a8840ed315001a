#pragma once

namespace velmora {

class RoomHost;

// 发出成绩收集表 and 收回成绩收集表 at the end of the 文件 menu.
void addCollectCommands(RoomHost& host);

}  // namespace velmora
