/*
 * Delivers the simulated answers to the host and lets a script alter, delay or drop them. A read
 * takes its answer from held_ or from the underlying bus, then spends script bytes on it; a silent
 * step leaves it in held_ for that device's next read.
 */
#include "simulator/simHostile.h"

#include <algorithm>

namespace sim {

void HostileBus::setScript(const uint8_t* data, size_t size) {
    script_.assign(data, data + size);
    at_ = 0;
}

int HostileBus::read(hid::Device* device, uint8_t* data, size_t length, int timeoutMs) {
    auto held = held_.find(device);
    // A held answer still goes out after the script ends: next() then gives 0, which passes it
    // unchanged.
    if (scriptUsedUp() && held == held_.end()) return SimBus::read(device, data, length, timeoutMs);
    if (held == held_.end()) {
        std::vector<uint8_t> answer(length);
        int count = SimBus::read(device, answer.data(), length, timeoutMs);
        if (count <= 0) return count;
        answer.resize(static_cast<size_t>(count));
        held = held_.emplace(device, std::move(answer)).first;
    }

    const uint8_t step = next() % 9;
    if (step == 3) return 0;
    std::vector<uint8_t> answer = std::move(held->second);
    // Removed before the failing steps return, so a failed read loses its answer, unlike the
    // silent step above.
    held_.erase(held);
    if (step == 4) return -1;
    if (step == 8) {
        for (size_t i = 0; i < deviceCount(); ++i) this->device(i).plugged = false;
        return -1;
    }

    const size_t count = std::min(answer.size(), length);
    std::copy(answer.begin(), answer.begin() + static_cast<long>(count), data);
    if (step == 5) {
        int patches = next() % 4 + 1;
        for (int i = 0; i < patches; ++i) {
            size_t offset = next() % 64;
            uint8_t value = next();
            if (offset < count) data[offset] = value;
        }
    } else if (step == 6) {
        for (size_t i = 0; i < count; ++i) data[i] = next();
    } else if (step == 7) {
        data[0] &= 0x7F;
    }
    return static_cast<int>(count);
}

void HostileBus::close(hid::Device* device) {
    held_.erase(device);
    SimBus::close(device);
}

}  // namespace sim
