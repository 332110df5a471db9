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
