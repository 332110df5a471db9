#include "update/curlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace {

struct Loaded {
    CurlLibrary functions{};
    bool ok = false;
    std::string error;
};

template <typename Function>
bool Resolve(void* library, const char* libraryName, const char* name, Function& out, std::string& error) {
    void* symbol = ::dlsym(library, name);
    if (!symbol) {
        error = std::string(libraryName) + " has no " + name;
        return false;
    }
    out = reinterpret_cast<Function>(symbol);
    return true;
}

}  // namespace

bool OpenCurlLibrary(const char* name, CurlLibrary& f, std::string& error) {
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        error = reason ? reason : std::string("cannot load ") + name;
        return false;
    }
    CURLcode (*globalInit)(long) = nullptr;
    if (!Resolve(library, name, "curl_global_init", globalInit, error) ||
        !Resolve(library, name, "curl_easy_init", f.easyInit, error) ||
        !Resolve(library, name, "curl_easy_setopt", f.easySetopt, error) ||
        !Resolve(library, name, "curl_easy_perform", f.easyPerform, error) ||
        !Resolve(library, name, "curl_easy_strerror", f.easyStrerror, error) ||
        !Resolve(library, name, "curl_easy_cleanup", f.easyCleanup, error)) {
        ::dlclose(library);
        return false;
    }
    if (const CURLcode code = globalInit(CURL_GLOBAL_ALL); code != CURLE_OK) {
        error = std::string("curl_global_init() failed: ") + f.easyStrerror(code);
        // Left loaded: libcurl may have set up part of its global state.
        return false;
    }
    // Stays loaded until the process ends: libcurl's global state and the
    // TLS library under it are not meant to be torn down and set up again.
    return true;
}

const CurlLibrary* LoadCurl(std::string& error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once,
                   [] { loaded.ok = OpenCurlLibrary(QEL_CURL_LIBRARY, loaded.functions, loaded.error); });
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}
