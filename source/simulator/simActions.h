// Simulated Zolt: the 64 action records.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

using SimActionRecord = std::array<uint8_t, 16>;

// The device's action memory: 14 remote events on each of 4 channels, and 8
// start-up actions addressed as event 0x0F (actions 1 to 4) and 0x10 (5 to 8)
// with channel 0 to 3. Factory state: all records zero (no action).
struct SimActionMemory {
    static constexpr int Slots = 64;
    std::array<SimActionRecord, Slots> records{};

    // Position of the record addressed by (event byte, channel byte), or -1 for
    // an address the device does not use.
    static int slotOf(uint8_t eventByte, uint8_t channelByte);

    // The stored record at an address; nullptr when the address is not used.
    SimActionRecord* find(uint8_t eventByte, uint8_t channelByte);
    const SimActionRecord* find(uint8_t eventByte, uint8_t channelByte) const;
    // The stored record at an address; a zero record for an unused address.
    SimActionRecord record(uint8_t eventByte, uint8_t channelByte) const;

    void restoreDefaults() { records = {}; }
};

}  // namespace sim
