#include "update/curlLibrary.h"

#include <mutex>

#include "base/sharedLibrary.h"

namespace {

struct Loaded {
    CurlLibrary functions{};
    bool ok = false;
    std::string error;
};

}  // namespace

bool OpenCurlLibrary(const char* name, CurlLibrary& f, std::string& error) {
    void* library = SharedLibrary::Open(name, error);
    if (!library) return false;
    CURLcode (*globalInit)(long) = nullptr;
    if (!SharedLibrary::Resolve(library, name, "curl_global_init", globalInit, error) ||
        !SharedLibrary::Resolve(library, name, "curl_easy_init", f.easyInit, error) ||
        !SharedLibrary::Resolve(library, name, "curl_easy_setopt", f.easySetopt, error) ||
        !SharedLibrary::Resolve(library, name, "curl_easy_perform", f.easyPerform, error) ||
        !SharedLibrary::Resolve(library, name, "curl_easy_strerror", f.easyStrerror, error) ||
        !SharedLibrary::Resolve(library, name, "curl_easy_cleanup", f.easyCleanup, error)) {
        SharedLibrary::Close(library);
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
