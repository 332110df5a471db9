// The Zolt interface (ICD) versions this application knows, and what each
// version changes in the layouts of a Zolt's answers and of configuration files.
#pragma once

#include "base/version.h"

namespace Icd {
constexpr Version Application{3, 0x37};
constexpr Version OldestCompatible{3, 0x20};
constexpr Version NewestCompatible{3, 0x37};
constexpr Version ExtendedSettings{3, 0x26};   // component-wise
constexpr Version ExtendedFileAnswer{3, 0x34};  // component-wise
constexpr Version PostWriteNotice{3, 0x35};     // device strictly above

inline bool IsCompatible(Version v) { return v >= OldestCompatible && v <= NewestCompatible; }
inline bool HasExtendedSettings(Version v) { return v.atLeastEach(ExtendedSettings); }
inline bool HasExtendedFileAnswer(Version v) { return v.atLeastEach(ExtendedFileAnswer); }
inline bool UsesPostWriteNotice(Version v) { return v > PostWriteNotice; }
}  // namespace Icd
