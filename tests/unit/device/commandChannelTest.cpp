// The command channel: discovery of the connected Zolts, Zolts this program
// may not or should not open, the status checks, and the data channels and
// answers of a bus that hands each answer to every open handle.

// ---------------------------------------------------------------------------
// discovery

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
    ASSERT_EQ(bus.device(1).requests.size(), 1u);
    EXPECT_EQ(bus.device(1).requests[0].usage, 1);
    EXPECT_TRUE(bus.device(0).requests.empty());
}

TEST_F(DiscoveryTest, SixDevicesFillOnlyFiveSlots) {
    for (uint32_t s = 1; s <= 6; ++s) bus.addDevice(test::WithSerial(s));
    EXPECT_EQ(DiscoverDevices(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(CommandChannel.slots[i].serial, i + 1);
    EXPECT_EQ(bus.openHandles(), 5);
}

TEST_F(DiscoveryTest, FallbackProductIdOnlyWhenNoRegularDeviceExists) {
    sim::SimConfig fallback = test::WithSerial(0xF8);
    fallback.usbProductId = usb::FallbackProductId;
    bus.addDevice(fallback);
    EXPECT_EQ(DiscoverDevices(), 1);
    EXPECT_EQ(CommandChannel.slots[0].serial, 0xF8);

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
        return productId == usb::ProductId ? list : hid::DeviceList{};
    }
    hid::Device* openPath(const std::string& path) override {
        opened.push_back(path);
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
    backend.list = {collection("a", 0xFF00, 2, L"1"), collection("b", 0xFF01, 1, L"2"),
                    collection("c", 0xFF00, 0, L"3"), collection("d", 0xFF00, 1, L"4")};
    EXPECT_EQ(DiscoverDevices(), 1);
    EXPECT_EQ(backend.opened, std::vector<std::string>{"d"});
    EXPECT_EQ(CommandChannel.slots[0].serial, 4);
    CloseAllDevices();
}

TEST(DiscoveryRules, DataInterfacesAcceptUsagesUpToFourWithTheSerial) {
    ListBackend backend;
    sim::ScopedBackend installed(backend);
    backend.addDevice();
    backend.list = {collection("u2", 0xFF00, 2, L"AB"),    collection("u5", 0xFF00, 5, L"AB"),
                    collection("other", 0xFF00, 0, L"AC"), collection("u1", 0xFF00, 1, L"0xab"),
                    collection("page", 0xFF02, 3, L"AB"),  collection("u4", 0xFF00, 4, L"ab"),
                    collection("u0", 0xFF00, 0, L"AB"),    collection("u3", 0xFF00, 3, L"AB")};
    DataChannelSearch found = OpenDataInterfaces(usb::VendorId, usb::ProductId, usb::UsagePage, 0xAB);
    EXPECT_EQ(found.count, 4);
    // Four collections besides the command interface: it is left out.
    EXPECT_EQ(backend.opened, (std::vector<std::string>{"u2", "u4", "u0", "u3"}));
    for (int i = 0; i < found.count; ++i) backend.close(found.handles[i]);

    // With only three others, the command interface makes up the fourth.
    backend.opened.clear();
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
        {L"1A2B3C4D", 0x1A2B3C4D},
        {L"  0x10", 0x10},
        {L"ff", 0xFF},
        {L"12G4", 0x12},
        {L"serial", 0},
        {L"", 0},
        {L"-1", -1},
        {L"+7f", 0x7F},
        {L"0x", 0},
        {L"FFFFFFFF", -1},
        {L"\t0XDEAD", 0xDEAD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSerial(c.text), c.value) << std::string(c.text, c.text + wcslen(c.text));
}

}  // namespace

// ---------------------------------------------------------------------------
// access

// Discovery of Zolts this program may not or should not open: a device node
// the user has no access to, a Zolt another program has open, and Zolts this
// program did not ask for. None is touched; each slot says why, and the user
// is told what to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "device/commandChannel.h"
#include "device/operations.h"
#include "device/protocol.h"
#include "device/zolt.h"
#include "support/forkedChild.h"
#include "support/scratchDirectory.h"
#include "support/simFixture.h"

namespace {

// A bus whose command interfaces are locked like hidraw nodes (each path has
// a file of its own that stands in for the node) and on which one path
// cannot be opened for a reason other than access.
class RefusingBus : public sim::SimBus {
  public:
    std::string refused;
    test::ScratchDirectory nodes;

    hid::Device* openPath(const std::string& path) override {
        return path == refused ? nullptr : sim::SimBus::openPath(path);
    }
    DeviceLock::Result lock(const std::string& path) override {
        std::string node = path;
        for (char& c : node)
            if (c == ':') c = '_';
        node = nodes.file(node);
        std::ofstream(node, std::ios::app).close();
        return DeviceLock::Acquire(node);
    }
    bool unlock(const std::string& name, std::string& error) override {
        error.clear();
        DeviceLock::Release(name);
        return true;
    }
};

class AccessTest : public ::testing::Test {
  protected:
    void TearDown() override {
        CloseAllDevices();
        CommandChannel.deviceCount = 0;
    }
    ResultCode statusOf(int index) {
        Zolt z;
        test::Place(z, index);
        return LoadStatus(z);
    }

    RefusingBus bus;
    sim::ScopedBackend installed{bus};
    test::RecordingSleeper sleeper;
};

struct FailedOpen {
    const char* what;
    bool accessDenied;  // the simulated node refuses this user
    SlotProblem expected;
};

class FailedOpenTest : public AccessTest, public ::testing::WithParamInterface<FailedOpen> {};

TEST_P(FailedOpenTest, SlotSaysWhyAndTheDeviceIsNotTouched) {
    const FailedOpen& c = GetParam();
    bus.addDevice(test::WithSerial(0x11));
    bus.addDevice(test::WithSerial(0x22)).faults.accessDenied = c.accessDenied;
    if (!c.accessDenied) bus.refused = "sim:1:1";

    ASSERT_EQ(DiscoverDevices(), 2);
    EXPECT_NE(CommandHandle(0), nullptr);
    EXPECT_EQ(AccessProblem(0), SlotProblem::None);
    EXPECT_EQ(AccessProblemText(0), L"");
    EXPECT_EQ(CommandHandle(1), nullptr);
    EXPECT_EQ(AccessProblem(1), c.expected);
    EXPECT_EQ(CommandChannel.slots[1].serial, 0x22);
    EXPECT_EQ(CommandChannel.slots[1].path, "sim:1:1");
    // A Zolt this program did not open is not kept from others either.
    EXPECT_FALSE(CommandChannel.slots[1].locked);
    EXPECT_TRUE(CommandChannel.slots[0].locked);
    EXPECT_TRUE(DeviceLock::Holds(CommandChannel.slots[0].lockName));

    EXPECT_EQ(statusOf(1), Result::CommunicationError);
    EXPECT_TRUE(bus.device(1).requests.empty());
    EXPECT_EQ(statusOf(0), Result::Success);

    std::wstring text = AccessProblemText(1);
    if (c.expected == SlotProblem::AccessDenied) {
        EXPECT_NE(text.find(L"device node sim:1:1."), std::wstring::npos) << ToNarrow(text);
        EXPECT_NE(text.find(L"70-qel-zolt.rules"), std::wstring::npos);
        EXPECT_NE(text.find(L"sudo udevadm control --reload-rules\n"), std::wstring::npos);
        EXPECT_NE(text.find(L"sudo udevadm trigger --subsystem-match=hidraw"), std::wstring::npos);
    } else {
        EXPECT_EQ(text, L"") << ToNarrow(text);
    }

    // Once the user has access (the rule installed, the node back), trying
    // again opens it; a failure of another kind is left to rediscovery.
    bus.device(1).faults.accessDenied = false;
    bus.refused.clear();
    EXPECT_EQ(ReopenDevice(1), c.accessDenied);
    if (c.accessDenied) {
        EXPECT_EQ(AccessProblem(1), SlotProblem::None);
        EXPECT_EQ(AccessProblemText(1), L"");
        EXPECT_EQ(statusOf(1), Result::Success);
        EXPECT_TRUE(DeviceLock::Holds(CommandChannel.slots[1].lockName));
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedOpenTest,
                         ::testing::Values(FailedOpen{"permission", true, SlotProblem::AccessDenied},
                                           FailedOpen{"other", false, SlotProblem::OpenFailed}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(AccessTest, ZoltOfAnotherProgramIsListedAsInUseAndLeftAlone) {
    bus.addDevice(test::WithSerial(0x11));
    bus.addDevice(test::WithSerial(0x22));
    // The other program sees only the second Zolt and keeps it open.
    test::ForkedChild other([&](test::ForkedChild& self) {
        bus.device(0).plugged = false;
        int found = DiscoverDevices();
        self.Tell(std::to_string(found) + (CommandHandle(0) ? " open" : " closed"));
        self.WaitForParent();
        CloseAllDevices();
    });
    ASSERT_EQ(other.Hear(), "1 open");

    ASSERT_EQ(DiscoverDevices(), 2);
    EXPECT_NE(CommandHandle(0), nullptr);
    EXPECT_EQ(CommandHandle(1), nullptr);
    EXPECT_EQ(AccessProblem(1), SlotProblem::InUse);
    const std::string otherName = test::ProcessName(other.pid());
    EXPECT_EQ(CommandChannel.slots[1].holder.program, otherName);
    EXPECT_EQ(CommandChannel.slots[1].holder.pid, other.pid());
    EXPECT_EQ(bus.openHandles(), 1);  // the second Zolt was never opened here
    EXPECT_EQ(statusOf(1), Result::CommunicationError);
    EXPECT_TRUE(bus.device(1).requests.empty());

    std::wstring text = AccessProblemText(1);
    EXPECT_NE(text.find(L"in use by another program: " + ToWide(otherName) + L" (process " +
                        std::to_wstring(other.pid()) + L")"),
              std::wstring::npos)
        << ToNarrow(text);

    // Not while the other program has it; as soon as it lets go.
    EXPECT_FALSE(ReopenDevice(1));
    EXPECT_EQ(AccessProblem(1), SlotProblem::InUse);
    other.Release();
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_TRUE(ReopenDevice(1));
    EXPECT_EQ(AccessProblem(1), SlotProblem::None);
    EXPECT_EQ(statusOf(1), Result::Success);

    // Now this program holds both, through rediscovery too, and lets go on close.
    DiscoverDevices();
    test::ForkedChild later([&](test::ForkedChild& self) {
        DiscoverDevices();
        self.Tell(std::to_string(static_cast<int>(AccessProblem(0))) + " " +
                  std::to_string(static_cast<int>(AccessProblem(1))));
        self.WaitForParent();
        CloseAllDevices();
        self.Tell(CommandHandle(0) == nullptr && DiscoverDevices() == 2 && CommandHandle(0) &&
                          CommandHandle(1)
                      ? "both open"
                      : "not open");
    });
    const std::string inUse = std::to_string(static_cast<int>(SlotProblem::InUse));
    EXPECT_EQ(later.Hear(), inUse + " " + inUse);
    CloseAllDevices();
    later.Release();
    EXPECT_EQ(later.Hear(), "both open");
}

TEST_F(AccessTest, OnlyTheZoltAskedForIsOpenedAndKeptFromOthers) {
    bus.addDevice(test::WithSerial(0x11));
    bus.addDevice(test::WithSerial(0x22));
    // Another program works on Zolt 0 alone.
    test::ForkedChild other([&](test::ForkedChild& self) {
        const int found = DiscoverDevices(0);
        self.Tell(std::to_string(found) + (CommandHandle(0) ? " open" : " closed") +
                  (CommandHandle(1) ? " open" : " closed"));
        self.WaitForParent();
        CloseAllDevices();
    });
    ASSERT_EQ(other.Hear(), "2 open closed");

    // This one asks for Zolt 1: it gets it, and Zolt 0 is only listed.
    ASSERT_EQ(DiscoverDevices(1), 2);
    EXPECT_EQ(CommandHandle(0), nullptr);
    EXPECT_EQ(AccessProblem(0), SlotProblem::NotOpened);
    EXPECT_EQ(AccessProblemText(0), L"");
    EXPECT_NE(CommandHandle(1), nullptr);
    EXPECT_TRUE(CommandChannel.slots[1].locked);
    EXPECT_FALSE(CommandChannel.slots[0].locked);
    EXPECT_EQ(statusOf(1), Result::Success);
    EXPECT_EQ(bus.openHandles(), 1);
    EXPECT_TRUE(bus.device(0).requests.empty());

    // Listing alone opens and locks nothing; asking for Zolt 0 then finds
    // it in use by the other program.
    ASSERT_EQ(DiscoverDevices(ListOnly), 2);
    EXPECT_EQ(AccessProblem(0), SlotProblem::NotOpened);
    EXPECT_EQ(AccessProblem(1), SlotProblem::NotOpened);
    EXPECT_EQ(bus.openHandles(), 0);
    EXPECT_FALSE(ReopenDevice(0));
    EXPECT_EQ(AccessProblem(0), SlotProblem::InUse);
    EXPECT_EQ(CommandChannel.slots[0].holder.pid, other.pid());
    EXPECT_TRUE(ReopenDevice(1));
    other.Release();
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_TRUE(ReopenDevice(0));
}

TEST_F(AccessTest, UnknownHolderIsStillNamedAsAnotherProgram) {
    bus.addDevice(test::WithSerial(0x33));
    ASSERT_EQ(DiscoverDevices(), 1);
    CommandChannel.slots[0].problem = SlotProblem::InUse;
    CommandChannel.slots[0].holder = {};
    EXPECT_EQ(AccessProblemText(0).rfind(L"This Qel Zolt is in use by another program.\n\n", 0), 0u);
    EXPECT_EQ(AccessProblemText(-1), L"");
    EXPECT_EQ(AccessProblemText(MaxDevices), L"");
}

// Where the udev rule is decides what the no-access text tells: installed
// (by the package, or copied to /etc), only the reload is left to do; in a
// build tree, the rule has to be copied from the source tree first.
TEST(AccessDeniedText, NamesTheRuleWhereItIs) {
    struct Case {
        std::vector<std::string> folders;  // where a rule file lies under the root
        std::string found;                 // the one that counts, or "" for none
    };
    const Case cases[] = {
        {{}, ""},
        {{"/usr/lib/udev/rules.d"}, "/usr/lib/udev/rules.d"},
        {{"/lib/udev/rules.d"}, "/lib/udev/rules.d"},
        {{"/etc/udev/rules.d"}, "/etc/udev/rules.d"},
        // udev takes a rule in /etc over the packaged one of the same name.
        {{"/usr/lib/udev/rules.d", "/etc/udev/rules.d"}, "/etc/udev/rules.d"},
    };
    const std::wstring opening =
        L"This Qel Zolt cannot be opened: you have no access to its device node /dev/hidraw3.\n\n"
        L"The udev rule 70-qel-zolt.rules gives the user at the computer access to Qel Zolts.\n";
    for (const Case& c : cases) {
        test::ScratchDirectory root;
        for (const std::string& folder : c.folders) {
            std::filesystem::create_directories(root.path() + folder);
            std::ofstream(root.path() + folder + "/70-qel-zolt.rules") << "# rule\n";
        }
        const std::string rule = InstalledUdevRule(root.path());
        SCOPED_TRACE(c.found.empty() ? "no rule" : c.found);
        EXPECT_EQ(rule, c.found.empty() ? "" : root.path() + c.found + "/70-qel-zolt.rules");

        const std::wstring text = AccessDeniedText("/dev/hidraw3", rule);
        EXPECT_EQ(text.rfind(opening, 0), 0u) << ToNarrow(text);
        const std::wstring rest = text.substr(opening.size());
        if (c.found.empty()) {
            EXPECT_EQ(rest,
                      L"Install it, reload the rules and plug the Zolt in again:\n\n"
                      L"sudo cp resources/70-qel-zolt.rules /etc/udev/rules.d/\n"
                      L"sudo udevadm control --reload-rules\n"
                      L"sudo udevadm trigger --subsystem-match=hidraw\n\n"
                      L"A Qel package installs the rule itself; then the last two commands are enough.");
        } else {
            EXPECT_EQ(rest, L"It is installed as " + ToWide(rule) +
                                L". Reload the rules and plug the Zolt in again:\n\n"
                                L"sudo udevadm control --reload-rules\n"
                                L"sudo udevadm trigger --subsystem-match=hidraw");
        }
    }
}

// A folder under the rule's name is not an installed rule.
TEST(AccessDeniedText, AFolderIsNotTheRule) {
    test::ScratchDirectory root;
    std::filesystem::create_directories(root.path() + "/usr/lib/udev/rules.d/70-qel-zolt.rules");
    EXPECT_EQ(InstalledUdevRule(root.path()), "");
}

}  // namespace

// ---------------------------------------------------------------------------
// status

#include <gtest/gtest.h>

#include "device/commandChannel.h"
#include "device/zolt.h"
#include "support/simFixture.h"

namespace {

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
    EXPECT_EQ(s.firmwareBuild, c.legacyLayout ? 0 : 0x1234);
    EXPECT_EQ(s.productName, c.productName);
}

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
    EXPECT_EQ(loadStatus(0).productName, L"ABCDEFGHIJKLMNOPQRSTUVWX");
}

TEST_F(StatusTest, AFailedIdentifyKeepsTheVersionFlags) {
    sim::SimConfig config;
    config.icdMinor = 0x10;
    bus.addDevice(config).faults.readErrorAfter = 1;
    DiscoverDevices();
    Zolt z;
    z.deviceIndex = 0;
    EXPECT_EQ(QueryVersion(z), 0);
    EXPECT_EQ(Identify(z), 2);
    EXPECT_EQ(z.status.flags, ZoltFlag::IncompatibleIcd);
    EXPECT_EQ(z.status.productName, L"unknown");
}

TEST(Products, KnownModels) {
    ASSERT_NE(FindProduct(0x2701), nullptr);
    EXPECT_STREQ(FindProduct(0x2701)->name, L"Qel Mini");
    EXPECT_EQ(FindProduct(0x2701)->fileCapacity, 4190208u);
    EXPECT_EQ(FindProduct(0xA216)->fileCapacity, LargestFileCapacity);
    EXPECT_EQ(FindProduct(0x1200), nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// dataChannel

// Data channels and answers on a bus that, like the kernel's hidraw, hands
// each answer to every open handle of its collection: which collections carry
// file transfers, stale answers left on a handle, and the whole flow of load,
// save and retrieve on top of that.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "device/commandChannel.h"
#include "device/operations.h"
#include "device/settingsTransfer.h"
#include "device/zolt.h"
#include "fileStoreTestData.h"
#include "support/simFixture.h"

namespace {

class DataChannelTest : public test::SimTest {
  protected:
    sim::SimulatedZolt& addDevice(int collections = 5) {
        sim::SimConfig config;
        config.collections = collections;
        sim::SimulatedZolt& device = bus.addDevice(config);
        device.flash.store(3, "engine.wav", test::Wav(11025, 8, 5000, 1));
        return device;
    }

    void connect(Zolt& z) {
        ASSERT_EQ(DiscoverDevices(), 1);
        test::Place(z);
    }

    // Opens one more handle on a collection of device 0, as another program would.
    hid::Device* openExtra(int usage) {
        for (const hid::DeviceInfo& info : hid::backend().enumerate(usb::VendorId, usb::ProductId))
            if (info.usage == usage) return hid::backend().openPath(info.path);
        return nullptr;
    }

    static std::array<uint8_t, 64> versionQuery() {
        std::array<uint8_t, 64> q{Cmd::Version};
        std::copy(Guard::Version.begin(), Guard::Version.end(), q.begin() + 1);
        return q;
    }
};

bool IsFileCommand(uint8_t code) {
    return code >= Cmd::OpenFile && code <= Cmd::EraseAll;
}

// Load, add a file and edit an action, save, then load afresh and retrieve the
// file with its bytes compared, and check the device is still there. With five
// collections the command interface carries no file traffic at all; with four
// it has to be a data channel too, and the copies of every answer on it must
// not confuse either side.
class WholeFlowTest : public DataChannelTest, public testing::WithParamInterface<int> {};

TEST_P(WholeFlowTest, LoadEditSaveRetrieve) {
    const int collections = GetParam();
    sim::SimulatedZolt& device = addDevice(collections);
    Zolt zolt;
    connect(zolt);
    ASSERT_EQ(LoadConfiguration(zolt), Result::Success);
    ASSERT_EQ(zolt.fileStore.channelCount, 4);

    std::vector<uint8_t> added = test::Wav(22050, 16, 10000, 5);  // every slot carries a part
    int id = zolt.workingConfig.AddFile(test::MakeRecord("added.wav", added));
    zolt.workingConfig.actions.at(1, 2).command = 3;
    ASSERT_EQ(SaveConfiguration(zolt), Result::Success);
    ASSERT_NE(device.flash.find(id), nullptr);
    EXPECT_EQ(device.flash.find(id)->bytes, added);
    EXPECT_TRUE(zolt.deviceConfig.equals(zolt.workingConfig));

    Zolt again;
    connect(again);
    ASSERT_EQ(LoadConfiguration(again), Result::Success);
    ASSERT_EQ(RetrieveFiles(again), Result::Success);
    const FileRecord* fetched = again.workingConfig.findRecord(id);
    ASSERT_NE(fetched, nullptr);
    ASSERT_TRUE(fetched->hasData());
    EXPECT_EQ(*fetched->data, added);
    EXPECT_EQ(*again.workingConfig.findRecord(3)->data, device.flash.find(3)->bytes);
    EXPECT_EQ(again.workingConfig.actions.at(1, 2).command, 3);
    EXPECT_EQ(CheckPresence(again), Result::Success);

    // Chunks went over four collections; with five, none over the command interface.
    std::set<int> chunkUsages;
    for (const sim::LoggedRequest& r : device.requests) {
        if (r.bytes[0] == Cmd::WriteChunk || r.bytes[0] == Cmd::ReadChunk) chunkUsages.insert(r.usage);
        if (collections == 5) {
            EXPECT_FALSE(r.usage == 1 && IsFileCommand(r.bytes[0])) << int(r.bytes[0]);
        }
    }
    EXPECT_EQ(chunkUsages, collections == 5 ? (std::set<int>{0, 2, 3, 4}) : (std::set<int>{0, 1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Collections, WholeFlowTest, testing::Values(5, 4),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Collections";
                         });

// Another handle of the command interface makes the device answer; the copy
// of that answer waits on the command handle, and on a data handle of the
// same collection. Neither request that follows takes it for its own.
TEST_F(DataChannelTest, AnAnswerQueuedBeforeTheRequestIsNotTakenForItsAnswer) {
    sim::SimulatedZolt& device = addDevice(4);
    Zolt zolt;
    connect(zolt);
    ASSERT_EQ(LoadStatus(zolt), Result::Success);
    device.requests.clear();

    hid::Device* extra = openExtra(1);
    ASSERT_NE(extra, nullptr);
    std::array<uint8_t, 64> query = versionQuery();
    for (int i = 0; i < 3; ++i) ASSERT_GT(my_hid_write(extra, query.data(), 64), 0);

    EXPECT_EQ(ReadName(zolt), Result::Success);
    EXPECT_EQ(zolt.deviceConfig.nameText(), "My Zolt");
    EXPECT_EQ(zolt.fileStore.ReadFileCount(), 1);
    EXPECT_EQ(zolt.fileStore.status, 0);
    EXPECT_TRUE(zolt.fileStore.FileExists(3));
    hid::backend().close(extra);
}

TEST_F(DataChannelTest, AHandleKeepsAtMostSixtyThreeUnreadAnswers) {
    addDevice();
    hid::Device* reader = openExtra(2);
    hid::Device* writer = openExtra(2);
    ASSERT_TRUE(reader && writer);
    std::array<uint8_t, 64> query = versionQuery();
    for (int i = 0; i < 70; ++i) ASSERT_GT(my_hid_write(writer, query.data(), 64), 0);
    EXPECT_EQ(hid::Drain(reader), static_cast<int>(sim::SimBus::QueueLimit));
    EXPECT_EQ(hid::Drain(reader), 0);
    EXPECT_EQ(hid::Drain(writer), static_cast<int>(sim::SimBus::QueueLimit));
    hid::backend().close(reader);
    hid::backend().close(writer);
}

}  // namespace
