#include "device/commandChannel.h"

#include <cwctype>

CommandChannelTable CommandChannel;
std::array<uint8_t, hid::OutputReportSize> ReportBuffer{};

namespace {

hid::DeviceList enumerateZolts(uint16_t vendorId, uint16_t productId) {
    hid::DeviceList list = hid::backend().enumerate(vendorId, productId);
    if (list.empty()) list = hid::backend().enumerate(vendorId, usb::FallbackProductId);
    return list;
}

int hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

int32_t ParseSerial(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
        i + 2 < text.size() && hexDigit(text[i + 2]) >= 0)
        i += 2;
    // Accumulate in 32 bits with wrap-around, as a 32-bit serial number does.
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = hexDigit(text[i]);
        if (digit < 0) break;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

void CloseAllDevices() {
    for (DeviceSlot& slot : CommandChannel.slots) {
        if (slot.handle) hid::backend().close(slot.handle);
        slot.handle = nullptr;
    }
    CommandChannel.enumeration.clear();
    CommandChannel.enumeration.shrink_to_fit();
}

int DiscoverDevices() {
    CloseAllDevices();
    CommandChannel.slots.fill(DeviceSlot{});
    CommandChannel.deviceCount = 0;
    CommandChannel.enumeration = enumerateZolts(usb::VendorId, usb::ProductId);

    int count = 0;
    for (const hid::DeviceInfo& info : CommandChannel.enumeration) {
        if (count >= MaxDevices) break;
        if (info.usagePage != usb::UsagePage || info.usage != usb::CommandUsage) continue;
        DeviceSlot& slot = CommandChannel.slots[count++];
        slot.handle = hid::backend().openPath(info.path);
        slot.serial = ParseSerial(info.serialNumber);
    }
    CommandChannel.deviceCount = count;
    return count;
}

hid::Device* CommandHandle(int deviceIndex) {
    if (deviceIndex < 0 || deviceIndex >= MaxDevices) return nullptr;
    return CommandChannel.slots[deviceIndex].handle;
}

DataChannelSearch OpenDataInterfaces(uint16_t vendorId, uint16_t productId, uint16_t usagePage,
                                     int32_t serial) {
    DataChannelSearch result;
    hid::DeviceList list = enumerateZolts(vendorId, productId);
    auto matches = [&](const hid::DeviceInfo& info) {
        return info.usagePage == usagePage && info.usage <= usb::HighestDataUsage &&
               ParseSerial(info.serialNumber) == serial;
    };
    // The kernel hands each answer to every open handle of a collection, so a
    // data channel on the command interface would see the command answers
    // too. It is used only when the device has too few other collections.
    int others = 0;
    for (const hid::DeviceInfo& info : list)
        if (matches(info) && info.usage != usb::CommandUsage) ++others;
    const bool skipCommandInterface = others >= MaxDataChannels;
    for (const hid::DeviceInfo& info : list) {
        if (result.count >= MaxDataChannels) break;
        if (!matches(info) || (skipCommandInterface && info.usage == usb::CommandUsage)) continue;
        if (hid::Device* handle = hid::backend().openPath(info.path))
            result.handles[result.count++] = handle;
        else
            result.openFailed = true;
    }
    return result;
}
