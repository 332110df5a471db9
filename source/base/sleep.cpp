/*
 * Waits through a replaceable function, or really sleeps while none is installed.
 */
#include "base/sleep.h"

#include <chrono>
#include <thread>

namespace {
std::function<void(unsigned)> installed;
}

void SleepMs(unsigned milliseconds) {
    if (installed)
        installed(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::function<void(unsigned)> SetSleeper(std::function<void(unsigned)> sleeper) {
    // The swap leaves the previous sleeper in the parameter, ready to be returned.
    std::swap(installed, sleeper);
    return sleeper;
}
