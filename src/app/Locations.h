#pragma once

#include <QString>

namespace velmora {

// The help page velguide.htm: beside the program (the build tree, or a program
// unpacked into one folder), else in the shared data of an installed program
// (<prefix>/share/velmora beside <prefix>/bin). When neither holds it, the path
// beside the program, so that opening it still names where it was looked for.
QString helpPagePath(const QString& programFolder);

}  // namespace velmora
