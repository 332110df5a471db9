#include "audio/soxLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace {

struct Loaded {
    SoxLibrary functions{};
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

bool OpenSoxLibrary(const char* name, SoxLibrary& f, std::string& error) {
    // Local binding is enough: the format modules libsox loads through libltdl
    // name libsox.so.3 among their own dependencies and find its symbols there.
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        error = reason ? reason : std::string("cannot load ") + name;
        return false;
    }
    if (!Resolve(library, name, "sox_get_globals", f.getGlobals, error) ||
        !Resolve(library, name, "sox_init", f.init, error) ||
        !Resolve(library, name, "sox_quit", f.quit, error) ||
        !Resolve(library, name, "sox_open_read", f.openRead, error) ||
        !Resolve(library, name, "sox_open_write", f.openWrite, error) ||
        !Resolve(library, name, "sox_close", f.close, error) ||
        !Resolve(library, name, "sox_find_effect", f.findEffect, error) ||
        !Resolve(library, name, "sox_create_effect", f.createEffect, error) ||
        !Resolve(library, name, "sox_effect_options", f.effectOptions, error) ||
        !Resolve(library, name, "sox_add_effect", f.addEffect, error) ||
        !Resolve(library, name, "sox_create_effects_chain", f.createEffectsChain, error) ||
        !Resolve(library, name, "sox_delete_effects_chain", f.deleteEffectsChain, error) ||
        !Resolve(library, name, "sox_flow_effects", f.flowEffects, error)) {
        ::dlclose(library);
        return false;
    }
    // Never closed: the format modules sox_init loads, and those the session
    // keeps mapped after sox_quit, depend on it.
    return true;
}

const char* SoxLibraryName() {
    return QEL_SOX_LIBRARY;
}

const SoxLibrary* LoadSox(std::string& error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once,
                   [] { loaded.ok = OpenSoxLibrary(SoxLibraryName(), loaded.functions, loaded.error); });
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}
