// The command protocol: one 64-byte request and one 64-byte answer per
// command on a Zolt's command interface.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/result.h"
#include "base/version.h"
#include "model/icd.h"

// Command codes.
namespace Cmd {
constexpr uint8_t Identify = 0x01;
constexpr uint8_t RestoreDefaults = 0x02;
constexpr uint8_t ReadSettings = 0x03;
constexpr uint8_t WriteSettings = 0x04;
constexpr uint8_t ReadRunState = 0x06;
constexpr uint8_t ReadName = 0x07;
constexpr uint8_t Version = 0x08;
constexpr uint8_t WriteName = 0x09;
constexpr uint8_t ReadAction = 0x11;
constexpr uint8_t WriteAction = 0x12;
constexpr uint8_t ExecuteAction = 0x13;
constexpr uint8_t RemoteButton = 0x15;
constexpr uint8_t FirmwareHeader = 0x30;
constexpr uint8_t FirmwareData = 0x31;
constexpr uint8_t FirmwareCheck = 0x32;
constexpr uint8_t Reboot = 0x37;
constexpr uint8_t RunScript = 0x4B;
// File store commands (data interfaces).
constexpr uint8_t OpenFile = 0x40;
constexpr uint8_t CloseFile = 0x41;
constexpr uint8_t ReadChunk = 0x42;
constexpr uint8_t WriteChunk = 0x43;
constexpr uint8_t Seek = 0x44;
constexpr uint8_t Directory = 0x45;
constexpr uint8_t DeleteFile = 0x46;
constexpr uint8_t EraseAll = 0x47;
}  // namespace Cmd

// Fixed bytes the device requires before it acts on a command.
namespace Guard {
constexpr std::array<uint8_t, 7> Identify{0x51, 0x45, 0x4C, 0x2D, 0x49, 0x44, 0x21};         // "QEL-ID!"
constexpr std::array<uint8_t, 7> RestoreDefaults{0x51, 0x45, 0x4C, 0x2D, 0x44, 0x45, 0x46};  // "QEL-DEF"
constexpr std::array<uint8_t, 7> Reboot{0x51, 0x45, 0x4C, 0x2D, 0x52, 0x53, 0x54};           // "QEL-RST"
constexpr std::array<uint8_t, 3> Version{0x5A, 0x4C, 0x54};                                  // "ZLT"
constexpr std::array<uint8_t, 3> EraseAll{0x45, 0x52, 0x41};                                 // "ERA"
}  // namespace Guard

// One command transaction.
class CommandPacket {
public:
    CommandPacket(int deviceIndex, int command);

    void append(uint8_t byte);
    void append(const uint8_t* bytes, size_t count);
    template <size_t N>
    void append(const std::array<uint8_t, N>& bytes) { append(bytes.data(), N); }
    // Appends a big-endian number of 1, 2 or 4 bytes.
    void appendNumber(uint32_t value, int bytes);

    // Reads an unsigned big-endian number of 1, 2 or 4 bytes at the read cursor.
    uint32_t read(int bytes);
    void skip(int bytes) { readCursor += bytes; }

    std::array<uint8_t, 64> response{};
    int readCursor = 1;
    int deviceIndex;
    int command;
    std::array<uint8_t, 64> request{};
    int writeCursor = 1;
};

// Process-wide re-entrant locks. The device-access lock is held by whole
// multi-command operations and is always taken before the transaction lock.
std::recursive_mutex& DeviceAccessLock();
std::recursive_mutex& TransactionLock();

// Sends the request to the packet's device and reads its answer.
ResultCode Transact(CommandPacket& packet);
