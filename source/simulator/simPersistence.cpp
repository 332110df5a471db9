#include "simulator/simPersistence.h"

#include "model/actionTable.h"

namespace sim {
namespace {

void store(SimulatedZolt& zolt, int row, int slot, const Action& action) {
    for (const SlotAddress& address : CanonicalSlots()) {
        if (address.row != row || address.slot != slot) continue;
        if (SimActionRecord* record = zolt.actions.find(address.eventByte, address.channelByte))
            *record = action.encode();
        return;
    }
}

}  // namespace

void PreloadActions(SimulatedZolt& zolt) {
    // Channel 1 of the speed remote drives motor A with the left wheel and
    // motor B with the right one; the left button plays the first sample file.
    Action action;
    action.setMotorAction(1);
    action.motorOutput = 0;
    store(zolt, 0, 0, action);
    action.setMotorAction(2);
    store(zolt, 0, 1, action);
    action.reset();
    action.setMotorAction(1);
    action.motorOutput = 1;
    store(zolt, 0, 4, action);
    action.setMotorAction(2);
    store(zolt, 0, 5, action);
    action.reset();
    action.setSoundAction(1);
    action.soundFile = 0;
    store(zolt, 0, 2, action);
    // Start-up action 1: a light effect on the first two lights.
    action.reset();
    action.lightAction = LightIndividual;
    action.setLightEffect(1);
    action.lights[0] = action.lights[1] = 1;
    store(zolt, 0, FirstStartupSlot, action);
}

void PreloadFiles(SimulatedZolt&) {}

bool StartSimulation(const SimulateOptions& options, SimBus& bus, std::string& error) {
    error.clear();
    for (size_t i = 0; i < options.devices.size(); ++i) {
        SimulatedZolt& zolt = bus.addDevice(options.devices[i]);
        DevicePreload preload = i < options.preload.size() ? options.preload[i] : DevicePreload{};
        if (preload.files) PreloadFiles(zolt);
        if (preload.actions) PreloadActions(zolt);
    }
    return true;
}

bool SaveSimulation(const SimulateOptions& options, const SimBus&, std::string& error) {
    error.clear();
    return options.stateFile.empty() || true;
}

}  // namespace sim
