// The simulated Zolts' saved state from anywhere: either it is refused with a
// message, or the devices start from it, and then the state they save must
// start them again, as the same devices.
#include "fuzzSupport.h"
#include "simulator/simPersistence.h"

namespace {

sim::SimulateOptions StateOptions() {
    sim::SimulateOptions options;
    sim::SimConfig first, second;
    second.serialNumber = 0x1A2B3C4E;
    second.fileCapacity = 1046528;
    options.devices = {first, second};
    options.preload = {sim::DevicePreload{}, sim::DevicePreload{false, false}};
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const sim::SimulateOptions options = StateOptions();

    std::string error;
    std::vector<sim::SavedDevice> saved;
    if (!sim::DecodeState({data, size}, saved, error)) {
        fuzz::Require(!error.empty(), "a state refused without a message");
        return 0;
    }
    sim::SimBus bus;
    sim::StartDevices(options, saved, bus);
    fuzz::Require(bus.deviceCount() == 2, "a state changed the devices");
    for (size_t i = 0; i < bus.deviceCount(); ++i)
        fuzz::Require(bus.device(i).flash.usedBytes() <= bus.device(i).config.fileCapacity,
                      "a device holds more than its memory");

    // Saved over the state it started from, as a save of the bus writes it.
    const std::vector<uint8_t> state = sim::EncodeState(saved, bus);
    std::vector<sim::SavedDevice> reread;
    fuzz::Require(sim::DecodeState(state, reread, error), "a saved state cannot be read again");
    sim::SimBus again;
    sim::StartDevices(options, reread, again);
    for (size_t i = 0; i < bus.deviceCount(); ++i)
        fuzz::Require(again.device(i).flash.files.size() == bus.device(i).flash.files.size(),
                      "a saved state starts with other files");
    // Whatever the devices started from it, saved again it is the same state.
    fuzz::Require(sim::EncodeState(reread, again) == state, "a saved state starts devices that save another");
    return 0;
}
