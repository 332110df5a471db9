// libsox, loaded the first time a conversion needs it. The program starts
// without libsox and the codec, OpenMP and file-type libraries it brings
// along; only adding or replacing a sound pays for them. The types and
// constants still come from <sox.h>.
#pragma once

#include <sox.h>

#include <string>

// The libsox functions the conversion calls, with the types <sox.h> gives them.
struct SoxLibrary {
    decltype(&::sox_get_globals) getGlobals;  // what <sox.h>'s sox_globals stands for
    decltype(&::sox_init) init;
    decltype(&::sox_quit) quit;
    decltype(&::sox_open_read) openRead;
    decltype(&::sox_open_write) openWrite;
    decltype(&::sox_close) close;
    decltype(&::sox_find_effect) findEffect;
    decltype(&::sox_create_effect) createEffect;
    decltype(&::sox_effect_options) effectOptions;
    decltype(&::sox_add_effect) addEffect;
    decltype(&::sox_create_effects_chain) createEffectsChain;
    decltype(&::sox_delete_effects_chain) deleteEffectsChain;
    decltype(&::sox_flow_effects) flowEffects;
};

// Loads libsox from `name` (a soname or a path) and fills `functions`.
// False with the loader's reason in `error`; a library that loaded but lacks
// one of the functions is unloaded again.
bool OpenSoxLibrary(const char* name, SoxLibrary& functions, std::string& error);

// The name the program loads libsox by: the soname it was built against.
const char* SoxLibraryName();

// The libsox the program was built for, loaded on the first call; nullptr when
// it cannot be loaded, with the loader's reason in `error`. The answer of the
// first call stands for the life of the process, and a loaded libsox stays
// loaded: the format modules it loads keep referring to it.
const SoxLibrary* LoadSox(std::string& error);
