// Big-endian numbers in the simulated Zolt's reports.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/bigEndian.h"
#include "simulator/simulatedZolt.h"

namespace sim {

inline void Put16(Report& r, int at, uint32_t v) {
    BigEndian::Write16(r.data() + at, v);
}

inline void Put32(Report& r, int at, uint32_t v) {
    BigEndian::Write32(r.data() + at, v);
}

inline uint16_t Get16(const Report& r, int at) {
    return BigEndian::Read16(r.data() + at);
}

inline uint32_t Get32(const Report& r, int at) {
    return BigEndian::Read32(r.data() + at);
}

// True when the request carries the guard value right after its command byte.
template <size_t N>
bool GuardMatches(const Report& request, const std::array<uint8_t, N>& guard) {
    return std::equal(guard.begin(), guard.end(), request.begin() + 1);
}

}  // namespace sim
