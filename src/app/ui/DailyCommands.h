#pragma once

namespace velmora {

class MainWindow;

// Ways of working added beside the described menus; each puts its items into
// the main window's menus and keeps its own state.

// 编辑 → 查找… (the find box at the foot of the window) and 统计 → 按姓名拼音排序.
void installFindCommands(MainWindow& window);
// 文件 → 最近打开的成绩册, and opening a book dropped on the window.
void installRecentBooks(MainWindow& window);
// 编辑 → 添加学生…: the roster wizard's ways, appending to a book with students.
void installAddStudents(MainWindow& window);
// 设置 → 快捷键: the described shortcuts or a common scheme, remembered.
void installShortcutSchemes(MainWindow& window);
// 设置 → 加密成绩册… and the password asked when an encrypted book opens (EncryptCommands.h).
void installEncryptCommands(MainWindow& window);

}  // namespace velmora
