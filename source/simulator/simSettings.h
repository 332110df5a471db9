// Simulated Zolt: the settings record and the device name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

class SimulatedZolt;

// The settings as the device stores them, one byte each. The constructor
// gives the factory state.
struct SimSettings {
    std::array<uint8_t, 10> brightness;
    uint8_t notchCount;
    std::array<uint8_t, 7> speedBoundaries;
    uint8_t irSensorMode, bleRadioMode, bleStopMotors, blePowerConnected, blePowerAdvertising;
    uint8_t bass, treble, flags;
    std::array<uint8_t, 24> motors;  // four 6-byte groups
    uint8_t startupVolume, brightnessAll;
    // The user's name for the device; until one is written, the configured one.
    std::optional<std::array<uint8_t, 24>> name;
    int writes = 0;

    SimSettings();
    // Settings back to the factory state; the name stays.
    void restoreDefaults();
};

// The device's name as it stands (the configured one until renamed).
std::array<uint8_t, 24> DeviceName(const SimulatedZolt& zolt);
std::string DeviceNameText(const SimulatedZolt& zolt);

}  // namespace sim
