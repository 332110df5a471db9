/*
 * Makes a uniquely named directory under the system's temporary path and removes it on
 * destruction.
 */
#include "support/scratchDirectory.h"

#include <stdlib.h>

#include <filesystem>

namespace test {

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qel-test-XXXXXX").string();
    // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
}

ScratchDirectory::~ScratchDirectory() {
    // Taking the error code keeps remove_all from throwing in a destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace test
