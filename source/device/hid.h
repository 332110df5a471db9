// The narrow HID interface the device link talks through. Two backends
// implement it: hidapi (real devices) and the simulated Zolt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/deviceLock.h"

namespace hid {

// One HID top-level collection as enumeration reports it.
struct DeviceInfo {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::wstring serialNumber;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    int interfaceNumber = -1;
};

using DeviceList = std::vector<DeviceInfo>;

// Why opening a collection by path failed.
enum class OpenError {
    Other,         // gone, busy, or anything else
    AccessDenied,  // the user may not open the device node
};

// An open collection. Backends derive their own handle type from it.
class Device {
public:
    virtual ~Device() = default;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual int init() = 0;
    virtual int exit() = 0;
    // All collections with this vendor and product id, in the backend's order.
    virtual DeviceList enumerate(uint16_t vendorId, uint16_t productId) = 0;
    virtual Device* openPath(const std::string& path) = 0;
    // Writes one report; data[0] is the report id. Returns bytes written or -1.
    virtual int write(Device* device, const uint8_t* data, size_t length) = 0;
    // Reads one input report. Returns the byte count, 0 when nothing arrived
    // within timeoutMs, or -1 when the device failed. A timeout of 0 does not
    // wait: it returns a report only when one is already queued.
    virtual int read(Device* device, uint8_t* data, size_t length, int timeoutMs) = 0;
    virtual void close(Device* device) = 0;

    // After openPath returned null: why this path could not be opened.
    virtual OpenError openFailure(const std::string& path) {
        (void)path;
        return OpenError::Other;
    }
    // Keeps other programs off the device whose command interface is at
    // path, taken before it is opened and held while it is (DeviceLock).
    // Without a lock of its own a backend's devices belong to this program.
    virtual DeviceLock::Result lock(const std::string& path) {
        (void)path;
        DeviceLock::Result result;
        result.outcome = DeviceLock::Outcome::Acquired;
        return result;
    }
    // Gives back what lock() took. False with a message for the user when
    // what has to happen as the device is let go failed.
    virtual bool unlock(const std::string& name, std::string& error) {
        (void)name;
        error.clear();
        return true;
    }
};

// The active backend. hidapi unless something else was installed.
Backend& backend();
// Installs a backend (not owned) and returns the previous one; nullptr
// restores the hidapi backend.
Backend* setBackend(Backend* replacement);

// Length of a report payload, and of the written report with its id byte.
constexpr size_t ReportSize = 64;
constexpr size_t OutputReportSize = ReportSize + 1;

// A silent device gives up a read after this long. Every transaction retries
// an empty read five times, so a device that never answers is reported after
// about five seconds, while slow device work (erasing the whole flash, checking
// a firmware image) still has that long to produce its answer.
constexpr int ReadTimeoutMs = 1000;

// Discards every input report already queued on an open handle, without
// waiting, so that the next report read answers the next request and not an
// older one (a request given up on, or the copy the kernel hands every open
// handle of a collection). Returns how many were discarded, or -1 when the
// handle failed.
int Drain(Device* device);

}  // namespace hid

// Writes one 64-byte report with report id 0 through the shared report buffer.
int my_hid_write(hid::Device* device, const unsigned char* data, unsigned length);
