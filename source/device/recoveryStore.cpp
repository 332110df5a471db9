#include "device/recoveryStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/localFile.h"
#include "base/outputFile.h"

namespace RecoveryStore {

namespace {

// Makes every missing folder of the path with mode 0700.
bool MakeFolders(const std::string& path, std::string* why) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            if (why) *why = part + ": " + std::strerror(errno);
            return false;
        }
    }
    // Ours only, and never a link someone left in its place.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        if (why) *why = path + ": not a folder of this user";
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
        if (why) *why = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

std::string Folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/qel";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "";
    return std::string(home) + "/.local/state/qel";
}

std::string PathFor(int32_t serial) {
    const std::string folder = Folder();
    if (folder.empty()) return "";
    char name[32];
    std::snprintf(name, sizeof name, "/%08X.qelkept", static_cast<uint32_t>(serial));
    return folder + name;
}

bool Write(int32_t serial, std::span<const uint8_t> bytes, std::string* why) {
    const std::string folder = Folder();
    if (folder.empty()) {
        if (why) *why = "no home folder";
        return false;
    }
    if (!MakeFolders(folder, why)) return false;
    const std::string path = PathFor(serial);
    OutputFile out(path, OutputFile::Options{false, true});
    if (!out.open() || !out.write(bytes.data(), bytes.size()) || !out.commit()) {
        if (why) *why = out.error();
        return false;
    }
    // Inside a folder only the user can enter; the file itself is private too.
    if (::chmod(path.c_str(), 0600) != 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    return true;
}

bool Exists(int32_t serial) {
    const std::string path = PathFor(serial);
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

RecoveryProblem Load(int32_t serial, uint32_t fileCapacity, RecoveryCopy& copy, bool& found) {
    found = false;
    const std::string path = PathFor(serial);
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return RecoveryProblem::None;
    found = true;
    if (!S_ISREG(st.st_mode)) return RecoveryProblem::NotACopy;
    const uint64_t largest = LargestRecoveryCopy(fileCapacity);
    if (static_cast<uint64_t>(st.st_size) > largest) return RecoveryProblem::Oversized;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadRegularFile(path, largest, bytes, error)) return RecoveryProblem::Oversized;
    return DecodeRecoveryCopy(bytes, serial, fileCapacity, copy);
}

bool Remove(int32_t serial) {
    const std::string path = PathFor(serial);
    return path.empty() || ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string SetAside(int32_t serial) {
    const std::string path = PathFor(serial);
    if (path.empty()) return "";
    // Never over an earlier one set aside in the same second.
    const std::string base = path + ".unusable-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string aside = base;
    struct stat st {};
    for (int n = 2; ::lstat(aside.c_str(), &st) == 0; ++n) aside = base + "-" + std::to_string(n);
    return ::rename(path.c_str(), aside.c_str()) == 0 ? aside : "";
}

}  // namespace RecoveryStore
