// What the tests that break a save off check afterwards: the files a
// simulated Zolt holds, whether any of them was left half-written, and whether
// the user's edits survived.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "model/zoltConfig.h"
#include "simulator/simulatedZolt.h"

namespace test {

// File contents by file id.
using Files = std::map<int, std::vector<uint8_t>>;

// Stocks a device like one in use: engine.wav (id 0), notes.txt (id 2) and
// horn.wav (id 5), a special command on row 0 and start-up action 5.
void StockUsedDevice(sim::SimulatedZolt& device);

// The files a simulated Zolt holds, by id.
Files FilesOf(const sim::SimulatedZolt& device);

// The ids of the held files whose bytes are neither what they were before a
// save nor what the save writes: what a broken-off write left half-done.
std::vector<int> HalfWritten(const Files& held, const Files& before, const Files& after);

// How SameEdits treats file contents.
enum class Contents {
    Compared,   // every record's contents count
    LocalOnly,  // only those of records not on the device (fetched ones are no edit)
};

// What the user edited: settings, motors, actions and the file records,
// everything but the bookkeeping of what is on the device.
bool SameEdits(const ZoltConfig& a, const ZoltConfig& b, Contents contents = Contents::Compared);

}  // namespace test
