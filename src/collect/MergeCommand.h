#pragma once

#include <QString>
#include <cstdio>

#include "collect/Merge.h"

namespace velmora::collect {

// Exit status of a merge that wrote what it could and left conflicts undecided.
constexpr int kConflictStatus = 3;

// Merges a returned packet into the book at bookPath, as the command lines do it:
// the report on out, each undecided conflict a line beginning 冲突：, a refusal on
// err. Undecided conflicts are decided by choice (Undecided leaves them, and the
// status is kConflictStatus). With dryRun nothing is written.
int runMerge(const QString& packetPath, const QString& bookPath, Choice choice, bool dryRun, FILE* out, FILE* err);

}  // namespace velmora::collect
