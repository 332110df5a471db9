/*
 * Owns one temporary folder through its path: Create makes it, a move hands it on, and the
 * destructor deletes it. An empty path_ means that nothing is owned.
 */
#include "base/privateFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : prefix_(std::move(other.prefix_)), path_(std::move(other.path_)) {
    // A moved-from string may keep its text, and the old owner would then delete the folder.
    other.path_.clear();
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    if (this != &other) {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
        prefix_ = std::move(other.prefix_);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

const std::string& PrivateFolder::Create() {
    struct stat info;
    // If the folder has been deleted or replaced by a link, a new one is made under a new name.
    if (!path_.empty() && lstat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return path_;
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    // mkdtemp writes the unique name over the six X characters, so the pattern must be a writable
    // string.
    std::string pattern = (base / (prefix_ + "XXXXXX")).string();
    // mkdtemp makes a new directory with mode 0700.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    return path_;
}
