/*
 * Routes HID calls to simulated devices held in this process. A write runs the request on its
 * device at once and queues the answer on each open handle with the same device and usage; a later
 * read takes the oldest queued answer, with the device's fault settings and the frame timing
 * deciding whether it is delivered, held back or turned into an error. Devices are found by path
 * string, so listing, opening and failure lookup all build it through one helper. With a keeper
 * set, locks are counted, and the keeper is called only for the first lock and the last unlock.
 */
#include "simulator/simBus.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <thread>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

struct PendingAnswer {
    // The device's command count before this request ran; read compares it with the fault
    // thresholds.
    int commandIndex;
    Report bytes;
    Clock::time_point readyAt;
};

class SimHandle : public hid::Device {
public:
    SimHandle(SimulatedZolt* zolt, int usage) : zolt(zolt), usage(usage) {}
    SimulatedZolt* zolt;
    int usage;
    std::deque<PendingAnswer> pending;
    // Empty reads already given for the front answer; goes back to 0 when that answer is
    // delivered.
    int emptyReads = 0;
    Clock::time_point busyUntil{};
};

constexpr int MaxUsages = 5;

int usagesOf(const SimulatedZolt& zolt) {
    // The lower bound guarantees that usage 1 exists, the one commandInterfaceOnly leaves open: a
    // configured 0 gives 2, and 9 gives 5.
    return std::clamp(zolt.config.collections, 2, MaxUsages);
}

std::string pathOf(size_t device, int usage) {
    return "sim:" + std::to_string(device) + ":" + std::to_string(usage);
}

}  // namespace

SimBus::SimBus() = default;
SimBus::~SimBus() = default;

bool SimBus::taken() const {
    // A forked child inherits the count but has another process id, so it does not pass for the
    // holder.
    return takenCount_ > 0 && takenBy_ == ::getpid();
}

DeviceLock::Result SimBus::lock(const std::string& path) {
    DeviceLock::Result result;
    result.outcome = DeviceLock::Outcome::Acquired;
    if (!keeper) return result;
    result.name = "simulated";
    if (takenBy_ != ::getpid()) takenCount_ = 0;  // a forked copy starts empty-handed
    if (takenCount_ == 0) {
        result = keeper->take(*this);
        if (result.outcome != DeviceLock::Outcome::Acquired) return result;
        // The keeper's result replaced the whole struct, so the name has to be set again.
        result.name = "simulated";
        takenBy_ = ::getpid();
    }
    (void)path;
    ++takenCount_;
    return result;
}

bool SimBus::unlock(const std::string& name, std::string& error) {
    (void)name;
    error.clear();
    // A child that inherited the count but never locked stops here and leaves its parent's devices
    // alone.
    if (!keeper || !taken()) return true;
    if (--takenCount_ > 0) return true;
    return keeper->letGo(*this, error);
}

SimulatedZolt& SimBus::addDevice(SimConfig config) {
    // Each device has its own allocation, so the returned reference and the pointers in open
    // handles survive growth of the vector.
    devices_.push_back(std::make_unique<SimulatedZolt>(std::move(config)));
    return *devices_.back();
}

int SimBus::init() {
    ++initCalls;
    return 0;
}

int SimBus::exit() {
    ++exitCalls;
    return 0;
}

hid::DeviceList SimBus::enumerate(uint16_t vendorId, uint16_t productId) {
    hid::DeviceList list;
    for (size_t d = 0; d < devices_.size(); ++d) {
        const SimulatedZolt& zolt = *devices_[d];
        // Skipped devices still use up their index, so unplugging one does not change the paths of
        // the others.
        if (!zolt.plugged || zolt.config.usbVendorId != vendorId || zolt.config.usbProductId != productId)
            continue;
        for (int usage = 0; usage < usagesOf(zolt); ++usage) {
            hid::DeviceInfo info;
            info.path = pathOf(d, usage);
            info.vendorId = vendorId;
            info.productId = productId;
            info.serialNumber = zolt.config.serialString();
            info.usagePage = 0xFF00;
            info.usage = static_cast<uint16_t>(usage);
            info.interfaceNumber = usage;
            list.push_back(std::move(info));
        }
    }
    return list;
}

