// Recording stand-ins for the interfaces the lower layers call upward
// through: a sleeper that records waits instead of spending them, and a
// command logger that keeps what it is given.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/log.h"

namespace test {

// Records every wait made through the sleep seam.
class RecordingSleeper {
public:
    RecordingSleeper();
    ~RecordingSleeper();
    std::vector<unsigned> waits;
    unsigned total() const;

private:
    std::function<void(unsigned)> previous_;
};

// A logger that keeps what it is given.
class RecordingLogger : public Log::DataLogger {
public:
    struct Command {
        std::array<uint8_t, 64> request;
        std::array<uint8_t, 64> response;
        int result;
    };
    std::vector<Command> commands;
    std::vector<std::string> headings;
    std::vector<std::string> messages;

    void LogCommand(const uint8_t* request, const uint8_t* response, int result) override;
    void LogHeading(std::string text) override { headings.push_back(std::move(text)); }
    void LogMessage(std::string text) override { messages.push_back(std::move(text)); }
};

}  // namespace test
