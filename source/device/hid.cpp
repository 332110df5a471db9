/*
 * Routes HID traffic through one replaceable backend, falling back to hidapi when none is
 * installed. Draining and report writing both look the backend up on each call, so a replacement
 * takes effect at once.
 */
#include "device/hid.h"

#include <algorithm>
#include <cstring>

#include "device/commandChannel.h"
#include "device/hidapiBackend.h"

namespace hid {
namespace {
Backend* active = nullptr;
}

Backend& backend() { return active ? *active : hidapiBackend(); }

Backend* setBackend(Backend* replacement) {
    // Never null, so the caller can pass it back later to restore the earlier backend.
    Backend* previous = active ? active : &hidapiBackend();
    active = replacement;
    return previous;
}

int Drain(Device* device) {
    if (!device) return 0;
    // A device that keeps sending could hold the drain for ever; a handle
    // queues far fewer reports than this.
    constexpr int MostQueued = 256;
    uint8_t report[ReportSize];
    int discarded = 0;
    while (discarded < MostQueued) {
        int count = backend().read(device, report, sizeof report, 0);
        if (count < 0) return -1;
        if (count == 0) break;
        ++discarded;
    }
    return discarded;
}

}  // namespace hid

int my_hid_write(hid::Device* device, const unsigned char* data, unsigned length) {
    ReportBuffer.fill(0);
    ReportBuffer[0] = 0;
    // Byte 0 stays the report id. Longer data is cut at 64 bytes, shorter data leaves zeros behind
    // it.
    std::memcpy(ReportBuffer.data() + 1, data, std::min<size_t>(length, hid::ReportSize));
    return hid::backend().write(device, ReportBuffer.data(), ReportBuffer.size());
}
