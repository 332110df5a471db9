#include "simulator/simHostile.h"

#include <algorithm>

namespace sim {

void HostileBus::setScript(const uint8_t* data, size_t size) {
    script_.assign(data, data + size);
    at_ = 0;
}

int HostileBus::read(hid::Device* device, uint8_t* data, size_t length, int timeoutMs) {
    if (scriptUsedUp()) return SimBus::read(device, data, length, timeoutMs);
    const uint8_t step = next() % 9;
    switch (step) {
        case 3:
            return 0;
        case 4:
            return -1;
        case 8:
            for (size_t i = 0; i < deviceCount(); ++i) this->device(i).plugged = false;
            return -1;
        default:
            break;
    }

    int count = SimBus::read(device, data, length, timeoutMs);
    if (count <= 0) return count;
    const size_t answered = static_cast<size_t>(count);
    if (step == 5) {
        int patches = next() % 4 + 1;
        for (int i = 0; i < patches; ++i) {
            size_t offset = next() % 64;
            uint8_t value = next();
            if (offset < answered) data[offset] = value;
        }
    } else if (step == 6) {
        for (size_t i = 0; i < answered; ++i) data[i] = next();
    } else if (step == 7) {
        data[0] &= 0x7F;
    }
    return count;
}

}  // namespace sim
