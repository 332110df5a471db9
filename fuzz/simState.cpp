// The simulated Zolts' state file from anywhere: either it is refused with a
// message, or the devices start from it, and then the state they write must
// start them again, as the same devices.
#include "fuzzSupport.h"
#include "simulator/simPersistence.h"

namespace {

sim::SimulateOptions StateOptions(const std::string& stateFile) {
    sim::SimulateOptions options;
    sim::SimConfig first, second;
    second.serialNumber = 0x1A2B3C4E;
    second.fileCapacity = 1046528;
    options.devices = {first, second};
    options.preload = {sim::DevicePreload{}, sim::DevicePreload{false, false}};
    options.stateFile = stateFile;
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFile* state = new fuzz::ScratchFile("-sim.state");
    state->write(data, size);
    sim::SimulateOptions options = StateOptions(state->path());

    std::string error;
    sim::SimBus bus;
    if (!sim::StartSimulation(options, bus, error)) {
        fuzz::Require(!error.empty(), "a state file refused without a message");
        return 0;
    }
    fuzz::Require(bus.deviceCount() == 2, "a state file changed the devices");
    for (size_t i = 0; i < bus.deviceCount(); ++i)
        fuzz::Require(bus.device(i).flash.usedBytes() <= bus.device(i).config.fileCapacity,
                      "a device holds more than its memory");

    fuzz::Require(sim::SaveSimulation(options, bus, error), "the state cannot be saved");
    const std::vector<uint8_t> saved = state->read();
    sim::SimBus again;
    fuzz::Require(sim::StartSimulation(options, again, error), "a saved state does not start again");
    for (size_t i = 0; i < bus.deviceCount(); ++i)
        fuzz::Require(again.device(i).flash.files.size() == bus.device(i).flash.files.size(),
                      "a saved state starts with other files");
    // Whatever the devices started from it, saved again it is the same state.
    fuzz::Require(sim::SaveSimulation(options, again, error) && state->read() == saved,
                  "a saved state starts devices that save another");
    return 0;
}
