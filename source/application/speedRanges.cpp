/*
 * Clamps both ends to 0..255 and lowers low to high if they cross: a midpoint between 100 and 101
 * gets 100..100.
 */
#include "application/speedRanges.h"

#include <algorithm>

namespace {

SpeedRange Range(int low, int high) {
    low = std::clamp(low, 0, SpeedMax);
    high = std::clamp(high, 0, SpeedMax);
    return {std::min(low, high), high};
}

}  // namespace

SpeedRange MinimumSpeedRange(int mid) {
    return Range(0, mid - 1);
}

SpeedRange MidpointSpeedRange(int min, int max) {
    return Range(min + 1, max - 1);
}

SpeedRange MaximumSpeedRange(int mid) {
    return Range(mid + 1, SpeedMax);
}
