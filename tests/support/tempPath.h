// Scratch file names for tests.
#pragma once

#include <string>

#include "support/scratchDirectory.h"

namespace test {

// A path in a folder made for this test process alone (mkdtemp under TMPDIR)
// and removed when it ends: ctest runs the cases of one fixture side by side,
// each in a process of its own, and two runs may share a machine.
inline std::string TempPath(const std::string& name) {
    static const ScratchDirectory processFolder;
    return processFolder.file(name);
}

}  // namespace test
