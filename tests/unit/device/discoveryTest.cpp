/*
 * Checks how attached devices are found and opened, how their serial strings are read and which
 * collections become data channels. The first group of tests runs discovery on a simulated bus and
 * looks at the slots it fills, the count it returns and the handles left open. The second group
 * swaps in a backend with a hand-written collection list and records which paths get opened, so
 * the selection rules show up as path names. Discovery results live in the shared CommandChannel,
 * so each run replaces what the previous one left there.
 */
#include <gtest/gtest.h>

#include "device/commandChannel.h"
#include "device/protocol.h"
#include "device/zolt.h"
#include "support/simFixture.h"

namespace {

using DiscoveryTest = test::SimTest;

// The command interface of a discovered device answers the version query.
int versionOf(int deviceIndex) {
    Zolt z;
    z.deviceIndex = deviceIndex;
    // -1 stands for a failed query, so a comparison with an expected minor version also fails when
    // no answer came.
    return QueryVersion(z) == 0 ? z.status.icdMinor : -1;
}

TEST_F(DiscoveryTest, FindsDevicesInEnumerationOrderWithTheirSerials) {
    bus.addDevice(test::WithSerial(0x11));
    bus.addDevice(test::WithSerial(0xBEEF));
    EXPECT_EQ(DiscoverDevices(), 2);
    EXPECT_EQ(CommandChannel.deviceCount, 2);
    EXPECT_EQ(CommandChannel.slots[0].serial, 0x11);
    EXPECT_EQ(CommandChannel.slots[1].serial, 0xBEEF);
    EXPECT_EQ(CommandChannel.slots[2].handle, nullptr);
    // Each slot holds the usage-1 collection: the requests arrive there.
    EXPECT_EQ(versionOf(1), 0x37);
    // Exactly one request on device 1 and none on device 0 shows both that the index picked the
    // right slot and that discovery itself sent neither device a command.
    ASSERT_EQ(bus.device(1).requests.size(), 1u);
    EXPECT_EQ(bus.device(1).requests[0].usage, 1);
    EXPECT_TRUE(bus.device(0).requests.empty());
}

TEST_F(DiscoveryTest, SixDevicesFillOnlyFiveSlots) {
    for (uint32_t s = 1; s <= 6; ++s) bus.addDevice(test::WithSerial(s));
    EXPECT_EQ(DiscoverDevices(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(CommandChannel.slots[i].serial, i + 1);
    // The sixth device must not be opened and then dropped: a leaked handle would make this 6.
    EXPECT_EQ(bus.openHandles(), 5);
}

TEST_F(DiscoveryTest, FallbackProductIdOnlyWhenNoRegularDeviceExists) {
    sim::SimConfig fallback = test::WithSerial(0xF8);
    fallback.usbProductId = usb::FallbackProductId;
    bus.addDevice(fallback);
    EXPECT_EQ(DiscoverDevices(), 1);
    EXPECT_EQ(CommandChannel.slots[0].serial, 0xF8);

    // The fallback device is still on the bus, yet the count stays 1 and slot 0 changes from 0xF8
    // to 0x74, so a regular device displaces it rather than joining it.
    bus.addDevice(test::WithSerial(0x74));
    EXPECT_EQ(DiscoverDevices(), 1);
    EXPECT_EQ(CommandChannel.slots[0].serial, 0x74);
}

TEST_F(DiscoveryTest, NoDeviceGivesZero) {
    EXPECT_EQ(DiscoverDevices(), 0);
    EXPECT_EQ(CommandChannel.slots[0].handle, nullptr);
}

TEST_F(DiscoveryTest, RediscoveryClosesThePreviousHandles) {
    bus.addDevice();
    DiscoverDevices();
    DiscoverDevices();
    // Two discoveries of one device would leave two handles open if the second did not close the
    // first one's.
    EXPECT_EQ(bus.openHandles(), 1);
    CloseAllDevices();
    EXPECT_EQ(bus.openHandles(), 0);
    EXPECT_TRUE(CommandChannel.enumeration.empty());
}

// A backend whose collections are laid out by the test.
class ListBackend : public sim::SimBus {
public:
    hid::DeviceList list;
    hid::DeviceList enumerate(uint16_t, uint16_t productId) override {
        // Any other product id, the fallback one included, finds nothing, so only the list decides
        // the outcome.
        return productId == usb::ProductId ? list : hid::DeviceList{};
    }
    hid::Device* openPath(const std::string& path) override {
        opened.push_back(path);
        // The listed paths are made up, so every open lands on one fixed simulated path; a test
        // must add a device before anything is opened.
        return sim::SimBus::openPath("sim:0:1");
    }
    std::vector<std::string> opened;
};

hid::DeviceInfo collection(const std::string& path, uint16_t page, uint16_t usage, const wchar_t* serial) {
    hid::DeviceInfo info;
    info.path = path;
    info.vendorId = usb::VendorId;
    info.productId = usb::ProductId;
    info.usagePage = page;
    info.usage = usage;
    info.serialNumber = serial;
    return info;
}

TEST(DiscoveryRules, OnlyUsageOneOnTheVendorPageIsACommandInterface) {
    ListBackend backend;
    sim::ScopedBackend installed(backend);
    backend.addDevice();
    // Entries a and c fail on usage, b on the usage page; only d meets both conditions.
    backend.list = {collection("a", 0xFF00, 2, L"1"), collection("b", 0xFF01, 1, L"2"),
                    collection("c", 0xFF00, 0, L"3"), collection("d", 0xFF00, 1, L"4")};
    EXPECT_EQ(DiscoverDevices(), 1);
    EXPECT_EQ(backend.opened, std::vector<std::string>{"d"});
    EXPECT_EQ(CommandChannel.slots[0].serial, 4);
    // The handles sit in the shared CommandChannel while the backend is local to this test, so
    // they are closed before it goes away.
    CloseAllDevices();
}

TEST(DiscoveryRules, DataInterfacesAcceptUsagesUpToFourWithTheSerial) {
    ListBackend backend;
    sim::ScopedBackend installed(backend);
    backend.addDevice();
    // Of these, u5 is beyond the usage range, other has serial 0xAC and page is on another usage
    // page. The serials AB, 0xab and ab all read as 0xAB, so spelling does not matter.
    backend.list = {collection("u2", 0xFF00, 2, L"AB"), collection("u5", 0xFF00, 5, L"AB"),
                    collection("other", 0xFF00, 0, L"AC"), collection("u1", 0xFF00, 1, L"0xab"),
                    collection("page", 0xFF02, 3, L"AB"), collection("u4", 0xFF00, 4, L"ab"),
                    collection("u0", 0xFF00, 0, L"AB"), collection("u3", 0xFF00, 3, L"AB")};
    DataChannelSearch found = OpenDataInterfaces(usb::VendorId, usb::ProductId, usb::UsagePage, 0xAB);
    EXPECT_EQ(found.count, 4);
    // Four collections besides the command interface: it is left out.
    EXPECT_EQ(backend.opened, (std::vector<std::string>{"u2", "u4", "u0", "u3"}));
    for (int i = 0; i < found.count; ++i) backend.close(found.handles[i]);

    // With only three others, the command interface makes up the fourth.
    backend.opened.clear();
    // Removes u3, which must therefore stay last in the list. The command interface u1 is then
    // opened at its place in the enumeration, second, not after the others.
    backend.list.pop_back();
    found = OpenDataInterfaces(usb::VendorId, usb::ProductId, usb::UsagePage, 0xAB);
    EXPECT_EQ(found.count, 4);
    EXPECT_EQ(backend.opened, (std::vector<std::string>{"u2", "u1", "u4", "u0"}));
    for (int i = 0; i < found.count; ++i) backend.close(found.handles[i]);
}

TEST(DiscoveryRules, SerialStringsReadAsHexadecimal) {
    struct Case {
        const wchar_t* text;
        int32_t value;
    } cases[] = {
        {L"1A2B3C4D", 0x1A2B3C4D}, {L"  0x10", 0x10}, {L"ff", 0xFF},       {L"12G4", 0x12},
        {L"serial", 0},            {L"", 0},          {L"-1", -1},         {L"+7f", 0x7F},
        {L"0x", 0},                {L"FFFFFFFF", -1}, {L"\t0XDEAD", 0xDEAD},
    };
    // Reading stops at the first character that is no hex digit, so 12G4 gives 0x12 and text
    // without leading digits gives 0; FFFFFFFF fills all 32 bits and comes out as -1.
    for (const Case& c : cases) EXPECT_EQ(ParseSerial(c.text), c.value) << std::string(c.text, c.text + wcslen(c.text));
}

}  // namespace
