// Buffered binary file I/O for configuration files. Numbers are big-endian.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/version.h"

class OutputFile;

// The fixed start of a configuration file: magic "QEL" plus four digits, the
// interface version of the writer, the product code and the files' memory use.
constexpr int ConfigMagicLength = 7;
constexpr int CurrentConfigFormat = 2;

struct ConfigFileHeader {
    int formatNumber = 0;
    Version version;
    int productCode = 0;
    uint32_t memoryUsed = 0;
};

// The format number of a magic: its characters 3 to 6 read as a decimal
// number. Leading blanks and a sign are allowed; reading stops at the first
// character that is not a digit; characters that do not begin a number give 0.
int formatNumber(const uint8_t* magic);

// Writes through OutputFile: a regular file is written into a temporary file
// beside it and replaced only when every write succeeded, so a failed export
// never replaces a file the user already had; a stream is written in place,
// "-" is standard output, and a folder or a socket is refused.
class ConfigFileWriter {
  public:
    explicit ConfigFileWriter(std::string path);
    ~ConfigFileWriter();
    ConfigFileWriter(const ConfigFileWriter&) = delete;
    ConfigFileWriter& operator=(const ConfigFileWriter&) = delete;

    // Opens the output and writes the 7-byte magic. False if the file cannot
    // be created.
    bool create(const char* magic = "QEL0002");

    void writeByte(uint8_t value);
    void writeNumber(uint32_t value, int bytes);
    void writeBytes(const void* data, size_t count);

    // Flushes, closes and moves the file into place. False if any write
    // failed; the target is then untouched and the temporary file removed.
    bool commit();
    bool failed() const { return failed_; }
    // Why creating or writing failed, for the user; empty otherwise.
    std::string error() const;

  private:
    void flushBuffer();

    std::string path_;
    std::unique_ptr<OutputFile> out_;
    std::vector<uint8_t> buffer_;
    bool failed_ = false;
};

class ConfigFileReader {
  public:
    explicit ConfigFileReader(std::string path);
    ~ConfigFileReader();
    ConfigFileReader(const ConfigFileReader&) = delete;
    ConfigFileReader& operator=(const ConfigFileReader&) = delete;

    bool open();
    // Opens the file and reads the header. Result 1 if the file cannot be
    // opened, 8 if it is not a configuration file (wrong tag, or shorter than
    // the header), 9 if its format is newer than this reader knows.
    ResultCode readHeader(ConfigFileHeader& header);
    // Bytes left between the read position and the end of the file.
    uint64_t remaining() const { return size_ - position_; }

    uint8_t readByte();
    uint32_t readNumber(int bytes);
    // Reads up to count bytes; returns how many were read (short at the end).
    size_t readBytes(void* data, size_t count);
    // Appends up to count bytes to out, which grows without being filled
    // first; returns how many were appended (short at the end).
    size_t appendBytes(std::vector<uint8_t>& out, size_t count);
    // Some read came back short: the file ended before the data it announced.
    bool truncated() const { return truncated_; }

  private:
    bool fill();

    std::string path_;
    FILE* file_ = nullptr;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    std::vector<uint8_t> buffer_;
    size_t bufferPos_ = 0;
    size_t bufferEnd_ = 0;
    bool truncated_ = false;
};
