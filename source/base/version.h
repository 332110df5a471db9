// A two-part version number (major, minor), as interface and firmware
// versions are given.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

// An interface (ICD) or firmware version.
struct Version {
    uint8_t major = 0;
    uint8_t minor = 0;
    friend auto operator<=>(const Version&, const Version&) = default;
    // Component-wise "at least": major >= other.major and minor >= other.minor.
    bool atLeastEach(Version other) const { return major >= other.major && minor >= other.minor; }
};

// "v.%X.%02X"
std::wstring FormatVersion(Version v);
