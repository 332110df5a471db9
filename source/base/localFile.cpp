#include "base/localFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool ReadRegularFile(int fd, uint64_t maxSize, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        return false;
    }
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maxSize) {
        error = "it is larger than " + std::to_string(maxSize) + " bytes";
        return false;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    if (filled != bytes.size()) {
        error = "it became shorter while it was read";
        return false;
    }
    return true;
}

bool ReadRegularFile(const std::string& path, uint64_t maxSize, std::vector<uint8_t>& bytes,
                     std::string& error) {
    // O_NONBLOCK: a FIFO put in the file's place after a check would
    // otherwise block the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool read = ReadRegularFile(fd, maxSize, bytes, error);
    ::close(fd);
    return read;
}
