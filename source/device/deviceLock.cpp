#include "device/deviceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace DeviceLock {
namespace {

struct Entry {
    int fd = -1;
    int count = 0;
    pid_t owner = 0;  // the process that took it; a forked child does not hold it
};

std::mutex registryMutex;
std::map<std::string, Entry> registry;  // by the node's identity

std::string errorText(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Names a node by what it is, not by its path: two paths of one node share
// one lock, and a node made anew under an old path is another one.
std::string identityOf(const struct stat& st) {
    char text[64];
    std::snprintf(text, sizeof text, "node-%x:%x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return text;
}

std::string programOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    // Another program's name: printable characters only.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return name.substr(0, 64);
}

}  // namespace

const std::string& ProgramName() {
    static const std::string name = program_invocation_short_name;
    return name;
}

Holder FindHolder(int fd) {
    Holder holder;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return holder;
    // Lines read "1: FLOCK  ADVISORY  WRITE 1234 00:05:567 0 EOF"; a waiter
    // has "->" after the number.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, type, mode, access, id;
        long pid = 0;
        fields >> number >> type;
        if (type != "FLOCK") continue;
        fields >> mode >> access >> pid >> id;
        unsigned devMajor = 0, devMinor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(id.c_str(), "%x:%x:%llu", &devMajor, &devMinor, &inode) != 3) continue;
        if (devMajor != major(st.st_dev) || devMinor != minor(st.st_dev) || inode != st.st_ino) continue;
        if (pid <= 0) continue;
        holder.pid = pid;
        holder.program = programOf(pid);
        break;
    }
    return holder;
}

bool LockFile(int fd, Holder& holder, std::string& error) {
    error.clear();
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) return true;
    if (errno == EWOULDBLOCK) {
        holder = FindHolder(fd);
        return false;
    }
    error = std::strerror(errno);
    return false;
}

Result Acquire(const std::string& nodePath) {
    Result result;
    // Any access to the node is enough for its lock; a user who can open it
    // at all sees it.
    int fd = -1;
    int openError = 0;
    for (int access : {O_RDWR, O_RDONLY, O_WRONLY}) {
        fd = ::open(nodePath.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) break;
        openError = errno;
        if (openError != EACCES && openError != EPERM) break;
    }
    if (fd < 0) {
        result.error = errorText("cannot open " + nodePath, openError);
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.error = errorText("cannot examine " + nodePath, errno);
        ::close(fd);
        return result;
    }
    const std::string name = identityOf(st);

    std::lock_guard<std::mutex> lock(registryMutex);
    auto known = registry.find(name);
    if (known != registry.end()) {
        if (known->second.owner == ::getpid()) {
            ::close(fd);
            ++known->second.count;
            result.outcome = Outcome::Acquired;
            result.name = name;
            return result;
        }
        // Inherited through fork: the parent holds this one, not us. Closing
        // our copy leaves the parent's lock in place.
        ::close(known->second.fd);
        registry.erase(known);
    }
    std::string error;
    if (!LockFile(fd, result.holder, error)) {
        ::close(fd);
        if (error.empty()) {
            result.outcome = Outcome::HeldByOther;
        } else {
            result.error = "cannot lock " + nodePath + ": " + error;
        }
        return result;
    }
    registry[name] = Entry{fd, 1, ::getpid()};
    result.outcome = Outcome::Acquired;
    result.name = name;
    return result;
}

void Release(const std::string& name) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto known = registry.find(name);
    if (known == registry.end() || known->second.owner != ::getpid()) return;
    if (--known->second.count > 0) return;
    ::close(known->second.fd);
    registry.erase(known);
}

bool Holds(const std::string& name) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto known = registry.find(name);
    return known != registry.end() && known->second.owner == ::getpid();
}

}  // namespace DeviceLock
