#pragma once

#include <QString>
#include <cstdio>

namespace velmora::items {

struct ItemImportCommand {
    QString file;
    QString book;
    QString subject;
    QString sheet;
    QByteArray encoding;
    bool replaceMarks = false;
    bool dryRun = false;
    bool blueprint = false;  // FILE is the 双向细目表 (题号, 知识点, 能力层次)
};

// velmora-import --items: reads the sheet, prints what it would write, and
// writes it unless only asked to show. The exit status: 0 done, 1 refused.
int runItemImport(const ItemImportCommand& command, FILE* out, FILE* err);

}  // namespace velmora::items
