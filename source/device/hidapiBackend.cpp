/*
 * Implements the HID backend interface with hidapi calls. Opened collections are wrapped in a
 * private handle type, which each later read, write or close unwraps again. Locking is passed on
 * to DeviceLock.
 */
#include "device/hidapiBackend.h"

#include <fcntl.h>
#include <hidapi.h>
#include <unistd.h>

#include <cerrno>

namespace hid {
namespace {

class HidapiDevice : public Device {
public:
    explicit HidapiDevice(hid_device* handle) : handle(handle) {}
    hid_device* handle;
};

// Gives null for a null device or one of another backend's type; read and write turn that into -1.
hid_device* rawHandle(Device* device) {
    auto* d = dynamic_cast<HidapiDevice*>(device);
    return d ? d->handle : nullptr;
}

}  // namespace

int HidapiBackend::init() { return hid_init(); }

int HidapiBackend::exit() { return hid_exit(); }

DeviceList HidapiBackend::enumerate(uint16_t vendorId, uint16_t productId) {
    DeviceList list;
    hid_device_info* first = hid_enumerate(vendorId, productId);
    for (hid_device_info* info = first; info; info = info->next) {
        DeviceInfo entry;
        // hidapi may leave these strings null, and building a std::string or std::wstring from
        // null is undefined.
        entry.path = info->path ? info->path : "";
        entry.vendorId = info->vendor_id;
        entry.productId = info->product_id;
        entry.serialNumber = info->serial_number ? info->serial_number : L"";
        entry.usagePage = info->usage_page;
        entry.usage = info->usage;
        entry.interfaceNumber = info->interface_number;
        list.push_back(std::move(entry));
    }
    // Safe to free here, as the entries hold their own copies of the strings.
    hid_free_enumeration(first);
    return list;
}

Device* HidapiBackend::openPath(const std::string& path) {
    hid_device* handle = hid_open_path(path.c_str());
    // The wrapper belongs to the caller until it is given to close, which deletes it.
    return handle ? new HidapiDevice(handle) : nullptr;
}

int HidapiBackend::write(Device* device, const uint8_t* data, size_t length) {
    hid_device* handle = rawHandle(device);
    return handle ? hid_write(handle, data, length) : -1;
}

int HidapiBackend::read(Device* device, uint8_t* data, size_t length, int timeoutMs) {
    hid_device* handle = rawHandle(device);
    return handle ? hid_read_timeout(handle, data, length, timeoutMs) : -1;
}

void HidapiBackend::close(Device* device) {
    // The hidapi handle has to be closed first, since the wrapper has no destructor that would do
    // it.
    if (hid_device* handle = rawHandle(device)) hid_close(handle);
    delete device;
}

OpenError HidapiBackend::openFailure(const std::string& path) {
    // On hidraw the path is the device node; its permissions tell a user
    // without access apart from a device that went away.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM))
        return OpenError::AccessDenied;
    // Reached when the node is accessible after all, or when the check failed for another reason,
    // such as a path that no longer exists.
    return OpenError::Other;
}

DeviceLock::Result HidapiBackend::lock(const std::string& path) {
    return DeviceLock::Acquire(path);
}

bool HidapiBackend::unlock(const std::string& name, std::string& error) {
    // Releasing has no failure to report here, so the message is emptied and the result is always
    // true.
    error.clear();
    DeviceLock::Release(name);
    return true;
}

// Built on first use, so it is ready even when called while other static objects are being
// initialised.
HidapiBackend& hidapiBackend() {
    static HidapiBackend instance;
    return instance;
}

}  // namespace hid
