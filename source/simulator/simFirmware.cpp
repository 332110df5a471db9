// Simulated Zolt: firmware header, data, check and reboot commands.
#include "simulator/simFirmware.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/bigEndian.h"
#include "base/crc32.h"
#include "device/firmware.h"
#include "device/protocol.h"
#include "simulator/simBus.h"
#include "simulator/simBytes.h"
#include "simulator/simulatedZolt.h"

namespace sim {
namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    ByteWriter(out).writeNumber(v, 4);
}

constexpr uint8_t Accepted = 0;
constexpr uint8_t Failure = 1;

// Starts a transfer. The fields read here sit at request bytes 2 to 5 (length), 6 to 9 (checksum),
// 10 to 11 (revision) and 12 to 15 (version). A length equal to storageLimit still fits.
void header(SimulatedZolt& zolt, const Report& request, Report& answer, int) {
    SimFirmware& fw = zolt.firmware;
    uint32_t length = Get32(request, 2);
    if (length > fw.storageLimit) {
        fw.headerReceived = false;
        answer[1] = FirmwareTransfer::AnswerNoStorage;
        return;
    }
    fw.headerReceived = true;
    fw.imageLength = length;
    fw.imageChecksum = Get32(request, 6);
    fw.hardwareRevision = Get16(request, 10);
    fw.imageVersion = Get32(request, 12);
    fw.received.clear();
    fw.chunksAccepted = 0;
    fw.busyGiven = 0;
    // Accepting a new header drops an image validated earlier, so a reboot before the next
    // successful check keeps the current version.
    fw.staged.reset();
    answer[1] = Accepted;
}

void data(SimulatedZolt& zolt, const Report& request, Report& answer, int) {
    SimFirmware& fw = zolt.firmware;
    size_t expected = FirmwareTransferLength(fw.imageLength);
    // The default refuseChunk of -1 never matches, as the count starts at 0. A refused chunk is
    // not counted, so sending it again is refused again.
    if (!fw.headerReceived || fw.received.size() >= expected || fw.chunksAccepted == fw.refuseChunk) {
        answer[1] = Failure;
        return;
    }
    // A busy answer stores nothing and leaves chunksAccepted alone, so the host has to resend the
    // same chunk. With busyChunk 2 and busyAnswers 3, the third chunk gets three busy answers and
    // is taken on the fourth try.
    if (fw.chunksAccepted == fw.busyChunk && fw.busyGiven < fw.busyAnswers) {
        ++fw.busyGiven;
        answer[1] = FirmwareTransfer::AnswerBusy;
        return;
    }
    // The report carries no length: the device takes what is still missing.
    size_t count = std::min(FirmwareTransfer::ChunkSize, expected - fw.received.size());
    fw.received.insert(fw.received.end(), request.begin() + 1, request.begin() + 1 + count);
    ++fw.chunksAccepted;
    answer[1] = Accepted;
}

void check(SimulatedZolt& zolt, const Report&, Report& answer, int) {
    SimFirmware& fw = zolt.firmware;
    bool complete = fw.headerReceived && fw.received.size() == FirmwareTransferLength(fw.imageLength);
    // The order matters: the checksum reads imageLength bytes from received, so it is computed
    // only once the transfer is known to be complete.
    bool valid = complete && !fw.rejectImage &&
                 FirmwareChecksum(fw.received.data(), fw.imageLength) == fw.imageChecksum;
    // Cleared whatever the outcome, so more data or a second check fails until a new header
    // arrives. An image already staged stays staged.
    fw.headerReceived = false;
    if (!valid) {
        answer[1] = Failure;
        return;
    }
    // The casts keep the low bits of each shift: 0x01020003 becomes major 1, minor 2, build 3.
    fw.staged = SimFirmwareVersion{static_cast<uint8_t>(fw.imageVersion >> 24),
                                   static_cast<uint8_t>(fw.imageVersion >> 16),
                                   static_cast<uint16_t>(fw.imageVersion)};
    answer[1] = Accepted;
}

// Only records the request; the device stays plugged until elapse next runs, which lets the host
// read the answer first.
void reboot(SimulatedZolt& zolt, const Report& request, Report&, int) {
    if (GuardMatches(request, Guard::Reboot)) zolt.firmware.rebootRequested = true;
}

}  // namespace

void SimFirmware::restoreDefaults() {
    headerReceived = false;
    received.clear();
}

// Moves the restart forward in steps. The wait that begins the downtime also counts towards it:
// with 3000 ms of downtime and waits of 2000 ms, the first call unplugs the device and leaves
// 1000, and the second brings it back.
void SimFirmware::elapse(SimulatedZolt& zolt, unsigned milliseconds) {
    if (rebootRequested) {
        rebootRequested = false;
        rebooting = true;
        downtimeLeftMs = rebootDowntimeMs;
        zolt.plugged = false;
        headerReceived = false;
        received.clear();
    }
    if (!rebooting) return;
    // Taking the minimum stops the unsigned remainder from wrapping when a wait is longer than
    // what is left.
    downtimeLeftMs -= std::min(milliseconds, downtimeLeftMs);
    if (downtimeLeftMs > 0) return;
    rebooting = false;
    // Without a staged image the device returns with its old version, and the restart is still
    // counted.
    if (staged) {
        zolt.config.firmwareMajor = staged->major;
        zolt.config.firmwareMinor = staged->minor;
        zolt.config.firmwareBuild = staged->build;
        staged.reset();
    }
    ++reboots;
    zolt.plugged = true;
}

uint32_t FirmwareChecksum(const uint8_t* bytes, size_t count) {
    return Crc32({bytes, count});
}

std::vector<uint8_t> MakeFirmwareImage(SimFirmwareVersion version, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> image;
    image.reserve(FirmwareHeader::Size + payload.size());
    // Nine words of 4 bytes make up the 36-byte header, so their order is the format. Length and
    // checksum cover the payload alone.
    put32(image, static_cast<uint32_t>(payload.size()));                                          // H0
    put32(image, FirmwareChecksum(payload.data(), payload.size()));                               // H1
    put32(image, 0);                                                                              // H2
    put32(image, 1);                                                                              // H3
    put32(image, 0x1000);                                                                         // H4
    put32(image, uint32_t{version.major} << 24 | uint32_t{version.minor} << 16 | version.build);  // H5
    for (int i = 6; i < 9; ++i) put32(image, 0);
    image.insert(image.end(), payload.begin(), payload.end());
    return image;
}

void AdvanceClock(SimBus& bus, unsigned milliseconds) {
    for (size_t i = 0; i < bus.deviceCount(); ++i) bus.device(i).firmware.elapse(bus.device(i), milliseconds);
}

std::function<void(unsigned)> ClockedSleeper(SimBus& bus, std::function<void(unsigned)> inner) {
    return [&bus, inner = std::move(inner)](unsigned milliseconds) {
        // The clock moves before the wait itself, so a device whose downtime ends with this wait
        // is already plugged in when inner runs.
        AdvanceClock(bus, milliseconds);
        if (inner)
            inner(milliseconds);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
}

void RegisterFirmwareCommands(CommandTable& table) {
    table.add(Cmd::FirmwareHeader, header);
    table.add(Cmd::FirmwareData, data);
    table.add(Cmd::FirmwareCheck, check);
    table.add(Cmd::Reboot, reboot);
}

}  // namespace sim
