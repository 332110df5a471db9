// A folder of the program's own in the user's temporary directory: created on
// first use with a unique name that only the user can enter, and removed with
// everything in it when the object goes.
#pragma once

#include <string>

class PrivateFolder {
  public:
    explicit PrivateFolder(std::string prefix = "qel-") : prefix_(std::move(prefix)) {}
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    // The folder moves to its new owner, which removes it.
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;

    // The folder, created now if it does not exist yet; "" when it cannot be made.
    const std::string& Create();
    // The folder, or "" before Create.
    const std::string& path() const { return path_; }

  private:
    std::string prefix_;
    std::string path_;
};