hid::Device* SimBus::openPath(const std::string& path) {
    for (size_t d = 0; d < devices_.size(); ++d) {
        for (int usage = 0; usage < usagesOf(*devices_[d]); ++usage) {
            if (path == pathOf(d, usage)) {
                if (!devices_[d]->plugged || devices_[d]->faults.accessDenied) return nullptr;
                if (devices_[d]->faults.commandInterfaceOnly && usage != 1) return nullptr;
                auto* handle = new SimHandle(devices_[d].get(), usage);
                handles_.push_back(handle);
                return handle;
            }
        }
    }
    return nullptr;
}

int SimBus::write(hid::Device* device, const uint8_t* data, size_t length) {
    auto* handle = dynamic_cast<SimHandle*>(device);
    if (!handle || length < 1) return -1;
    Report request{};
    // data[0] is the report id; the payload follows.
    std::memcpy(request.data(), data + 1, std::min(length - 1, request.size()));
    int index = handle->zolt->commandCount;
    std::optional<Report> answer = handle->zolt->receive(handle->usage, request);
    if (!answer) return -1;
    Clock::time_point readyAt{};
    if (frameTime.count() > 0) {
        // A frame starts when the previous one on this handle ends: with 1000 µs frames, two
        // writes at time 0 are ready at 1000 and 2000.
        readyAt = std::max(Clock::now(), handle->busyUntil) + frameTime;
        handle->busyUntil = readyAt;
    }
    for (hid::Device* open : handles_) {
        auto* other = static_cast<SimHandle*>(open);
        if (other->zolt != handle->zolt || other->usage != handle->usage) continue;
        if (other->pending.size() < QueueLimit) other->pending.push_back({index, *answer, readyAt});
    }
    return static_cast<int>(length);
}

int SimBus::read(hid::Device* device, uint8_t* data, size_t length, int timeoutMs) {
    auto* handle = dynamic_cast<SimHandle*>(device);
    if (!handle) return -1;
    SimulatedZolt& zolt = *handle->zolt;
    if (!zolt.plugged) return -1;
    if (handle->pending.empty()) return 0;

    const PendingAnswer& next = handle->pending.front();
    // A read that may not wait takes only an answer that has already arrived.
    if (timeoutMs == 0 && frameTime.count() > 0 && Clock::now() < next.readyAt) return 0;
    const SimFaults& f = zolt.faults;
    // Both fault checks leave the answer queued, so later reads meet the same result. With a
    // threshold of 3, index 2 passes and index 3 fails; a negative threshold turns the check off.
    if (f.readErrorAfter >= 0 && next.commandIndex >= f.readErrorAfter) return -1;
    if (f.silentAfter >= 0 && next.commandIndex >= f.silentAfter) return 0;
    if (handle->emptyReads < f.lateReads) {
        ++handle->emptyReads;
        return 0;
    }
    handle->emptyReads = 0;
    if (frameTime.count() > 0) {
        // Sleep most of the frame and spin the rest, so that the host's wake-up
        // latency does not lengthen the simulated frame.
        std::this_thread::sleep_until(next.readyAt - std::chrono::microseconds(200));
        while (Clock::now() < next.readyAt) std::this_thread::yield();
    }
    size_t count = std::min(length, next.bytes.size());
    std::memcpy(data, next.bytes.data(), count);
    // Must come after the copy, because next refers to the element removed here. Bytes that did
    // not fit the caller's buffer are lost with it.
    handle->pending.pop_front();
    return static_cast<int>(count);
}

hid::OpenError SimBus::openFailure(const std::string& path) {
    for (size_t d = 0; d < devices_.size(); ++d)
        for (int usage = 0; usage < usagesOf(*devices_[d]); ++usage)
            if (path == pathOf(d, usage) && devices_[d]->plugged && devices_[d]->faults.accessDenied)
                return hid::OpenError::AccessDenied;
    return hid::OpenError::Other;
}

void SimBus::close(hid::Device* device) {
    if (dynamic_cast<SimHandle*>(device)) {
        // The handle leaves the list before it is deleted; otherwise the next write would walk
        // over a dangling pointer.
        handles_.erase(std::remove(handles_.begin(), handles_.end(), device), handles_.end());
    }
    delete device;
}

}  // namespace sim
