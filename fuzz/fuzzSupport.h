// Shared pieces of the fuzz targets: a quiet, wait-free device link and a
// simulated Zolt that a Zolt object has connected to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/zolt.h"
#include "simulator/simBus.h"

namespace fuzz {

// Waits through the sleep seam cost nothing; no logger, no progress dialog.
void Quiet();

// Stops the fuzzer with a crash report when a property does not hold.
[[noreturn]] void Fail(const char* what);
inline void Require(bool holds, const char* what) {
    if (!holds) Fail(what);
}

// Finds the devices of the installed backend and points `zolt` at the
// first one. False when no device was found.
bool Connect(Zolt& zolt);

}  // namespace fuzz
