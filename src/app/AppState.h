#pragma once

// Moved below the program's windows, where the reports and analyses may use it;
// the name it had before still works for code that includes it by that name.
#include "shell/AppState.h"
