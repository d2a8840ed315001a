#pragma once

namespace velmora {

// Replaces this process with another program of the suite, given the same
// arguments: the one of that name beside this program (a build), or in
// ../libexec/velmora (an installation). Returns only when neither could be
// started, with the errno of the last attempt.
int execCompanion(const char* name, char** argv);

}  // namespace velmora
