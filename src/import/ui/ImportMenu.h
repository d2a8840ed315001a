#pragma once

namespace velmora {

class RoomHost;

// 从表格导入 at the end of the 文件 menu.
void addImportCommands(RoomHost& host);

// 从表格导入: exam results from a spreadsheet into the open book (or a new book
// made from it when none is open), after a preview and a summary.
void importSpreadsheet(RoomHost& host);

}  // namespace velmora
