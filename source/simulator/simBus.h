// A USB bus of simulated Zolts behind the HID seam.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "device/hid.h"
#include "simulator/simulatedZolt.h"

namespace sim {

class SimBus;

// Keeps a bus's devices between programs (their state file): takes them for
// this program before the first of them is opened, and lets them go once the
// last is closed.
class DeviceKeeper {
  public:
    virtual ~DeviceKeeper() = default;
    virtual DeviceLock::Result take(SimBus& bus) = 0;
    // False with a message for the user when what had to be kept was not.
    virtual bool letGo(SimBus& bus, std::string& error) = 0;
};

class SimBus : public hid::Backend {
public:
    SimBus();
    ~SimBus() override;

    // Adds a device at the end of the enumeration order.
    SimulatedZolt& addDevice(SimConfig config = {});
    SimulatedZolt& device(size_t index) { return *devices_[index]; }
    size_t deviceCount() const { return devices_.size(); }

    // Like the kernel's hidraw, the bus hands each answer to every open handle
    // of the collection it came from, and a handle keeps at most this many
    // unread answers; newer ones are dropped.
    static constexpr size_t QueueLimit = 63;

    // Timing model for benchmarks: every request/answer exchange occupies its
    // collection for this long; collections work in parallel. 0 turns it off.
    std::chrono::microseconds frameTime{0};

    // Without a keeper the devices belong to this program alone.
    DeviceKeeper* keeper = nullptr;
    // True while this program has taken the devices from the keeper.
    bool taken() const;

    int initCalls = 0;
    int exitCalls = 0;
    int openHandles() const { return static_cast<int>(handles_.size()); }

    int init() override;
    int exit() override;
    hid::DeviceList enumerate(uint16_t vendorId, uint16_t productId) override;
    hid::Device* openPath(const std::string& path) override;
    int write(hid::Device* device, const uint8_t* data, size_t length) override;
    int read(hid::Device* device, uint8_t* data, size_t length, int timeoutMs) override;
    void close(hid::Device* device) override;
    hid::OpenError openFailure(const std::string& path) override;
    DeviceLock::Result lock(const std::string& path) override;
    bool unlock(const std::string& name, std::string& error) override;

  private:
    std::vector<std::unique_ptr<SimulatedZolt>> devices_;
    std::vector<hid::Device*> handles_;  // every open handle, in opening order
    int takenCount_ = 0;                 // locks given out on the keeper's behalf
    pid_t takenBy_ = 0;                  // a forked child has not taken them
};

// Installs a backend for the lifetime of the object.
class ScopedBackend {
public:
    explicit ScopedBackend(hid::Backend& backend) : previous_(hid::setBackend(&backend)) {}
    ~ScopedBackend() { hid::setBackend(previous_); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    hid::Backend* previous_;
};

}  // namespace sim
