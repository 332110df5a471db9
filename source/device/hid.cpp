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
    Backend* previous = active ? active : &hidapiBackend();
    active = replacement;
    return previous;
}

}  // namespace hid

int my_hid_write(hid::Device* device, const unsigned char* data, unsigned length) {
    ReportBuffer.fill(0);
    ReportBuffer[0] = 0;
    std::memcpy(ReportBuffer.data() + 1, data, std::min<size_t>(length, hid::ReportSize));
    return hid::backend().write(device, ReportBuffer.data(), ReportBuffer.size());
}
