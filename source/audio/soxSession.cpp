#include "audio/soxSession.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdarg>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Format modules this process holds a reference on; see KeepFormatModulesLoaded.
std::set<std::string> KeptFormatModules;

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
        if (KeptFormatModules.count(name) == 0 && dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD))
            KeptFormatModules.insert(name);
    }
}

void DiscardSoxMessage(unsigned, const char*, const char*, va_list) {}

}  // namespace

SoxSession::SoxSession() {
    sox_ = LoadSox(loadProblem_);
    if (!sox_) return;
    sox_globals_t& globals = *sox_->getGlobals();
    previousHandler_ = globals.output_message_handler;
    globals.output_message_handler = DiscardSoxMessage;
    ready_ = sox_->init() == SOX_SUCCESS;
}

SoxSession::~SoxSession() {
    if (!sox_) return;
    KeepFormatModulesLoaded();
    sox_->quit();
    sox_->getGlobals()->output_message_handler = previousHandler_;
}
