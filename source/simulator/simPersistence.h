// Bringing up the simulated devices of a --simulate option: their preloaded
// content, and the state file that keeps what they store between runs.
#pragma once

#include <string>

#include "simulator/simBus.h"
#include "simulator/simOptions.h"

namespace sim {

// Adds the described devices to the bus. Each device starts from its saved
// state when the state file holds one for its serial number, otherwise from
// its preloaded content. Returns false with a message when the state file
// exists but cannot be read.
bool StartSimulation(const SimulateOptions& options, SimBus& bus, std::string& error);

// Writes what the devices store into the state file (nothing without one).
// The file is replaced whole, so a failed write leaves the previous state.
bool SaveSimulation(const SimulateOptions& options, const SimBus& bus, std::string& error);

// The sample content of a fresh simulated device.
void PreloadActions(SimulatedZolt& zolt);
void PreloadFiles(SimulatedZolt& zolt);

}  // namespace sim
