/*
 * Closes devices around each test.
 */
#include "support/simFixture.h"

namespace test {

void Place(Zolt& zolt, int index) {
    zolt.placeAt(index);
}

SimTest::SimTest() { CloseAllDevices(); }

SimTest::~SimTest() {
    // Runs before the members are destroyed, so the simulated bus is still installed.
    CloseAllDevices();
    CommandChannel.deviceCount = 0;
    Log::CurrentLogger = nullptr;
}

}  // namespace test
