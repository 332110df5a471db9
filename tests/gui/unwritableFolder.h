// A folder nobody may write into, for the save paths' failures: a fresh
// read-only one, or (for a superuser, whom permissions do not stop) /proc.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "audioFiles.h"

namespace test {

struct UnwritableFolder {
    ScratchDirectory dir;
    std::string folder;  // where writing fails

    UnwritableFolder() {
        std::filesystem::permissions(dir.path(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        folder = ::access(dir.path().c_str(), W_OK) == 0 ? "/proc" : dir.path();
    }
    ~UnwritableFolder() {
        std::error_code ignored;
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, ignored);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
};

}  // namespace test
