#pragma once

#include "exchange/Export.h"

namespace velmora {

// tabwell given the hand-over text as its argument: no screen, the answer on
// standard error and in the exit status.
int runTabwellArguments(int argc, char** argv);

}  // namespace velmora
