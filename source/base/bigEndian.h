// Big-endian numbers, the byte order of the USB wire, firmware images and
// configuration files: reading and writing 16, 24 and 32 bits at a pointer,
// and on top of that a bounds-checked reader of a byte span and a writer that
// appends to a byte vector.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace BigEndian {

inline uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t Read24(const uint8_t* p) {
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}
inline uint32_t Read32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// A number of `bytes` (1 to 4) bytes.
inline uint32_t Read(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

// The low 16, 24 or 32 bits of the value.
inline void Write16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}
inline void Write24(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 16);
    Write16(p + 1, value);
}
inline void Write32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    Write24(p + 1, value);
}
// The low `bytes` (1 to 4) bytes of the value.
inline void Write(uint8_t* p, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) p[i] = static_cast<uint8_t>(value);
}

}  // namespace BigEndian

// Reads a byte span from its start. A read past the end takes what is left,
// reads the missing bytes as zero and marks the reader truncated; it never
// touches memory outside the span.
class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t position() const { return position_; }
    size_t remaining() const { return bytes_.size() - position_; }
    // Some read wanted more bytes than were left.
    bool truncated() const { return truncated_; }

    uint8_t readByte() {
        if (position_ < bytes_.size()) return bytes_[position_++];
        truncated_ = true;
        return 0;
    }
    // A big-endian number of `bytes` (1 to 4) bytes.
    uint32_t readNumber(int bytes) {
        uint8_t field[4] = {};
        readBytes(field, static_cast<size_t>(bytes));
        return BigEndian::Read(field, bytes);
    }
    // Copies count bytes; those past the end are written as zero. Returns how
    // many came from the span.
    size_t readBytes(void* data, size_t count) {
        const std::span<const uint8_t> run = take(count);
        if (!run.empty()) std::memcpy(data, run.data(), run.size());
        if (run.size() < count) std::memset(static_cast<uint8_t*>(data) + run.size(), 0, count - run.size());
        return run.size();
    }
    // The next count bytes as they are in the span, without a copy; shorter
    // at the end.
    std::span<const uint8_t> take(size_t count) {
        const size_t n = std::min(count, remaining());
        if (n < count) truncated_ = true;
        const std::span<const uint8_t> run = bytes_.subspan(position_, n);
        position_ += n;
        return run;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    bool truncated_ = false;
};

// Appends to a byte vector; reserve the vector's size up front where it is
// known, and nothing is moved while writing.
class ByteWriter {
  public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

    void writeByte(uint8_t value) { out_.push_back(value); }
    // The low `bytes` (1 to 4) bytes of the value, big-endian.
    void writeNumber(uint32_t value, int bytes) {
        uint8_t field[4];
        BigEndian::Write(field, value, bytes);
        out_.insert(out_.end(), field, field + bytes);
    }
    void writeBytes(const void* data, size_t count) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), bytes, bytes + count);
    }
    void writeZeros(size_t count) { out_.resize(out_.size() + count); }
    size_t size() const { return out_.size(); }

  private:
    std::vector<uint8_t>& out_;
};
