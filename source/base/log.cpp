/*
 * Passes text to whichever logger CurrentLogger points at, drops it while the pointer is null, and
 * renders reports as hex text.
 */
#include "base/log.h"

#include <cstdio>

namespace Log {

DataLogger* CurrentLogger = nullptr;

void LogMessage(const std::string& text) {
    if (CurrentLogger) CurrentLogger->LogMessage(text);
}

void LogHeading(const std::string& text) {
    if (CurrentLogger) CurrentLogger->LogHeading(text);
}

std::string DumpReport(const uint8_t* report) {
    // The scan stops at index 0, so an all-zero report still gives "00 ".
    int last = 63;
    while (last > 0 && report[last] == 0) --last;
    std::string text;
    text.reserve(3 * (last + 1));
    char hex[4];
    for (int i = 0; i <= last; ++i) {
        std::snprintf(hex, sizeof hex, "%02X ", report[i]);
        text += hex;
    }
    return text;
}

}  // namespace Log
