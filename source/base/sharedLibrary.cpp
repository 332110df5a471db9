/*
 * Wraps the dynamic loader so that a failed load or lookup gives a null pointer and a message in
 * the caller's string.
 */
#include "base/sharedLibrary.h"

#include <dlfcn.h>

namespace SharedLibrary {

void* Open(const char* name, std::string& error) {
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror may return null, and a string cannot be built from that.
        const char* reason = ::dlerror();
        error = reason ? reason : std::string("cannot load ") + name;
    }
    return library;
}

void* Symbol(void* library, const char* name, const char* symbol, std::string& error) {
    void* address = ::dlsym(library, symbol);
    if (!address) error = std::string(name) + " has no " + symbol;
    return address;
}

void Close(void* library) {
    // Null is accepted, so the result of a failed Open can be passed here.
    if (library) ::dlclose(library);
}

}  // namespace SharedLibrary
