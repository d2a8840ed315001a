/*
 * Tries execv on two paths built from this executable's own location, so control comes back only
 * when both attempts fail, with the last errno as result.
 */
#include "core/Companion.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace velmora {

int execCompanion(const char* name, char** argv) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    int lastErrno = ENOENT;
    for (const fs::path& candidate : {here / name, here.parent_path() / "libexec" / "velmora" / name}) {
        execv(candidate.c_str(), argv);
        lastErrno = errno;
    }
    return lastErrno;
}

}  // namespace velmora
