// Simulated Zolt: firmware update.
//
// Image format the simulated device accepts (what a real Zolt does with the
// header words it receives is its own affair; this is the simulator's):
//   H0  image length in bytes, after the 36-byte header
//   H1  CRC-32 (IEEE) of those H0 image bytes
//   H3  hardware revision (recorded, not checked)
//   H5  the image's firmware version: major << 24 | minor << 16 | build
// MakeFirmwareImage builds such a file. The check command (0x32) answers 0
// when every transfer byte arrived and the CRC matches, 1 otherwise.
//
// Reboot and time. After a reboot command with its guard (0x37) the device
// answers, then drops off the bus for rebootDowntimeMs and comes back with
// the version of the last image it accepted. The simulator has no clock of
// its own: time passes only when AdvanceClock is called, which the sleeper
// returned by ClockedSleeper does for every wait made through the sleep seam.
// Tests install it around their recording sleeper, so a restart costs no
// real time; `qel --simulate` installs it around the real sleep. The device
// drops at the first wait after the reboot command and reappears once the
// waits since then add up to rebootDowntimeMs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sim {

class SimBus;
class SimulatedZolt;

struct SimFirmwareVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint16_t build = 0;
};

struct SimFirmware {
    // Behaviour a test can configure.
    uint32_t storageLimit = 0x200000;  // largest image (H0) the device has room for; larger answers 3
    int busyChunk = 0;                 // index of the data chunk that gets busy answers
    int busyAnswers = 0;               // busy answers (7) given to that chunk before it is accepted
    int refuseChunk = -1;              // index of a data chunk answered with failure (1)
    bool rejectImage = false;          // the check answers 1 even for a good image
    unsigned rebootDowntimeMs = 3000;  // time off the bus after a reboot

    // State, observable by tests.
    bool headerReceived = false;
    uint32_t imageLength = 0;       // H0 of the last header
    uint32_t imageChecksum = 0;     // H1
    uint16_t hardwareRevision = 0;  // H3
    uint32_t imageVersion = 0;      // H5
    std::vector<uint8_t> received;  // data bytes stored since the last header
    int chunksAccepted = 0;
    int busyGiven = 0;
    std::optional<SimFirmwareVersion> staged;  // validated image, active after the next reboot
    bool rebootRequested = false;
    bool rebooting = false;  // off the bus
    unsigned downtimeLeftMs = 0;
    int reboots = 0;  // completed restarts

    // Firmware survives a factory reset; an unfinished transfer does not.
    void restoreDefaults();

    // Lets time pass for the device (see above).
    void elapse(SimulatedZolt& zolt, unsigned milliseconds);
};

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
uint32_t FirmwareChecksum(const uint8_t* bytes, size_t count);

// A firmware image file for the simulated device: header and payload.
std::vector<uint8_t> MakeFirmwareImage(SimFirmwareVersion version, const std::vector<uint8_t>& payload);

// Lets time pass for every device on the bus.
void AdvanceClock(SimBus& bus, unsigned milliseconds);

// A sleeper for SetSleeper that advances the bus's clock by every wait and
// then hands the wait on to inner (a real sleep when inner is empty). The bus
// must outlive the sleeper.
std::function<void(unsigned)> ClockedSleeper(SimBus& bus, std::function<void(unsigned)> inner = {});

}  // namespace sim
