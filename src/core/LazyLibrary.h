#pragma once

#include <QString>
#include <optional>

namespace velmora {

// A shared library opened by its run-time name when a program first calls it.
// The window links only what it calls at every start; a library that only an
// import, an export or a password needs (and what it brings along: GIO,
// libxml2, zlib's minizip, OpenSSL) is loaded the first time it is used.
//
// An API is a struct of function pointers named as the library's functions,
// listed once in an X-macro: X(name) for each.
class LibrarySymbols {
public:
    explicit LibrarySymbols(void* handle) : handle_(handle) {}
    template <typename Function>
    void operator()(Function& function, const char* name) {
        function = reinterpret_cast<Function>(find(name));
        complete_ = complete_ && function != nullptr;
    }
    bool complete() const { return complete_; }

private:
    void* find(const char* name) const;
    void* handle_;
    bool complete_ = true;
};

void* openLibraryHandle(const char* soname);

// The library's functions bound by bind(api, symbols); nothing when the
// library or one of its functions cannot be found.
template <typename Api, typename Bind>
std::optional<Api> openLibrary(const char* soname, Bind bind) {
    void* handle = openLibraryHandle(soname);
    if (!handle) return std::nullopt;
    Api api{};
    LibrarySymbols symbols(handle);
    bind(api, symbols);
    if (!symbols.complete()) return std::nullopt;
    return api;
}

// The sentence for a library that could not be loaded, naming it.
QString missingLibraryText(const char* soname);

}  // namespace velmora

// Declares a member for each function of an X-macro list, and binds them.
#define VELMORA_LIBRARY_MEMBER(name) decltype(&::name) name;
#define VELMORA_LIBRARY_BIND(name) symbols(api.name, #name);
