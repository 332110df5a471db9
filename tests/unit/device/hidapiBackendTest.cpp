#include <gtest/gtest.h>

#include "device/commandChannel.h"
#include "device/hidapiBackend.h"

namespace {

// The production backend starts, enumerates (no Zolt is attached to a build
// machine) and shuts down cleanly.
TEST(HidapiBackend, StartsEnumeratesAndShutsDown) {
    hid::Backend* previous = hid::setBackend(nullptr);
    EXPECT_EQ(&hid::backend(), &hid::hidapiBackend());
    EXPECT_EQ(hid::backend().init(), 0);
    EXPECT_EQ(DiscoverDevices(), 0);
    EXPECT_TRUE(CommandChannel.enumeration.empty());
    EXPECT_EQ(hid::backend().openPath("/dev/does-not-exist"), nullptr);
    CloseAllDevices();
    EXPECT_EQ(hid::backend().exit(), 0);
    hid::setBackend(previous == &hid::hidapiBackend() ? nullptr : previous);
}

}  // namespace
