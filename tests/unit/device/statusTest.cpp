/*
 * Checks how a Zolt's status is built from what a simulated device reports. Each status test puts
 * a configured device on the bus, discovers it, and then runs the version query followed by
 * identify, which together fill one ZoltStatus. The version query judges compatibility, while
 * identify adds the mode flags, the product name and the remaining identity fields. The cases
 * cover both identify layouts, service mode, unusual product names and a failure between the two
 * steps. The product table is checked on its own, without a device.
 */
#include <gtest/gtest.h>

#include "device/commandChannel.h"
#include "device/zolt.h"
#include "support/simFixture.h"

namespace {

// One simulated device and the status it must lead to. legacyIdentify is an input that sets up the
// device, while legacyLayout is an expectation about the parsed result. They can differ: TooOld
// leaves the first false and still expects the legacy layout because of its version.
struct StatusCase {
    const char* label;
    uint8_t icdMajor, icdMinor, mode;
    bool legacyIdentify;
    int flags;
    bool legacyLayout;
    const wchar_t* productName;
};

class StatusTest : public test::SimTest, public testing::WithParamInterface<StatusCase> {};

// Runs the version query and identify, the first two steps of a status load.
ZoltStatus loadStatus(int deviceIndex) {
    Zolt z;
    z.deviceIndex = deviceIndex;
    // EXPECT is used because ASSERT cannot return from a function that has a result.
    EXPECT_EQ(QueryVersion(z), 0);
    EXPECT_EQ(Identify(z), 0);
    return z.status;
}

TEST_P(StatusTest, ClassifiesAndParsesTheIdentifyRecord) {
    const StatusCase& c = GetParam();
    sim::SimConfig config;
    config.icdMajor = c.icdMajor;
    config.icdMinor = c.icdMinor;
    config.mode = c.mode;
    config.modeDetail = 0x42;
    config.legacyIdentify = c.legacyIdentify;
    config.productName = "Qel Zolt IR 8 MB";
    config.productCode = 0x2208;
    config.serialNumber = 0xCAFE0042;
    config.firmwareMajor = 3;
    config.firmwareMinor = 0x0A;
    config.firmwareBuild = 0x1234;
    bus.addDevice(config);
    ASSERT_EQ(DiscoverDevices(), 1);

    ZoltStatus s = loadStatus(0);
    EXPECT_EQ(s.flags, c.flags);
    EXPECT_EQ(s.icdMajor, c.icdMajor);
    EXPECT_EQ(s.icdMinor, c.icdMinor);
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(s.modeDetail, 0x42);
    EXPECT_EQ(s.vendorId, 0x04D8);
    EXPECT_EQ(s.productId, 0xEF74);
    EXPECT_EQ(s.productCode, 0x2208);
    EXPECT_EQ(s.serialNumber, 0xCAFE0042u);
    EXPECT_EQ(s.firmwareMajor, 3);
    EXPECT_EQ(s.firmwareMinor, 0x0A);
    // The legacy layout yields no build number, so the field stays 0 whatever the device was
    // configured with.
    EXPECT_EQ(s.firmwareBuild, c.legacyLayout ? 0 : 0x1234);
    EXPECT_EQ(s.productName, c.productName);
}

// The version cases sit around the accepted range: 3.1F is too old, 3.38 is one past the newest,
// and 4.10 is refused for its major number although its minor is low. An incompatible device is
// still Ready. Service mode replaces Ready and substitutes a fixed product name for the reported
// one, and a mode that is not recognised, such as 'X', sets no flag at all.
INSTANTIATE_TEST_SUITE_P(
    Identify, StatusTest,
    testing::Values(
        StatusCase{"Current", 3, 0x37, 0, false, ZoltFlag::Ready, false, L"Qel Zolt IR 8 MB"},
        StatusCase{"ModeThree", 3, 0x30, '3', false, ZoltFlag::Ready, false, L"Qel Zolt IR 8 MB"},
        StatusCase{"TooOld", 3, 0x1F, 0, false, ZoltFlag::Ready | ZoltFlag::IncompatibleIcd, true,
                   L"Qel Zolt IR 8 MB"},
        StatusCase{"TooNew", 3, 0x38, 0, false, ZoltFlag::Ready | ZoltFlag::IncompatibleIcd, false,
                   L"Qel Zolt IR 8 MB"},
        StatusCase{"NextMajor", 4, 0x10, 0, false, ZoltFlag::Ready | ZoltFlag::IncompatibleIcd, false,
                   L"Qel Zolt IR 8 MB"},
        StatusCase{"ServiceS", 3, 0x37, 'S', false, ZoltFlag::ServiceMode, false, L"Service Mode Qel"},
        StatusCase{"ServiceBracket", 3, 0x37, '[', false, ZoltFlag::ServiceMode, false, L"Service Mode Qel"},
        StatusCase{"LegacyU", 3, 0x37, 'U', true, ZoltFlag::ServiceMode, true, L"Service Mode Qel"},
        StatusCase{"CurrentU", 3, 0x37, 'U', false, ZoltFlag::ServiceMode, false, L"Service Mode Qel"},
        StatusCase{"OtherMode", 3, 0x37, 'X', false, 0, false, L"Qel Zolt IR 8 MB"}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.label; });

TEST_F(StatusTest, AnEmptyProductNameReadsUnknown) {
    sim::SimConfig config;
    config.productName = "";
    bus.addDevice(config);
    DiscoverDevices();
    EXPECT_EQ(loadStatus(0).productName, L"unknown");
}

TEST_F(StatusTest, AFullWidthNameIsCutAtTwentyFourCharacters) {
    sim::SimConfig config;
    config.productName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    bus.addDevice(config);
    DiscoverDevices();
    // Of the 26 letters sent, the first 24 come back, ending at X.
    EXPECT_EQ(loadStatus(0).productName, L"ABCDEFGHIJKLMNOPQRSTUVWX");
}

TEST_F(StatusTest, AFailedIdentifyKeepsTheVersionFlags) {
    sim::SimConfig config;
    config.icdMinor = 0x10;
    // One read succeeds and the next fails, so the version query gets its answer and identify does
    // not.
    bus.addDevice(config).faults.readErrorAfter = 1;
    DiscoverDevices();
    Zolt z;
    z.deviceIndex = 0;
    EXPECT_EQ(QueryVersion(z), 0);
    EXPECT_EQ(Identify(z), 2);
    // Only the flag set by the version query remains; Ready is missing because identify did not
    // complete.
    EXPECT_EQ(z.status.flags, ZoltFlag::IncompatibleIcd);
    EXPECT_EQ(z.status.productName, L"unknown");
}

TEST(Products, KnownModels) {
    // An ASSERT, because the lines below dereference the result.
    ASSERT_NE(FindProduct(0x2701), nullptr);
    EXPECT_STREQ(FindProduct(0x2701)->name, L"Qel Mini");
    EXPECT_EQ(FindProduct(0x2701)->fileCapacity, 4190208u);
    EXPECT_EQ(FindProduct(0xA216)->fileCapacity, LargestFileCapacity);
    // An unknown product code gives null, so callers have to check before using the entry.
    EXPECT_EQ(FindProduct(0x1200), nullptr);
}

}  // namespace
