// A firmware image file from anywhere: the header check, and for images small
// enough to send quickly the whole transfer to a simulated Zolt, which checks
// the image as a device would.
#include <algorithm>
#include <vector>

#include "device/firmware.h"
#include "fuzzSupport.h"

namespace {

constexpr uint32_t LargestImageSent = 64 * 1024;

struct World {
    World() {
        fuzz::Quiet();
        bus.addDevice();
        if (!fuzz::Connect(zolt)) fuzz::Fail("the simulated Zolt is not found");
    }
    sim::SimBus bus;
    sim::ScopedBackend installed{bus};
    Zolt zolt;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    bool accepted = false;
    if (size >= FirmwareHeader::Size) {
        FirmwareHeader header = FirmwareHeader::Parse(data);
        accepted = header.inRange();
        if (accepted) {
            fuzz::Require(header.imageLength() <= FirmwareTransfer::MaxImageLength,
                          "an image too long passed");
            uint32_t sent = FirmwareTransferLength(header.imageLength());
            fuzz::Require(sent % 16 == 0 && sent > header.imageLength() && sent - header.imageLength() <= 32,
                          "the transfer length does not cover the image");
            if (header.imageLength() > LargestImageSent) return 0;
        }
    }

    sim::SimulatedZolt& device = world->bus.device(0);
    device.firmware.restoreDefaults();
    device.firmware.staged.reset();
    device.requests.clear();
    ResultCode result = LoadFirmware(world->zolt, std::span<const uint8_t>(data, size));
    if (!accepted) {
        fuzz::Require(result == Result::FirmwareLoadError, "a refused image header gave another result");
        fuzz::Require(device.requests.empty(), "a refused image header was sent");
        return 0;
    }
    // Success says the device checked the image and holds it for the restart,
    // and then it received the bytes after the header, up to the transfer
    // length (zeros past the end of a short file).
    fuzz::Require((result == Result::Success) == device.firmware.staged.has_value(),
                  "the result does not tell whether the device took the image");
    if (result == Result::Success) {
        std::vector<uint8_t> sent(FirmwareTransferLength(FirmwareHeader::Parse(data).imageLength()), 0);
        std::copy_n(data + FirmwareHeader::Size, std::min(sent.size(), size - FirmwareHeader::Size),
                    sent.begin());
        fuzz::Require(device.firmware.received == sent, "the device took other bytes than the file's");
    }
    return 0;
}
