#include "device/protocol.h"

#include <cstdio>

#include "device/commandChannel.h"
#include "device/log.h"

std::wstring ResultMessage(ResultCode code) {
    switch (code) {
        case 0: return L"Success!";
        case 1: return L"An unknown error occurred.";
        case 2:
            return L"There was a problem communicating with the Qel Zolt.\n\n"
                   L"Please reconnect the Qel Zolt and refresh the devices.";
        case 3: return L"There was a problem loading the firmware image.";
        case 4: return L"There is insufficient storage space to load the firmware.";
        case 5: return L"Invalid firmware image.";
        case 6: return L"Audio file not found.";
        case 7:
            return L"This zolt does not have sufficient memory to store all the files in this "
                   L"configuration. Some files have been removed.";
        case 8: return L"This is an invalid Qel configuration file.";
        case 9: return L"This is an unsupported Qel configuration file. Please check for application updates.";
        default: return L"Unknown";
    }
}

std::wstring FormatVersion(Version v) {
    wchar_t text[16];
    std::swprintf(text, 16, L"v.%X.%02X", v.major, v.minor);
    return text;
}

CommandPacket::CommandPacket(int deviceIndex, int command) : deviceIndex(deviceIndex), command(command) {
    request[0] = static_cast<uint8_t>(command);
}

void CommandPacket::append(uint8_t byte) {
    if (writeCursor < static_cast<int>(request.size())) request[writeCursor] = byte;
    ++writeCursor;
}

void CommandPacket::append(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) append(bytes[i]);
}

void CommandPacket::appendNumber(uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) append(static_cast<uint8_t>(value >> shift));
}

uint32_t CommandPacket::read(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i, ++readCursor) {
        uint8_t byte = readCursor >= 0 && readCursor < static_cast<int>(response.size()) ? response[readCursor] : 0;
        value = (value << 8) | byte;
    }
    return value;
}

std::recursive_mutex& DeviceAccessLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& TransactionLock() {
    static std::recursive_mutex lock;
    return lock;
}

ResultCode Transact(CommandPacket& packet) {
    std::lock_guard<std::recursive_mutex> guard(TransactionLock());
    ResultCode result = Result::UnknownError;
    constexpr int MaxReads = 5;

    if (hid::Device* handle = CommandHandle(packet.deviceIndex)) {
        // Whatever is queued answers an earlier request, not this one.
        hid::Drain(handle);
        my_hid_write(handle, packet.request.data(), static_cast<unsigned>(packet.request.size()));
        for (int attempt = 0; attempt < MaxReads; ++attempt) {
            int count = hid::backend().read(handle, packet.response.data(), packet.response.size(),
                                            hid::ReadTimeoutMs);
            if (count < 0) {
                hid::backend().close(handle);
                CommandChannel.slots[packet.deviceIndex].handle = nullptr;
                result = Result::CommunicationError;
                break;
            }
            if (count > 0) {
                result = Result::Success;
                break;
            }
        }
    }
    if (packet.response[0] != ((packet.command & 0xFF) | 0x80)) result = Result::CommunicationError;
    packet.readCursor = 1;
    if (Log::CurrentLogger) Log::CurrentLogger->LogCommand(packet.request.data(), packet.response.data(), result);
    return result;
}
