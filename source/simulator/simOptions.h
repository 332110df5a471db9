// The simulated devices a --simulate option describes.
#pragma once

#include <string>
#include <vector>

#include "simulator/simulatedZolt.h"

namespace sim {

// What a simulated device holds when the run starts without a saved state.
struct DevicePreload {
    bool files = true;    // a few sample files in flash
    bool actions = true;  // a few configured actions
};

struct SimulateOptions {
    std::vector<SimConfig> devices;      // in enumeration order
    std::vector<DevicePreload> preload;  // one per device
    std::string stateFile;               // empty: nothing persists between runs
};

// Parses the text after "--simulate=" (empty text: one default device).
// The syntax is described by SimulateHelp.
// Returns false with a message for the user when the text is not understood.
bool ParseSimulateOptions(const std::string& text, SimulateOptions& options, std::string& error);

// The option's syntax as shown by --help.
extern const char* const SimulateHelp;

}  // namespace sim
