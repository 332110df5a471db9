/*
 * Silences waits, logging and progress for the fuzz targets, turns a broken property into an
 * abort, and points a Zolt at the first device found after closing all open ones.
 */
#include "fuzzSupport.h"

#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "base/progress.h"
#include "base/sleep.h"
#include "device/commandChannel.h"

namespace fuzz {

void Quiet() {
    SetSleeper([](unsigned) {});
    Log::CurrentLogger = nullptr;
    Progress::Current = nullptr;
}

void Fail(const char* what) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

bool Connect(Zolt& zolt) {
    CloseAllDevices();
    if (DiscoverDevices() < 1) return false;
    zolt.deviceIndex = 0;
    zolt.usbSerial = CommandChannel.slots[0].serial;
    return true;
}

}  // namespace fuzz
