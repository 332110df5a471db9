// Libraries opened while the program runs, for the big ones only some work
// needs: they are loaded when that work first starts, not with the program.
#pragma once

#include <string>

namespace SharedLibrary {

// Opens the library (a soname or a path), its symbols bound at once and kept
// to itself; nullptr with the loader's reason in `error`.
void* Open(const char* name, std::string& error);

// The address of `symbol` in the library opened as `name`; nullptr with
// "<name> has no <symbol>" in `error`.
void* Symbol(void* library, const char* name, const char* symbol, std::string& error);

// The symbol as a function of the type of `out`.
template <typename Function>
bool Resolve(void* library, const char* name, const char* symbol, Function& out, std::string& error) {
    void* address = Symbol(library, name, symbol, error);
    if (!address) return false;
    out = reinterpret_cast<Function>(address);
    return true;
}

void Close(void* library);

}  // namespace SharedLibrary
