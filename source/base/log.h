// Recording of device traffic. The command log window implements DataLogger;
// while no window is attached the pointer is null and nothing is logged.
#pragma once

#include <cstdint>
#include <string>

namespace Log {

class DataLogger {
public:
    virtual ~DataLogger() = default;
    // One command transaction: 64-byte request and response, and its result.
    virtual void LogCommand(const uint8_t* request, const uint8_t* response, int result) {
        (void)request, (void)response, (void)result;
    }
    // A heading naming a multi-command operation (UTF-8).
    virtual void LogHeading(std::string text) { (void)text; }
    // One line of text (UTF-8).
    virtual void LogMessage(std::string text) { (void)text; }
};

// The current logger, or null.
extern DataLogger* CurrentLogger;

// Forwards to the current logger's LogMessage, if there is one.
void LogMessage(const std::string& text);

// Sends a heading to the current logger, if there is one.
void LogHeading(const std::string& text);

// A 64-byte report as "%02X " per byte, from byte 0 to the last non-zero one.
std::string DumpReport(const uint8_t* report);

}  // namespace Log
