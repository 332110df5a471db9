/*
 * Keeps private copies of configurations as files in one per-user folder, and guards each copy
 * with a lock file beside it. A key is a plain file name made from a serial or a product code, and
 * the functions taking a serial only turn it into a key and pass it on. Writing and locking create
 * the folder when needed; loading, removing and setting aside work with what is there. Files that
 * cannot be used are renamed instead of deleted, under names that carry the time. Taking the lock
 * is left to the caller: reading and writing do not check it.
 */
#include "device/recoveryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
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

// Closes a descriptor when the scope ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string SystemError(int error) {
    return std::strerror(error);
}

// Makes every missing folder of the path with mode 0700 and opens the last
// one without following a link there. The folders above it are the user's
// own business (a linked ~/.local is fine); the last one is Qel's.
int OpenFolder(const std::string& path, std::string* why) {
    // Each prefix that ends before a slash is made in turn, then the whole path: "/a/b" gives "/a"
    // and "/a/b". Starting at 1 skips the empty part before the leading slash.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        // A part that exists already is fine here, even when it is not a folder; the next mkdir or
        // the open below then fails on it.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            if (why) *why = part + ": " + SystemError(errno);
            return -1;
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // The error is saved first, because building the message may change errno.
        const int error = errno;
        if (why) *why = path + ": " + (error == ELOOP || error == ENOTDIR ? "not a folder" : SystemError(error));
        return -1;
    }
    // Ours only; its mode is changed through the descriptor, so never a
    // link's target.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        if (why) *why = path + ": not a folder of this user";
        return -1;
    }
    // A folder made earlier with wider permissions is narrowed to its owner before anything is put
    // in it.
    if ((st.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0) {
        const int error = errno;
        ::close(fd);
        if (why) *why = path + ": " + SystemError(error);
        return -1;
    }
    return fd;
}

std::string AsideName(int folder, const std::string& key, const char* why = ".unusable-") {
    // Never over an earlier one set aside in the same second.
    const std::string base = key + why + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string aside = base;
    struct stat st {};
    // fstatat succeeds while the name is taken, links included, so the loop ends at the first name
    // it cannot find. With base "k.unusable-500" taken, the next tries are "k.unusable-500-2" and
    // "k.unusable-500-3".
    for (int n = 2; ::fstatat(folder, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0; ++n)
        aside = base + "-" + std::to_string(n);
    return aside;
}

}  // namespace

std::string Folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative or empty value is passed over in favour of HOME, so the folder never depends on
    // the current directory. With neither usable the result is empty, which callers take as having
    // no folder.
    if (state && state[0] == '/') return std::string(state) + "/qel";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "";
    return std::string(home) + "/.local/state/qel";
}

std::string KeyFor(int32_t serial) {
    char name[32];
    // The cast gives a negative serial eight digits as well: -1 becomes "FFFFFFFF.qelkept".
    std::snprintf(name, sizeof name, "%08X.qelkept", static_cast<uint32_t>(serial));
    return name;
}

std::string OfflineKey(int productCode) {
    char name[32];
    // The mask keeps the code to four digits, so 0x12345 and 0x2345 share one key.
    std::snprintf(name, sizeof name, "offline-%04X.qelkept", static_cast<unsigned>(productCode) & 0xFFFFu);
    return name;
}

std::string PathOf(const std::string& key) {
    const std::string folder = Folder();
    return folder.empty() ? "" : folder + "/" + key;
}

std::string PathFor(int32_t serial) {
    return PathOf(KeyFor(serial));
}

