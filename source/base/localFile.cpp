/*
 * Reads local files through checked descriptors and manages large byte buffers. A path is opened
 * without blocking and the open descriptor, not the path, is checked to be a regular file, so
 * check and read concern the same file even if the path is replaced meanwhile. ReadRegularFile
 * takes a whole file at once, while InputFile keeps its descriptor for reads at chosen offsets;
 * both treat fewer bytes than expected as an error. ByteStorage owns either a mapping or a heap
 * array and remembers which.
 */
#include "base/localFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Reads count bytes at offset; how many the file had.
bool readAt(int fd, uint64_t offset, uint8_t* into, size_t count, size_t& filled, std::string& error) {
    filled = 0;
    while (filled < count) {
        // pread may return less than asked, so each round continues at offset + filled; the
        // descriptor's own position stays unchanged.
        const ssize_t n = ::pread(fd, into + filled, count - filled, static_cast<off_t>(offset + filled));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        // End of file is no error here: callers compare filled with the count they wanted.
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    return true;
}

// The file open as fd must be a regular file; its size.
bool checkRegular(int fd, uint64_t& size, std::string& error) {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        return false;
    }
    size = info.st_size < 0 ? 0 : static_cast<uint64_t>(info.st_size);
    return true;
}

int openWithoutBlocking(const std::string& path, std::string& error) {
    // O_NONBLOCK: a FIFO put in the file's place after a check would
    // otherwise block the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) error = std::strerror(errno);
    return fd;
}

}  // namespace

bool ReadRegularFile(int fd, uint64_t maxSize, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    uint64_t size = 0;
    if (!checkRegular(fd, size, error)) return false;
    // Tested before the resize, so an oversized file costs no memory; exactly maxSize bytes still
    // pass.
    if (size > maxSize) {
        error = "it is larger than " + std::to_string(maxSize) + " bytes";
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t filled = 0;
    if (!readAt(fd, 0, bytes.data(), bytes.size(), filled, error)) return false;
    if (filled != bytes.size()) {
        error = "it became shorter while it was read";
        return false;
    }
    return true;
}

bool ReadRegularFile(const std::string& path, uint64_t maxSize, std::vector<uint8_t>& bytes,
                     std::string& error) {
    const int fd = openWithoutBlocking(path, error);
    if (fd < 0) return false;
    const bool read = ReadRegularFile(fd, maxSize, bytes, error);
    ::close(fd);
    return read;
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool InputFile::open(const std::string& path, std::string& error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = openWithoutBlocking(path, error);
    if (fd_ < 0) return false;
    if (!checkRegular(fd_, size_, error)) {
        ::close(fd_);
        // With -1 neither the destructor nor a later open closes this number again, when it might
        // already belong to another file.
        fd_ = -1;
        return false;
    }
    return true;
}

bool InputFile::read(uint64_t offset, std::span<uint8_t> into, std::string& error) const {
    if (fd_ < 0) {
        error = "the file is not open";
        return false;
    }
    size_t filled = 0;
    if (!readAt(fd_, offset, into.data(), into.size(), filled, error)) return false;
    if (filled != into.size()) {
        error = "it became shorter while it was read";
        return false;
    }
    return true;
}

namespace {
// From this size on, storage is mapped rather than taken from the heap.
constexpr size_t MappedStorageFrom = size_t{2} << 20;
}  // namespace

ByteStorage::ByteStorage(size_t size) : size_(size) {
    // The threshold is 2 * 1048576 = 2097152 bytes; smaller sizes, and mappings that fail, use the
    // heap below.
    if (size >= MappedStorageFrom) {
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            ::madvise(mapped, size, MADV_HUGEPAGE);  // advice only: without it, plain pages
            data_ = static_cast<uint8_t*>(mapped);
            mapped_ = size;
            return;
        }
    }
    // Heap bytes start uninitialised, whereas the anonymous mapping starts zeroed.
    data_ = size ? new uint8_t[size] : nullptr;
}

ByteStorage::~ByteStorage() {
    release();
}

// The source is left empty, so its destructor frees nothing.
ByteStorage::ByteStorage(ByteStorage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

ByteStorage& ByteStorage::operator=(ByteStorage&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void ByteStorage::release() {
    // mapped_ is nonzero only for a mapping, and munmap needs that length; empty or moved-from
    // storage reaches delete[] with nullptr, which does nothing.
    if (mapped_)
        ::munmap(data_, mapped_);
    else
        delete[] data_;
    data_ = nullptr;
    size_ = mapped_ = 0;
}
