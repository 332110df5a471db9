// Bringing up the simulated devices of a --simulate option: their preloaded
// content, and the state file that keeps what they store between runs.
#pragma once

#include <sys/types.h>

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
