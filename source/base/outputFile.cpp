/*
 * Writes output to a path after finding out what the path names. An OutputFile goes through open,
 * write and commit in that order: open picks the kind and the descriptor, write sends bytes to it,
 * and commit finishes the output. For a file the bytes go into a temporary file that commit
 * renames over the target. The first failure is kept in error_ and makes later steps refuse.
 * OutputFolder supplies the descriptor for the folder variant, and WriteOutput runs the whole
 * sequence for one buffer.
 */
#include "base/outputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

// What a path that cannot be written names, for the user.
std::string refusedKind(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISBLK(mode)) return "it is a block device";
    if (S_ISLNK(mode)) return "it is a symbolic link";
    if (S_ISFIFO(mode) || S_ISCHR(mode)) return "it is not a regular file";
    return "it is not a file";
}

mode_t newFileMode() {
    // The mask can only be read by setting another, so it is set to 0 and put back at once. A mask
    // of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes every byte to a descriptor, waiting for one that is not ready.
bool writeAll(int fd, const void* data, size_t size, int& error) {
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                // A non-blocking descriptor is full; poll waits without a time limit until it
                // takes bytes again.
                pollfd ready{fd, POLLOUT, 0};
                ::poll(&ready, 1, -1);
                continue;
            }
            error = errno;
            return false;
        }
        // One write may take only part of the bytes, so the loop goes on with the rest.
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// "out.bin" gives ".", "/out.bin" gives "/" and "a/b/out.bin" gives "a/b".
std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

OutputFile::OutputFile(std::string path) : OutputFile(std::move(path), Options{}) {}

OutputFile::OutputFile(std::string path, Options options) : path_(std::move(path)), options_(options) {}

OutputFile::OutputFile(int folder, std::string name) : path_(std::move(name)), folder_(folder) {
    options_.dashIsStandardOutput = false;
    options_.regularFileOnly = true;
}

OutputFile::~OutputFile() {
    discardTemporary();
    if (fd_ >= 0 && kind_ == Kind::Stream) ::close(fd_);
}

// Keeps the first reason and returns false, so callers can return its result directly. failed()
// tests for an empty text, so an empty reason is replaced by a general one.
bool OutputFile::fail(std::string why) {
    if (error_.empty()) error_ = why.empty() ? std::string("the file could not be written") : std::move(why);
    return false;
}

// Does nothing for a stream or standard output, or once a successful commit has reset kind_. It
// can run twice, since the descriptor and the name are cleared the first time.
void OutputFile::discardTemporary() {
    if (kind_ != Kind::File) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlinkat(folder_ >= 0 ? folder_ : AT_FDCWD, temporary_.c_str(), 0);
    temporary_.clear();
}

// Creates the temporary file in the target's own folder, because a rename works only within one
// file system.
bool OutputFile::openTemporary(const std::string& directory, const std::string& base, int mode) {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const int at = folder_ >= 0 ? folder_ : AT_FDCWD;
    const std::string prefix = (directory.empty() ? std::string() : directory + "/") + base + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        // If the system gives no random bytes, rand() fills in; uniqueness still rests on O_EXCL,
        // with up to 100 names tried.
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            for (unsigned char& r : random) r = static_cast<unsigned char>(std::rand());
        }
        std::string name = prefix;
        for (unsigned char r : random) name += Letters[r % (sizeof Letters - 1)];
        // O_EXCL: a name that exists in any form, a link included, is never opened.
        const int fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail("cannot create a file beside it: " + errorText(errno));
        }
        // Recorded before the permissions are set, so that discardTemporary can remove the file if
        // fchmod fails.
        fd_ = fd;
        temporary_ = name;
        kind_ = Kind::File;
        // The file starts as 0600, and fchmod then sets the exact bits, which the umask would
        // reduce if they were passed to openat.
        if (::fchmod(fd, static_cast<mode_t>(mode)) != 0)
            return fail("cannot set its permissions: " + errorText(errno));
        return true;
    }
    return fail("cannot find a free name for a file beside it");
}

bool OutputFile::open() {
    if (kind_ != Kind::None || failed()) return false;
    if (path_.empty()) return fail("no file name was given");

    if (folder_ >= 0) {
        struct stat st {};
        int mode = static_cast<int>(newFileMode());
        // A link is looked at itself and not followed, so it is refused below as not regular.
        if (::fstatat(folder_, path_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(st.st_mode)) return fail(refusedKind(st.st_mode));
            mode = static_cast<int>(st.st_mode & 0777);
        } else if (errno != ENOENT) {
            return fail(errorText(errno));
        }
        target_ = path_;
        return openTemporary("", path_, mode);
    }

    if (options_.dashIsStandardOutput && path_ == "-") {
        if (options_.regularFileOnly) return fail("standard output is not a regular file");
        // Text waiting in stdio's buffer must go out first, since write uses the descriptor
        // directly.
        std::fflush(stdout);
        fd_ = STDOUT_FILENO;
        kind_ = Kind::StandardOutput;
        return true;
    }
    if (path_.back() == '/') return fail("it names a folder");

    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        struct stat out {};
        if (!options_.regularFileOnly && ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev &&
            out.st_ino == st.st_ino) {
            // The path names what standard output already is (/dev/stdout,
            // /proc/self/fd/1, or the file the shell redirected it into).
            std::fflush(stdout);
            fd_ = STDOUT_FILENO;
            kind_ = Kind::StandardOutput;
            return true;
        }
        if (S_ISREG(st.st_mode)) {
            // A link to a file is written through: the file is replaced, the
            // link stays.
            char resolved[PATH_MAX];
            // The temporary file must lie beside the real file, so the link is resolved before the
            // folder is taken from the path.
            if (!::realpath(path_.c_str(), resolved)) return fail(errorText(errno));
            target_ = resolved;
            return openTemporary(parentOf(target_), baseOf(target_), static_cast<int>(st.st_mode & 0777));
        }
        if ((S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) && !options_.regularFileOnly) {
            // A pipe waits for its reader, as a shell's redirection would.
            int fd;
            do {
                fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0) return fail(errorText(errno));
            struct stat opened {};
            // The name may have passed to something else between stat and open, so the opened
            // descriptor is checked too.
            if (::fstat(fd, &opened) != 0 || !(S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))) {
                ::close(fd);
                return fail("it changed while it was opened");
            }
            fd_ = fd;
            kind_ = Kind::Stream;
            return true;
        }
        return fail(refusedKind(st.st_mode));
    }
    if (errno != ENOENT) return fail(errorText(errno));
    // A new file. (A dangling link at the name is replaced, not followed.)
    target_ = path_;
    return openTemporary(parentOf(path_), baseOf(path_), static_cast<int>(newFileMode()));
}

