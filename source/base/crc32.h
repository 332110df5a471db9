// CRC-32 (IEEE 802.3, reflected, as zlib, zip and PNG compute it).
#pragma once

#include <cstdint>
#include <span>

uint32_t Crc32(std::span<const uint8_t> bytes);
