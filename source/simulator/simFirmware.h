// Simulated Zolt: firmware update state.
#pragma once

namespace sim {

struct SimFirmware {
    void restoreDefaults() {}
};

}  // namespace sim
