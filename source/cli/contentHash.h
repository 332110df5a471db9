// A file content's fingerprint for listings that compare contents: SHA-256,
// as 64 lower-case hex digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace cli {

std::string Sha256Hex(std::span<const uint8_t> bytes);

}  // namespace cli
