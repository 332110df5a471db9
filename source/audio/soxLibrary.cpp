#include "audio/soxLibrary.h"

#include <mutex>

#include "base/sharedLibrary.h"

namespace {

struct Loaded {
    SoxLibrary functions{};
    bool ok = false;
    std::string error;
};

}  // namespace

bool OpenSoxLibrary(const char* name, SoxLibrary& f, std::string& error) {
    // Local binding is enough: the format modules libsox loads through libltdl
    // name libsox.so.3 among their own dependencies and find its symbols there.
    void* library = SharedLibrary::Open(name, error);
    if (!library) return false;
    if (!SharedLibrary::Resolve(library, name, "sox_get_globals", f.getGlobals, error) ||
        !SharedLibrary::Resolve(library, name, "sox_init", f.init, error) ||
        !SharedLibrary::Resolve(library, name, "sox_quit", f.quit, error) ||
        !SharedLibrary::Resolve(library, name, "sox_open_read", f.openRead, error) ||
        !SharedLibrary::Resolve(library, name, "sox_open_write", f.openWrite, error) ||
        !SharedLibrary::Resolve(library, name, "sox_close", f.close, error) ||
        !SharedLibrary::Resolve(library, name, "sox_find_effect", f.findEffect, error) ||
        !SharedLibrary::Resolve(library, name, "sox_create_effect", f.createEffect, error) ||
        !SharedLibrary::Resolve(library, name, "sox_effect_options", f.effectOptions, error) ||
        !SharedLibrary::Resolve(library, name, "sox_add_effect", f.addEffect, error) ||
        !SharedLibrary::Resolve(library, name, "sox_create_effects_chain", f.createEffectsChain, error) ||
        !SharedLibrary::Resolve(library, name, "sox_delete_effects_chain", f.deleteEffectsChain, error) ||
        !SharedLibrary::Resolve(library, name, "sox_flow_effects", f.flowEffects, error)) {
        SharedLibrary::Close(library);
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
    // Never destroyed: a conversion left to end on its own may still use it
    // while the program's statics go.
    static Loaded& loaded = *new Loaded;
    std::call_once(once,
                   [] { loaded.ok = OpenSoxLibrary(SoxLibraryName(), loaded.functions, loaded.error); });
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.functions;
}
