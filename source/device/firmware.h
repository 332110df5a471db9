// Firmware image transfer: the image header check, the chunked transfer of
// the image over the command interface and the reboot that activates it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "device/protocol.h"

class Zolt;

// A firmware image file starts with nine big-endian words H0..H8.
struct FirmwareHeader {
    static constexpr size_t Words = 9;
    static constexpr size_t Size = Words * 4;

    std::array<uint32_t, Words> words{};

    uint32_t imageLength() const { return words[0]; }

    // Every word inside its accepted range.
    bool inRange() const;

    // Decodes the 36 header bytes.
    static FirmwareHeader Parse(const uint8_t* bytes);
};

namespace FirmwareTransfer {
constexpr uint32_t MaxImageLength = 0x7FFFFF;
constexpr size_t ChunkSize = 63;       // image bytes per report
constexpr int MaxChunkAttempts = 200;  // sends of one chunk while the device is busy
constexpr unsigned BusyWaitMs = 500;   // wait after a busy answer
constexpr uint8_t AnswerAccepted = 0;
constexpr uint8_t AnswerBusy = 7;
constexpr uint8_t AnswerNoStorage = 3;
constexpr int ChunkTransactionFailed = 4;  // chunk status kept when the exchange itself fails
}  // namespace FirmwareTransfer

// Bytes sent for an image of imageLength bytes: rounded up to a multiple of
// 16, plus 16.
uint32_t FirmwareTransferLength(uint32_t imageLength);

// Checks the image file at path, sends it to the Zolt (0x30 header, 0x31
// data, 0x32 check) and reports the phases "Loading Firmware..." and
// "Transferring firmware to Qel Zolt...". Results: 0 success; 3 file unreadable
// or header out of range (nothing is sent); 4 not enough storage; 1 a chunk
// refused or still busy; 5 the device rejected the image; 2 a failed header
// or check exchange. The firmware becomes active only after RebootZolt.
ResultCode LoadFirmware(Zolt& zolt, const std::string& path);
// The same for an image in memory.
ResultCode LoadFirmware(Zolt& zolt, std::span<const uint8_t> image);

// Sends length bytes in chunks of up to 63 with the packet's command on the
// packet's device, resending a chunk while the device answers busy (500 ms
// apart, at most 200 sends). Advances the progress by each chunk's size.
// Returns 0, or 1 for nothing to send, a refused chunk, a chunk still busy or
// a failed exchange.
ResultCode SendFirmwareData(CommandPacket& packet, size_t length, const uint8_t* bytes);

// Restarts the Zolt (0x37 with its guard); only the exchange's result counts.
ResultCode RebootZolt(const Zolt& zolt);
