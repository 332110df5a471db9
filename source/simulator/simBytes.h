// Big-endian numbers in the simulated Zolt's reports.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "simulator/simulatedZolt.h"

namespace sim {

inline void Put16(Report& r, int at, uint32_t v) {
    r[at] = static_cast<uint8_t>(v >> 8);
    r[at + 1] = static_cast<uint8_t>(v);
}

inline void Put32(Report& r, int at, uint32_t v) {
    Put16(r, at, v >> 16);
    Put16(r, at + 2, v & 0xFFFF);
}

inline uint32_t Get32(const Report& r, int at) {
    return (uint32_t{r[at]} << 24) | (uint32_t{r[at + 1]} << 16) | (uint32_t{r[at + 2]} << 8) | r[at + 3];
}

// True when the request carries the guard value right after its command byte.
template <size_t N>
bool GuardMatches(const Report& request, const std::array<uint8_t, N>& guard) {
    return std::equal(guard.begin(), guard.end(), request.begin() + 1);
}

}  // namespace sim
