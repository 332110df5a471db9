// Reading a local file the user named, so that only a regular file is ever
// read: a pipe or a device is refused without blocking, never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The whole content of a regular file of at most maxSize bytes, opened
// without blocking (a pipe or a device is refused, never read). False with a
// message for the user ("it is a folder", "it is larger than ... bytes").
bool ReadRegularFile(const std::string& path, uint64_t maxSize, std::vector<uint8_t>& bytes,
                     std::string& error);
// The same for a file already open; read from its start.
bool ReadRegularFile(int fd, uint64_t maxSize, std::vector<uint8_t>& bytes, std::string& error);

// Storage for bytes about to be read: allocated once at its size and not
// filled beforehand, since the read fills it. Large storage is mapped in
// huge pages where the system offers them: filling fresh memory costs a page
// fault per page, and a configuration file's megabytes are thousands of them.
class ByteStorage {
  public:
    ByteStorage() = default;
    explicit ByteStorage(size_t size);
    ~ByteStorage();
    ByteStorage(ByteStorage&& other) noexcept;
    ByteStorage& operator=(ByteStorage&& other) noexcept;
    ByteStorage(const ByteStorage&) = delete;
    ByteStorage& operator=(const ByteStorage&) = delete;

    uint8_t* data() { return data_; }
    size_t size() const { return size_; }
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

  private:
    void release();

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;  // bytes mapped for it; 0: allocated with new
};

// A regular file open for reading, opened without blocking: a pipe or a
// device is refused, never read.
class InputFile {
  public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False with a message for the user ("it is a folder", "No such file or
    // directory").
    bool open(const std::string& path, std::string& error);
    // The size the file had when it was opened.
    uint64_t size() const { return size_; }
    // Fills `into` with the bytes from `offset` on. False with a message when
    // the file ends before or a read fails.
    bool read(uint64_t offset, std::span<uint8_t> into, std::string& error) const;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};
