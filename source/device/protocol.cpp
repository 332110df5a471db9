/*
 * Builds 64-byte command reports and exchanges them with a device, one request for one answer. A
 * packet starts with its command code in byte 0; the append calls fill the request from byte 1,
 * Transact sends it and puts the read cursor back to byte 1, and the read calls then take the
 * answer apart. One process-wide lock keeps exchanges from mixing.
 */
#include "device/protocol.h"

#include <cstdio>

#include "base/bigEndian.h"
#include "base/log.h"
#include "device/commandChannel.h"

CommandPacket::CommandPacket(int deviceIndex, int command) : deviceIndex(deviceIndex), command(command) {
    request[0] = static_cast<uint8_t>(command);
}

void CommandPacket::append(uint8_t byte) {
    // A byte past the end is dropped but still counted: 70 appended bytes leave the cursor at 71.
    if (writeCursor < static_cast<int>(request.size())) request[writeCursor] = byte;
    ++writeCursor;
}

void CommandPacket::append(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) append(bytes[i]);
}

void CommandPacket::appendNumber(uint32_t value, int bytes) {
    uint8_t field[4];
    BigEndian::Write(field, value, bytes);
    for (int i = 0; i < bytes; ++i) append(field[i]);
}

uint32_t CommandPacket::read(int bytes) {
    // Bytes outside the response read as zero.
    uint8_t field[4] = {};
    for (int i = 0; i < bytes; ++i, ++readCursor)
        if (readCursor >= 0 && readCursor < static_cast<int>(response.size()))
            field[i] = response[readCursor];
    return BigEndian::Read(field, bytes);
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
            // The slot is cleared with the close, so that no later command picks up the dead
            // handle.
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
    // An answer repeats the command code with its high bit set: 0x13 is answered by 0x93. A
    // response still all zero never matches, so a missing handle or five empty reads end as
    // CommunicationError too.
    if (packet.response[0] != ((packet.command & 0xFF) | 0x80)) result = Result::CommunicationError;
    packet.readCursor = 1;
    if (Log::CurrentLogger)
        Log::CurrentLogger->LogCommand(packet.request.data(), packet.response.data(), result);
    return result;
}
