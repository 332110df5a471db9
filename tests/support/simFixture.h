// Test fixtures: a bus of simulated Zolts installed behind the HID seam, with
// a sleeper that records waits instead of spending them (support/recorders.h).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/log.h"
#include "base/sleep.h"
#include "device/commandChannel.h"
#include "device/zolt.h"
#include "simulator/simBus.h"
#include "support/recorders.h"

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

}  // namespace test