bool Write(const std::string& key, std::span<const uint8_t> bytes, std::string* why) {
    const std::string folder = Folder();
    if (folder.empty()) {
        if (why) *why = "there is no home folder to keep them in";
        return false;
    }
    // From here on the work goes through this descriptor, so the checked folder stays the one
    // written to even if its path is renamed meanwhile.
    Descriptor dir{OpenFolder(folder, why)};
    if (dir.fd < 0) return false;
    // Whatever else stands where the copy goes (a link, a folder) is set
    // aside, as at start-up, and the copy takes its place.
    struct stat st {};
    if (::fstatat(dir.fd, key.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        const std::string aside = AsideName(dir.fd, key);
        if (::renameat(dir.fd, key.c_str(), dir.fd, aside.c_str()) != 0) {
            if (why) *why = PathOf(key) + ": " + SystemError(errno);
            return false;
        }
    }
    // The new content takes the key's place only through commit; a failed open, write or commit
    // ends here with the reason from OutputFile.
    OutputFile out(dir.fd, key);
    if (!out.open() || !out.write(bytes.data(), bytes.size()) || !out.commit()) {
        if (why) *why = PathOf(key) + ": " + out.error();
        return false;
    }
    // The copy is private too; its mode is set through a descriptor of the
    // file itself.
    Descriptor file{::openat(dir.fd, key.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0 || ::fchmod(file.fd, 0600) != 0) {
        if (why) *why = PathOf(key) + ": " + SystemError(errno);
        return false;
    }
    return true;
}

bool Write(int32_t serial, std::span<const uint8_t> bytes, std::string* why) {
    return Write(KeyFor(serial), bytes, why);
}

bool Exists(const std::string& key) {
    const std::string path = PathOf(key);
    struct stat st {};
    // lstat looks at the name itself, so a dangling link or a folder counts as existing too.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool Exists(int32_t serial) {
    return Exists(KeyFor(serial));
}

RecoveryProblem Load(const std::string& key, int32_t serial, int productCode, uint32_t fileCapacity,
                     RecoveryCopy& copy, bool& found, std::string* why) {
    // `found` tells an absent copy from a bad one: None with `found` false means there was nothing
    // to load, while each problem is returned with `found` true.
    found = false;
    const std::string path = PathOf(key);
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return RecoveryProblem::None;
    found = true;
    if (!S_ISREG(st.st_mode)) return RecoveryProblem::NotACopy;
    const uint64_t largest = LargestRecoveryCopy(fileCapacity);
    // The limit follows the device's file capacity and is checked before reading, so an oversized
    // file never gets into memory.
    if (static_cast<uint64_t>(st.st_size) > largest) return RecoveryProblem::Oversized;
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        if (why) *why = SystemError(errno);
        return RecoveryProblem::Unreadable;
    }
    // The name may lead to another file by the time it is opened, so type and size are checked
    // again on the descriptor that is read.
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return RecoveryProblem::NotACopy;
    if (static_cast<uint64_t>(opened.st_size) > largest) return RecoveryProblem::Oversized;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadRegularFile(file.fd, largest, bytes, error)) {
        if (why) *why = error;
        return RecoveryProblem::Unreadable;
    }
    return DecodeRecoveryCopy(bytes, serial, productCode, fileCapacity, copy);
}

bool Remove(const std::string& key) {
    const std::string path = PathOf(key);
    // A copy that is already gone counts as removed, and so does having no folder at all.
    return path.empty() || ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool Remove(int32_t serial) {
    return Remove(KeyFor(serial));
}

namespace {

// Renames the file within its folder and returns its new full path, or an empty string on failure.
// The folder is opened but not created: without it there is nothing to move. A key with no file
// fails in the rename.
std::string MoveAside(const std::string& key, const char* kind, std::string* why = nullptr) {
    const std::string folder = Folder();
    if (folder.empty()) {
        if (why) *why = "there is no home folder";
        return "";
    }
    Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0) {
        if (why) *why = SystemError(errno);
        return "";
    }
    const std::string aside = AsideName(dir.fd, key, kind);
    if (::renameat(dir.fd, key.c_str(), dir.fd, aside.c_str()) != 0) {
        if (why) *why = SystemError(errno);
        return "";
    }
    return folder + "/" + aside;
}

}  // namespace

std::string SetAside(const std::string& key) {
    return MoveAside(key, ".unusable-");
}

std::string SetAsideEarlier(const std::string& key, std::string* why) {
    return MoveAside(key, ".earlier-", why);
}

