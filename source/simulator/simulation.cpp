/*
 * Connects the program to simulated devices: starting parses the options, sets up the bus and only
 * then replaces the HID backend and the sleeper, and stopping puts both back. The running_ flag
 * keeps either step from being done twice in a row.
 */
#include "simulator/simulation.h"

#include <utility>

#include "base/sleep.h"
#include "device/hid.h"
#include "simulator/simFirmware.h"
#include "simulator/simPersistence.h"

namespace sim {

Simulation::~Simulation() {
    std::string ignored;
    Stop(ignored);
}

bool Simulation::Start(const std::string& text, std::string& error, std::function<void(unsigned)> wait) {
    if (running_) {
        error = "the simulation is already running";
        return false;
    }
    if (!ParseSimulateOptions(text, options_, error) || !StartSimulation(options_, bus_, error)) return false;
    if (!options_.stateFile.empty()) {
        keeper_ = std::make_unique<StateKeeper>(options_.stateFile);
        bus_.keeper = keeper_.get();
    }
    hid::setBackend(&bus_);
    SetSleeper(ClockedSleeper(bus_, std::move(wait)));
    running_ = true;
    return true;
}

bool Simulation::Stop(std::string& error) {
    error.clear();
    if (!running_) return true;
    running_ = false;
    // Runs while the bus is still routed; a failed write is reported, but the routing is undone
    // all the same.
    const bool saved = !keeper_ || !bus_.taken() || keeper_->letGo(bus_, error);
    SetSleeper({});
    hid::setBackend(nullptr);
    return saved;
}

}  // namespace sim
