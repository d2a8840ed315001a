#pragma once

#include <QString>

namespace velmora {

struct HeadlessOptions;
struct HeadlessResult;

// Writes what --slips, --chart and --pdf ask for, after the report was made.
// False with a sentence naming the file.
bool writeHeadlessOutputs(const HeadlessOptions& options, const HeadlessResult& result, QString* error);

}  // namespace velmora
