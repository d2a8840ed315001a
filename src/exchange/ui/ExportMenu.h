#pragma once

namespace velmora {

class RoomHost;

// 导入Excel at the end of the 文件 menu.
void addExportCommands(RoomHost& host);

}  // namespace velmora
