/*
 * Moves configuration files to and from disk through a byte buffer of at most 1 MiB. On the
 * writing side create() must come first, the write calls then gather bytes and pass full buffers
 * to OutputFile, and commit() sends the rest; a failed write is only remembered, so callers may
 * write on and check once at the end. On the reading side the buffer is refilled when it runs
 * empty, a short read sets a flag, and position_ counts the bytes handed out.
 */
#include "model/configFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/outputFile.h"

namespace {
constexpr size_t BlockSize = 1 << 20;
// Bytes appended to a caller's vector pass through the buffer in pieces that
// stay in the processor's cache on their way.
constexpr size_t AppendPiece = 256 << 10;
}

ConfigFileWriter::ConfigFileWriter(std::string path) : path_(std::move(path)) {}

// Defined here because the header only declares OutputFile, and unique_ptr needs the whole type to
// delete it. Bytes still in the buffer are dropped unless commit() ran.
ConfigFileWriter::~ConfigFileWriter() = default;

bool ConfigFileWriter::create(const char* magic) {
    out_ = std::make_unique<OutputFile>(path_);
    if (!out_->open()) {
        failed_ = true;
        return false;
    }
    // With the full block reserved, filling the buffer does not reallocate, since both write paths
    // flush before it would pass BlockSize.
    buffer_.reserve(BlockSize);
    writeBytes(magic, std::strlen(magic));
    return true;
}

std::string ConfigFileWriter::error() const {
    return out_ ? out_->error() : std::string();
}

void ConfigFileWriter::flushBuffer() {
    if (!out_ || buffer_.empty()) return;
    if (!out_->write(buffer_.data(), buffer_.size())) failed_ = true;
    buffer_.clear();
}

void ConfigFileWriter::writeByte(uint8_t value) {
    if (buffer_.size() >= BlockSize) flushBuffer();
    buffer_.push_back(value);
}

void ConfigFileWriter::writeNumber(uint32_t value, int bytes) {
    // The highest byte goes first: value 0x0102 with bytes 2 writes 0x01, then 0x02. The count
    // must not exceed 4, the width of the value.
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) writeByte(static_cast<uint8_t>(value >> shift));
}

void ConfigFileWriter::writeBytes(const void* data, size_t count) {
    auto* bytes = static_cast<const uint8_t*>(data);
    if (buffer_.size() + count > BlockSize) {
        // What is buffered must go out before a large block is written directly, or the bytes
        // would change order. A smaller block lands in the emptied buffer.
        flushBuffer();
        if (count >= BlockSize) {
            if (out_ && !out_->write(bytes, count)) failed_ = true;
            return;
        }
    }
    buffer_.insert(buffer_.end(), bytes, bytes + count);
}

bool ConfigFileWriter::commit() {
    if (!out_ || out_->kind() == OutputFile::Kind::None) return false;
    flushBuffer();
    if (!out_->commit()) failed_ = true;
    return !failed_;
}

ConfigFileReader::ConfigFileReader(std::string path) : path_(std::move(path)) {}

ConfigFileReader::~ConfigFileReader() {
    if (file_) std::fclose(file_);
}

bool ConfigFileReader::open() {
    // Opened without blocking, so that a named pipe or a device does not wait
    // for a writer; only regular files are read.
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    // Setting the flags to 0 restores blocking reads. Until fdopen succeeds, this method owns the
    // descriptor and closes it on each failure; afterwards fclose in the destructor releases both.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return false;
    }
    file_ = fdopen(fd, "rb");
    if (!file_) {
        ::close(fd);
        return false;
    }
    size_ = static_cast<uint64_t>(info.st_size);
    // At least one byte, so that reading an empty file still asks for something and sees its end.
    // A 300-byte file gets a 300-byte buffer, a 5 MiB file 1 MiB.
    buffer_.resize(static_cast<size_t>(std::clamp<uint64_t>(size_, 1, BlockSize)));
    return true;
}

bool ConfigFileReader::fill() {
    if (!file_) return false;
    bufferPos_ = 0;
    bufferEnd_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    return bufferEnd_ > 0;
}

uint8_t ConfigFileReader::readByte() {
    // Stays 0 when the file has ended, so a caller tells a real zero from a missing byte by
    // truncated().
    uint8_t value = 0;
    readBytes(&value, 1);
    return value;
}

uint32_t ConfigFileReader::readNumber(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | readByte();
    return value;
}

size_t ConfigFileReader::readBytes(void* data, size_t count) {
    auto* out = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < count) {
        if (bufferPos_ == bufferEnd_) {
            // Large runs (file contents) go straight into the caller's memory.
            if (file_ && count - done >= buffer_.size()) {
                // Asks for everything still missing, so a short result means the end or an error,
                // and the loop stops either way.
                size_t n = std::fread(out + done, 1, count - done, file_);
                done += n;
                break;
            }
            if (!fill()) break;
        }
        size_t n = std::min(count - done, bufferEnd_ - bufferPos_);
        std::memcpy(out + done, buffer_.data() + bufferPos_, n);
        bufferPos_ += n;
        done += n;
    }
    // Counts delivered bytes, not those read ahead into the buffer, so that remaining() is right
    // for the caller.
    position_ += done;
    if (done < count) truncated_ = true;
    return done;
}

size_t ConfigFileReader::appendBytes(std::vector<uint8_t>& out, size_t count) {
    out.reserve(out.size() + count);
    size_t done = 0;
    while (done < count) {
        if (bufferPos_ == bufferEnd_) {
            if (!file_) break;
            bufferPos_ = 0;
            // May fetch more than count; the surplus stays in the buffer for the next read of
            // either kind.
            bufferEnd_ = std::fread(buffer_.data(), 1, std::min(buffer_.size(), AppendPiece), file_);
            if (bufferEnd_ == 0) break;
        }
        const size_t n = std::min(count - done, bufferEnd_ - bufferPos_);
        out.insert(out.end(), buffer_.data() + bufferPos_, buffer_.data() + bufferPos_ + n);
        bufferPos_ += n;
        done += n;
    }
    position_ += done;
    if (done < count) truncated_ = true;
    return done;
}

// Needs 7 readable bytes but no terminator. "QEL0002" gives 2; four characters hold at most 9999,
// so the sum cannot overflow.
int formatNumber(const uint8_t* magic) {
    const uint8_t* p = magic + 3;
    const uint8_t* end = magic + ConfigMagicLength;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

ResultCode ConfigFileReader::readHeader(ConfigFileHeader& header) {
    if (!file_ && !open()) return Result::UnknownError;
    uint8_t magic[ConfigMagicLength] = {};
    if (readBytes(magic, sizeof magic) != sizeof magic || std::memcmp(magic, "QEL", 3) != 0)
        return Result::InvalidConfigFile;
    // Stored before the check below, so a caller told that the format is unsupported can still
    // name it.
    header.formatNumber = formatNumber(magic);
    if (header.formatNumber > CurrentConfigFormat) return Result::UnsupportedConfigFile;
    // The fields below take 1 + 1 + 2 + 4 = 8 bytes.
    if (remaining() < 8) return Result::InvalidConfigFile;
    header.version.major = readByte();
    header.version.minor = readByte();
    header.productCode = static_cast<int>(readNumber(2));
    header.memoryUsed = readNumber(4);
    return Result::Success;
}
