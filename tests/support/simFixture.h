// Test fixtures: a bus of simulated Zolts installed behind the HID seam, and
// a sleeper that records waits instead of spending them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "device/commandChannel.h"
#include "device/log.h"
#include "device/sleep.h"
#include "device/zolt.h"
#include "simulator/simBus.h"

namespace test {

// A simulated Zolt's set-up with this serial number and everything else as by default.
inline sim::SimConfig WithSerial(uint32_t serial) {
    sim::SimConfig c;
    c.serialNumber = serial;
    return c;
}

// Points `zolt` at the device the last discovery found at `index`, with the
// serial number found there, as the window does when that device is chosen.
void Place(Zolt& zolt, int index = 0);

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

// A simulated bus installed for one test; the command channel is closed and
// the logger pointer cleared afterwards.
class SimTest : public ::testing::Test {
protected:
    SimTest();
    ~SimTest() override;

    sim::SimBus bus;
    sim::ScopedBackend installed{bus};
    RecordingSleeper sleeper;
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