bool OutputFile::write(const void* data, size_t size) {
    if (failed()) return false;
    if (fd_ < 0) return fail("the file is not open");
    int error = 0;
    if (!writeAll(fd_, data, size, error)) return fail(errorText(error));
    return true;
}

bool OutputFile::commit() {
    if (failed()) {
        discardTemporary();
        return false;
    }
    switch (kind_) {
        case Kind::None:
            return fail("the file is not open");
        case Kind::StandardOutput:
            // Closed when the program ends, which checks it.
            kind_ = Kind::None;
            fd_ = -1;
            return true;
        case Kind::Stream: {
            const int fd = fd_;
            // Cleared before close, so the destructor cannot close the same number again, which
            // may by then belong to another file.
            fd_ = -1;
            kind_ = Kind::None;
            // On Linux the descriptor is gone even when close is interrupted, so EINTR is not a
            // failure.
            if (::close(fd) != 0 && errno != EINTR) return fail(errorText(errno));
            return true;
        }
        case Kind::File:
            break;
    }
    // The content must reach the disk before the rename, or a crash could leave the target name on
    // an incomplete file.
    if (::fsync(fd_) != 0) {
        fail(errorText(errno));
        discardTemporary();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail(errorText(errno));
        discardTemporary();
        return false;
    }
    const int at = folder_ >= 0 ? folder_ : AT_FDCWD;
    // The target may have become something else while it was written.
    struct stat now {};
    // In the folder variant a link is refused as such. Elsewhere it is followed, and if it leads
    // nowhere the call fails and the rename replaces the link.
    if (::fstatat(at, target_.c_str(), &now, folder_ >= 0 ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
        !S_ISREG(now.st_mode)) {
        fail(refusedKind(now.st_mode));
        discardTemporary();
        return false;
    }
    // The rename swaps the target in one step, so a reader finds either the old file or the whole
    // new one.
    if (::renameat(at, temporary_.c_str(), at, target_.c_str()) != 0) {
        fail(errorText(errno));
        discardTemporary();
        return false;
    }
    temporary_.clear();
    kind_ = Kind::None;
    return true;
}

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) ::close(fd_);
}

// Walks the path one part at a time, holding only the folder reached so far. O_NOFOLLOW covers
// just the last part of a path, so opening the whole path at once would follow links in the
// middle.
bool OutputFolder::open(const std::string& path, std::string& error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (path.empty()) {
        error = "no folder name was given";
        return false;
    }
    int current = ::open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current < 0) {
        error = "cannot open the folder " + path + ": " + errorText(errno);
        return false;
    }
    size_t at = 0;
    std::string walked = path[0] == '/' ? "/" : "";
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        // "a//./b" opens only a and then b.
        if (part.empty() || part == ".") continue;
        walked += (walked.empty() || walked.back() == '/' ? "" : "/") + part;
        int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            // EEXIST means the name appeared in the meantime, and the next openat decides whether
            // it can be used.
            if (::mkdirat(current, part.c_str(), 0777) != 0 && errno != EEXIST) {
                error = "cannot create the folder " + walked + ": " + errorText(errno);
                ::close(current);
                return false;
            }
            next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            // Saved first, because fstatat may overwrite errno.
            const int why = errno;
            struct stat st {};
            if (::fstatat(current, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                error = "the folder " + walked + " is a symbolic link; files are not written through it";
            else if (why == ENOTDIR)
                error = walked + " is not a folder";
            else
                error = "cannot open the folder " + walked + ": " + errorText(why);
            ::close(current);
            return false;
        }
        ::close(current);
        current = next;
    }
    fd_ = current;
    return true;
}

// An empty span still creates the file, or replaces it with an empty one. After a failure, a
// temporary file that is still there goes with the local object.
OutputStatus WriteOutput(const std::string& path, std::span<const uint8_t> bytes, std::string* why) {
    OutputFile out(path);
    OutputStatus status = OutputStatus::Written;
    if (!out.open())
        status = OutputStatus::CannotCreate;
    else if (!out.write(bytes.data(), bytes.size()) || !out.commit())
        status = OutputStatus::WriteFailed;
    if (why) *why = out.error();
    return status;
}
