// Every wait the device link makes goes through this function, so tests can
// record the waits instead of spending them.
#pragma once

#include <functional>

// Waits for the given number of milliseconds (through the installed sleeper).
void SleepMs(unsigned milliseconds);

// Replaces the sleeper; an empty function restores the real one. Returns the
// previous sleeper (empty when it was the real one).
std::function<void(unsigned)> SetSleeper(std::function<void(unsigned)> sleeper);
