#include "core/LazyLibrary.h"

#include <dlfcn.h>

namespace velmora {

void* LibrarySymbols::find(const char* name) const { return dlsym(handle_, name); }

void* openLibraryHandle(const char* soname) {
    // Kept open for the rest of the process: its functions are held by pointer.
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

QString missingLibraryText(const char* soname) {
    return QStringLiteral("无法载入程序库 %1，请重新安装 Velmora").arg(QLatin1String(soname));
}

}  // namespace velmora
