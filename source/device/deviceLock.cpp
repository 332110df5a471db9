#include "device/deviceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace DeviceLock {
namespace {

struct Entry {
    int fd = -1;
    int count = 0;
    pid_t owner = 0;  // the process that took it; a forked child does not hold it
    std::string path;
};

std::mutex registryMutex;
std::map<std::string, Entry> registry;
std::string programName;

// Closes a descriptor when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

std::string errorText(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

bool validName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Opens a folder without following a symbolic link in its last step and
// checks that it belongs to this user and that no one else may write into it.
int openOwnFolder(const std::string& path, bool makePrivate, std::string& error) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        error = errorText("cannot open the folder " + path, errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = errorText("cannot examine the folder " + path, errno);
        return -1;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        error = "the folder " + path + " belongs to another user";
        return -1;
    }
    if ((st.st_mode & 077) != 0 && makePrivate && ::fchmod(fd.get(), 0700) == 0) st.st_mode &= ~077;
    if ((st.st_mode & 022) != 0) {
        error = "others may write into the folder " + path;
        return -1;
    }
    return fd.release();
}

int openFolder(std::string& path, std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        path = runtime;
        std::string runtimeError;
        int fd = openOwnFolder(path, false, runtimeError);
        if (fd >= 0) return fd;
        // An unusable runtime folder: the private folder below serves instead.
    }
    path = "/tmp/qel-" + std::to_string(::getuid());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errorText("cannot create the folder " + path, errno);
        return -1;
    }
    return openOwnFolder(path, true, error);
}

// Reads the holder a lock file names: "<pid> <program>".
Holder readHolder(int fd) {
    Holder holder;
    char buffer[256] = {};
    ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (got <= 0) return holder;
    std::string text(buffer, static_cast<size_t>(got));
    text = text.substr(0, text.find('\n'));
    char* end = nullptr;
    long pid = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || pid <= 0) return holder;
    holder.pid = pid;
    std::string program(end);
    size_t start = program.find_first_not_of(' ');
    program = start == std::string::npos ? std::string() : program.substr(start);
    // Another program wrote it: keep printable characters only.
    for (char& c : program)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    holder.program = program.substr(0, 64);
    return holder;
}

void writeHolder(int fd) {
    std::string text = std::to_string(::getpid()) + " " + ProgramName() + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0) {
        // The lock holds without the note; others then see an unnamed holder.
    }
}

}  // namespace

void SetProgramName(const std::string& program) {
    std::lock_guard<std::mutex> lock(registryMutex);
    programName = program;
}

const std::string& ProgramName() {
    if (programName.empty()) programName = program_invocation_short_name;
    return programName;
}

std::string Folder(std::string& error) {
    std::string path;
    Fd fd(openFolder(path, error));
    return fd.get() >= 0 ? path : std::string();
}

Result Acquire(const std::string& name) {
    Result result;
    if (!validName(name)) {
        result.error = "the lock name \"" + name + "\" is not allowed";
        return result;
    }
    std::lock_guard<std::mutex> lock(registryMutex);
    auto known = registry.find(name);
    if (known != registry.end()) {
        if (known->second.owner == ::getpid()) {
            ++known->second.count;
            result.outcome = Outcome::Acquired;
            return result;
        }
        // Inherited through fork: the parent holds this one, not us.
        ::close(known->second.fd);
        registry.erase(known);
    }

    std::string folder;
    Fd dir(openFolder(folder, result.error));
    if (dir.get() < 0) return result;
    std::string file = name + ".lock";
    std::string where = folder + "/" + file;
    // A holder removes its file as it lets go; a file locked after that
    // removal is not the lock any more, so the open starts again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Fd fd(::openat(dir.get(), file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            result.error = errorText("cannot open the lock file " + where, errno);
            return result;
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            result.error = "the lock file " + where + " is not a file of this user";
            return result;
        }
        int locked;
        do {
            locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            if (errno == EWOULDBLOCK) {
                result.outcome = Outcome::HeldByOther;
                result.holder = readHolder(fd.get());
            } else {
                result.error = errorText("cannot lock " + where, errno);
            }
            return result;
        }
        struct stat now {};
        if (::fstatat(dir.get(), file.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
            now.st_ino != st.st_ino)
            continue;
        writeHolder(fd.get());
        registry[name] = Entry{fd.release(), 1, ::getpid(), where};
        result.outcome = Outcome::Acquired;
        return result;
    }
    result.error = "the lock file " + where + " keeps changing";
    return result;
}

void Release(const std::string& name) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto known = registry.find(name);
    if (known == registry.end() || known->second.owner != ::getpid()) return;
    if (--known->second.count > 0) return;
    // The file goes while it is still locked: whoever opened it meanwhile
    // sees that it was removed and starts again.
    ::unlink(known->second.path.c_str());
    ::close(known->second.fd);
    registry.erase(known);
}

bool Holds(const std::string& name) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto known = registry.find(name);
    return known != registry.end() && known->second.owner == ::getpid();
}

}  // namespace DeviceLock
