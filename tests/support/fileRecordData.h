// File contents for the tests: bytes that depend on their position, mono PCM
// WAV files, and file records holding them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/fileRecord.h"

namespace test {

// Bytes whose value depends on their position and the seed.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 1) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// A mono PCM WAV file with the given rate and sample width.
inline std::vector<uint8_t> Wav(uint32_t rate, uint16_t bits, uint32_t frames, uint32_t seed = 7) {
    uint32_t dataLength = frames * (bits / 8);
    std::vector<uint8_t> w;
    w.reserve(44 + dataLength);
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    put(36 + dataLength, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * (bits / 8), 4);
    put(bits / 8, 2);
    put(bits, 2);
    tag("data");
    put(dataLength, 4);
    std::vector<uint8_t> samples = Pattern(dataLength, seed);
    w.insert(w.end(), samples.begin(), samples.end());
    return w;
}

// A record's content as a value, for comparisons; no value when absent.
inline std::optional<std::vector<uint8_t>> Bytes(const FileContent& content) {
    if (!content) return std::nullopt;
    return *content;
}

inline FileRecord MakeRecord(const std::string& name, std::vector<uint8_t> bytes, uint16_t attributes = 0) {
    FileRecord r;
    r.setName(name);
    r.SetFileData(bytes.data(), bytes.size());
    r.attributes = attributes;
    r.sampleRate = (attributes & FileAttr::Rate11025) ? 11025 : 22050;
    r.bits = (attributes & FileAttr::Bits8) ? 8 : 16;
    return r;
}

}  // namespace test
