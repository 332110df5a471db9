#include "audio/soxSession.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// Format modules this process holds a reference on; see KeepFormatModulesLoaded.
// Never destroyed, like the rest of the state sessions share: a conversion
// left to end on its own may end while the program's statics go.
std::set<std::string>& KeptFormatModules() {
    static auto* modules = new std::set<std::string>;
    return *modules;
}

// Sessions of several threads share one initialisation of libsox: the first
// initialises it, the last one to end quits it.
struct Shared {
    std::mutex mutex;
    int sessions = 0;
    bool ready = false;
    sox_output_message_handler_t previousHandler = nullptr;
};
Shared& Sessions() {
    static auto* shared = new Shared;
    return *shared;
}

int CollectFormatModule(dl_phdr_info* info, size_t, void* names) {
    if (info->dlpi_name && std::strstr(info->dlpi_name, "libsox_fmt_"))
        static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
    return 0;
}

// sox_quit unloads the format modules libsox loaded on demand, but libsox
// keeps their entry points in its format table and calls them after the
// next sox_init, which crashes the second session that reads or writes a
// FLAC, Ogg Vorbis or MP3 file. One reference of our own keeps every loaded
// module mapped, so that table stays valid.
void KeepFormatModulesLoaded() {
    std::vector<std::string> loaded;
    dl_iterate_phdr(CollectFormatModule, &loaded);
    for (const std::string& name : loaded) {
        if (KeptFormatModules().count(name) == 0 && dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD))
            KeptFormatModules().insert(name);
    }
}

void DiscardSoxMessage(unsigned, const char*, const char*, va_list) {}

}  // namespace

SoxSession::SoxSession() {
    sox_ = LoadSox(loadProblem_);
    if (!sox_) return;
    Shared& shared = Sessions();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.sessions++ == 0) {
        sox_globals_t& globals = *sox_->getGlobals();
        shared.previousHandler = globals.output_message_handler;
        globals.output_message_handler = DiscardSoxMessage;
        shared.ready = sox_->init() == SOX_SUCCESS;
    }
    ready_ = shared.ready;
}

SoxSession::~SoxSession() {
    if (!sox_) return;
    Shared& shared = Sessions();
    std::lock_guard<std::mutex> lock(shared.mutex);
    KeepFormatModulesLoaded();
    if (--shared.sessions > 0) return;
    if (shared.ready) sox_->quit();
    shared.ready = false;
    sox_->getGlobals()->output_message_handler = shared.previousHandler;
}
