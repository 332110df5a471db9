#pragma once

#include "device/hid.h"

namespace hid {

// The production backend on top of hidapi (hidraw on Linux).
class HidapiBackend : public Backend {
public:
    int init() override;
    int exit() override;
    DeviceList enumerate(uint16_t vendorId, uint16_t productId) override;
    Device* openPath(const std::string& path) override;
    int write(Device* device, const uint8_t* data, size_t length) override;
    int read(Device* device, uint8_t* data, size_t length, int timeoutMs) override;
    void close(Device* device) override;
    OpenError openFailure(const std::string& path) override;
    // A flock on the hidraw node itself.
    DeviceLock::Result lock(const std::string& path) override;
    bool unlock(const std::string& name, std::string& error) override;
};

HidapiBackend& hidapiBackend();

}  // namespace hid
