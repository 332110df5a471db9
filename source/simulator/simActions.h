// Simulated Zolt: the 64 action records.
#pragma once

namespace sim {

struct SimActionMemory {
    void restoreDefaults() {}
};

}  // namespace sim
