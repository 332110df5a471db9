// Simulated Zolt: the settings record and the device name.
#pragma once

namespace sim {

struct SimSettings {
    void restoreDefaults() {}
};

}  // namespace sim
