// A recovery copy as earlier versions of Qel wrote it (format 1): today's
// layout without the product code, capacity and fingerprint.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/bigEndian.h"
#include "base/crc32.h"
#include "model/recoveryCopy.h"

namespace test {

inline std::vector<uint8_t> FirstFormatCopy(const ZoltConfig& config, bool filesChanged, int32_t serial,
                                            int64_t savedAt, int productCode) {
    std::vector<uint8_t> bytes = EncodeRecoveryCopy(config, filesChanged, serial, savedAt, productCode, 0);
    constexpr size_t VersionAt = 7;
    constexpr size_t ProductAt = VersionAt + 2 + 4 + 8;
    bytes.erase(bytes.begin() + ProductAt, bytes.begin() + ProductAt + 2 + 4 + 4);
    bytes[VersionAt] = 0;
    bytes[VersionAt + 1] = FirstRecoveryFormat;
    const uint32_t crc = Crc32(std::span<const uint8_t>(bytes).first(bytes.size() - 4));
    BigEndian::Write32(bytes.data() + bytes.size() - 4, crc);
    return bytes;
}

}  // namespace test
