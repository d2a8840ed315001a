#pragma once

namespace velmora {

namespace import {
struct Workbook;
struct Plan;
class SheetSource;
}  // namespace import

// A marking platform's export carries, beside each assigned subject's raw mark, the
// assigned mark and the level it gave (化学原始分, 化学赋分, 化学等级). The raw mark is
// what the import takes; the file's assigned marks are compared with what 等级赋分
// gives those raw marks over the file's students by the book's scheme, the summary
// says how many differ, and the import keeps them in the book (velmora_file_assigned)
// so that 等级赋分 can use them when the teacher chooses (a joint exam assigns over
// all its candidates, not over one school). Nothing changes for a file without them.
void keepFileAssigned(const import::Workbook& workbook, import::Plan* plan);
void keepFileAssigned(import::SheetSource& file, import::Plan* plan);

}  // namespace velmora