std::vector<std::string> EarlierKeys(const std::string& key) {
    // "<key>.earlier-<time>" or "<key>.earlier-<time>-<n>", as AsideName
    // makes them; their locks and whatever was set aside from them are not.
    struct Earlier {
        std::string name;
        unsigned long long time = 0;
        // A name without a counter is the first of its second. AsideName counts on from 2, so 1
        // sorts it below the others.
        unsigned long long n = 1;
    };
    std::vector<Earlier> found;
    const std::string folder = Folder();
    if (folder.empty()) return {};
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    // On success the stream owns the descriptor and closedir closes it; only a failed fdopendir
    // leaves it to be closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return {};
    }
    const std::string prefix = key + ".earlier-";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        // "500-2" splits into time 500 and n 2, and "500" into time 500 and n 1. "500.lock" has no
        // dash, so the whole of it is taken as the time and fails the digit test.
        const size_t dash = rest.find('-');
        const std::string time = rest.substr(0, dash);
        const std::string n = dash == std::string::npos ? "1" : rest.substr(dash + 1);
        const auto digits = [](const std::string& text) {
            // At most 18 digits pass, which always fit an unsigned long long, so stoull below
            // cannot throw.
            return !text.empty() && text.size() < 19 &&
                   std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (!digits(time) || !digits(n)) continue;
        found.push_back({name, std::stoull(time), std::stoull(n)});
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const Earlier& a, const Earlier& b) {
        // Newest first; within one second the higher counter is the later one.
        return a.time != b.time ? a.time > b.time : a.n > b.n;
    });
    std::vector<std::string> keys;
    for (const Earlier& earlier : found) keys.push_back(earlier.name);
    return keys;
}

std::string SetAside(int32_t serial) {
    return SetAside(KeyFor(serial));
}

CopyLock::~CopyLock() {
    Release();
}

CopyLock::CopyLock(CopyLock&& other) noexcept : fd_(other.fd_) {
    // The lock goes with the descriptor, so the source must forget it or its destructor would
    // release the lock.
    other.fd_ = -1;
}

CopyLock& CopyLock::operator=(CopyLock&& other) noexcept {
    if (this != &other) {
        // A lock held so far is given up before the other one is taken over.
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

CopyLock::Outcome CopyLock::Take(const std::string& key, std::string* why, std::string* setAside) {
    // An object holds one lock at a time. While it does, the key is not looked at, so Release has
    // to come before taking another.
    if (fd_ >= 0) return Outcome::Held;
    const std::string folder = Folder();
    if (folder.empty()) {
        if (why) *why = "there is no home folder to keep them in";
        return Outcome::Failed;
    }
    Descriptor dir{OpenFolder(folder, why)};
    if (dir.fd < 0) return Outcome::Failed;
    // The lock file stays: removing it would let two processes lock two
    // different files of the same name.
    const std::string name = key + ".lock";
    const std::string path = folder + "/" + name;
    // At most two rounds: the first may move an obstacle aside, and the second must then succeed
    // or the call fails.
    for (int attempt = 0;; ++attempt) {
        // Something else where the lock goes (a link, a folder, a pipe, a
        // file that cannot be opened) is set aside, never followed nor
        // changed, and a fresh lock file takes its place; no process can
        // hold a lock on it, so none is taken from anyone.
        std::string problem;
        struct stat st {};
        int fd = -1;
        if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
            problem = "not a regular file";
        } else {
            fd = ::openat(dir.fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
            if (fd < 0) {
                const int error = errno;
                // These errors come from what stands under the name, so moving it aside can help.
                // Others, such as a full disk or too many open files, would only repeat, and end
                // the call at once.
                if (error != EACCES && error != EPERM && error != ELOOP && error != EISDIR && error != ENXIO) {
                    if (why) *why = path + ": " + SystemError(error);
                    return Outcome::Failed;
                }
                problem = SystemError(error);
            } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                ::close(fd);
                fd = -1;
                problem = "not a regular file";
            }
        }
        if (fd < 0) {
            if (attempt > 0) {
                if (why) *why = path + ": " + problem;
                return Outcome::Failed;
            }
            const std::string aside = AsideName(dir.fd, name);
            if (::renameat(dir.fd, name.c_str(), dir.fd, aside.c_str()) != 0) {
                if (why) *why = path + ": " + problem + "; it cannot be moved aside: " + SystemError(errno);
                return Outcome::Failed;
            }
            if (setAside) *setAside = folder + "/" + aside;
            continue;
        }
        // flock belongs to this opening of the file, so a second CopyLock for the same key gets
        // Busy even within one process. LOCK_NB returns at once instead of waiting for the holder.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) return Outcome::Busy;
            if (why) *why = path + ": " + SystemError(error);
            return Outcome::Failed;
        }
        fd_ = fd;
        return Outcome::Held;
    }
}

void CopyLock::Release() {
    // Closing the descriptor drops the lock, and so does the end of the process. O_CLOEXEC keeps
    // programs started from here from holding on to it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace RecoveryStore
