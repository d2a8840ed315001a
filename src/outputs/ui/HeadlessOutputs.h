#pragma once

#include <QString>

namespace velmora {

struct HeadlessOptions;
struct HeadlessResult;

// Whether a velmora-report command line asks for slips, charts or a PDF: those
// need a (screenless) QApplication, the plain text reports do not.
bool wantsDrawnOutputs(int argc, char** argv);

// Writes what --slips, --chart and --pdf ask for, after the report was made.
// False with a sentence naming the file.
bool writeHeadlessOutputs(const HeadlessOptions& options, const HeadlessResult& result, QString* error);

}  // namespace velmora
