// Simulated Zolt: the file system in flash.
#pragma once

namespace sim {

struct SimFlash {
    void restoreDefaults() {}
};

}  // namespace sim
