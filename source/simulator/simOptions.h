// The simulated devices a --simulate option describes.
#pragma once

#include <string>
#include <vector>

#include "simulator/simulatedZolt.h"

namespace sim {

struct SimulateOptions {
    std::vector<SimConfig> devices;  // in enumeration order
    std::string stateFile;           // empty: nothing persists between runs
};

// Parses the text after "--simulate=" (empty text: one default device).
// Returns false with a message for the user when the text is not understood.
bool ParseSimulateOptions(const std::string& text, SimulateOptions& options, std::string& error);

}  // namespace sim
