// The Motor Configuration page's speed fields without their controls: the
// ranges that keep minimum < midpoint < maximum speed.
#pragma once

#include <array>

constexpr int SpeedMax = 255;

struct SpeedRange {
    int low = 0;
    int high = SpeedMax;
    bool operator==(const SpeedRange&) const = default;
};

// Ranges of the minimum, midpoint and maximum fields for the values they show,
// in the order the fields take them: minimum 0 to (midpoint - 1), midpoint
// (minimum + 1) to (maximum - 1), maximum (midpoint + 1) to 255. Values that
// already break the order (from a device, or a curve squeezed to its bottom)
// would give an empty range or one beyond 0..255; such a range shrinks to the
// nearest value that still fits a byte.
SpeedRange MinimumSpeedRange(int mid);
SpeedRange MidpointSpeedRange(int min, int max);
SpeedRange MaximumSpeedRange(int mid);
