// Bringing up the simulated devices of a --simulate option: their preloaded
// content, and the state file that keeps what they store between runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "simulator/simBus.h"
#include "simulator/simOptions.h"

namespace sim {

// One device as the state file holds it.
struct SavedDevice {
    uint32_t serial = 0;
    SimSettings settings;
    SimActionMemory actions;
    std::vector<SimFile> files;
    std::vector<uint8_t> bytes;  // its record in the file, as it is there
};

// The state file's content. Empty content holds no device. False with a
// message when it is damaged; nothing is kept then.
bool DecodeState(std::span<const uint8_t> bytes, std::vector<SavedDevice>& devices, std::string& error);

// The content that keeps the given devices: the saved devices in their order,
// each replaced by the given device of the same serial number, then the given
// devices that were not saved yet. The saved devices not replaced keep their
// record byte for byte.
std::vector<uint8_t> EncodeState(const std::vector<SavedDevice>& saved,
                                 const std::vector<const SimulatedZolt*>& devices);
// The content saving the bus's devices over the saved ones writes.
std::vector<uint8_t> EncodeState(const std::vector<SavedDevice>& saved, const SimBus& bus);

// Adds the described devices to the bus. Each device starts from its saved
// state when there is one for its serial number, otherwise from its
// preloaded content.
void StartDevices(const SimulateOptions& options, const std::vector<SavedDevice>& saved, SimBus& bus);

// Reads the state file: only a regular file, opened without blocking and of
// a bounded size. A file that does not exist, or is empty, holds no device.
// False with a message when it cannot be read or is damaged.
bool ReadStateFile(const std::string& path, std::vector<SavedDevice>& devices, std::string& error);

// Adds the described devices to the bus. Each device starts from its saved
// state when the state file holds one for its serial number, otherwise from
// its preloaded content. Returns false with a message when the state file
// exists but cannot be read.
bool StartSimulation(const SimulateOptions& options, SimBus& bus, std::string& error);

// Writes what the devices store into the state file (nothing without one),
// keeping the file's other devices as they are. The file is replaced whole,
// keeping its permissions, so a failed write leaves the previous state.
bool SaveSimulation(const SimulateOptions& options, const SimBus& bus, std::string& error);

// The state file as the lock of its devices between programs: the program
// that has them open holds an exclusive flock on the file. Taking the devices
// reloads them from the file; letting them go writes back those that changed
// meanwhile and keeps everything else the file holds.
class StateKeeper : public DeviceKeeper {
  public:
    explicit StateKeeper(std::string path);
    ~StateKeeper() override;
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;

    DeviceLock::Result take(SimBus& bus) override;
    bool letGo(SimBus& bus, std::string& error) override;

  private:
    std::string path_;
    int fd_ = -1;      // the locked file while the devices are taken
    pid_t owner_ = 0;  // a forked child does not hold it
    std::vector<SavedDevice> saved_;
    std::vector<std::vector<uint8_t>> baselines_;  // each device as it was taken
};

// The sample content of a fresh simulated device.
void PreloadActions(SimulatedZolt& zolt);
void PreloadFiles(SimulatedZolt& zolt);

}  // namespace sim
