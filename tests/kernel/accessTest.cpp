// Device access on the kernel's hidraw nodes: a user who may not open them is
// told which node and how to get access, and a second program leaves a Zolt
// alone while the first has it open, whoever runs either of them: the lock is
// an flock on the command interface's node itself, which every user who can
// open the node sees, root included. A program locks only the Zolts it opens.
// The test itself runs as root; the unprivileged user and the other program
// are forked children.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "device/commandChannel.h"
#include "device/protocol.h"
#include "device/zolt.h"
#include "hidrawSetup.h"
#include "support/forkedChild.h"

namespace kerneltest {

namespace {

constexpr uid_t Nobody = 65534;

// The hidraw nodes of both simulated Zolts.
std::vector<std::string> ZoltNodes() {
    std::vector<std::string> nodes;
    for (int d = 0; d < 2; ++d)
        for (const hid::DeviceInfo& info : Collections(d)) nodes.push_back(info.path);
    return nodes;
}

void SetNodeMode(mode_t mode) {
    for (const std::string& node : ZoltNodes()) {
        ASSERT_EQ(::chown(node.c_str(), 0, 0), 0) << node;
        ASSERT_EQ(::chmod(node.c_str(), mode), 0) << node;
    }
}

// In a forked child: drops root for the unprivileged user; false (told) when
// that cannot be done.
bool BecomeNobody(test::ForkedChild& self) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0 || ::getuid() == 0) {
        self.Tell("cannot become an unprivileged user");
        return false;
    }
    return true;
}

// What discovery finds as the unprivileged user: one line per slot, its
// problem code and the first line of what the user is told.
std::vector<std::string> DiscoverAsNobody() {
    test::ForkedChild user([](test::ForkedChild& self) {
        if (!BecomeNobody(self)) return;
        int count = DiscoverDevices();
        for (int i = 0; i < count; ++i) {
            std::string text = ToNarrow(AccessProblemText(i));
            self.Tell(std::to_string(static_cast<int>(AccessProblem(i))) +
                      (CommandHandle(i) ? " open " : " closed ") + text.substr(0, text.find('\n')));
        }
        CloseAllDevices();
    });
    std::vector<std::string> lines;
    for (std::string line = user.Hear(); !line.empty(); line = user.Hear()) lines.push_back(line);
    EXPECT_EQ(user.Finish(), 0);
    return lines;
}

class KernelAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Environment->zoltsim().running());
        for (int d = 0; d < 2; ++d) ASSERT_TRUE(Environment->zoltsim().clear(d));
    }
    void TearDown() override {
        CloseAllDevices();
        SetNodeMode(0600);
    }
};

TEST_F(KernelAccessTest, UserWithoutAccessToTheNodesIsToldWhichNodeAndHowToGetAccess) {
    SetNodeMode(0600);
    std::vector<std::string> lines = DiscoverAsNobody();
    ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
    const std::string denied = std::to_string(static_cast<int>(SlotProblem::AccessDenied));
    for (const std::string& line : lines) {
        EXPECT_EQ(
            line.rfind(
                denied +
                    " closed This Qel Zolt cannot be opened: you have no access to its device node /dev/hidraw",
                0),
            0u)
            << line;
    }
    // Nothing reached the devices.
    for (int d = 0; d < 2; ++d)
        EXPECT_EQ(Environment->zoltsim().count(d, Cmd::Version), (std::array<int, 5>{})) << "device " << d;

    // With access (what the udev rule gives the user) the same user opens both.
    SetNodeMode(0666);
    lines = DiscoverAsNobody();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_EQ(line, "0 open ") << line;
}

// One line per slot of a discovery: problem code, open or closed, and the
// holder's process id and name as the system tells them.
std::string SlotLine(int index) {
    const DeviceSlot& slot = CommandChannel.slots[index];
    return std::to_string(static_cast<int>(slot.problem)) + (slot.handle ? " open " : " closed ") +
           std::to_string(slot.holder.pid) + " " + slot.holder.program;
}

// Who runs the first program (holding both Zolts) and the second one.
struct Programs {
    const char* name;
    bool firstIsNobody;
    bool secondIsNobody;
};

class KernelLockTest : public KernelAccessTest, public ::testing::WithParamInterface<Programs> {};

TEST_P(KernelLockTest, SecondProgramLeavesZoltsAloneWhileTheFirstHasThem) {
    const Programs& p = GetParam();
    SetNodeMode(0666);  // what the udev rule gives the user at the computer
    const bool asNobody = p.firstIsNobody;
    test::ForkedChild first([asNobody](test::ForkedChild& self) {
        if (asNobody && !BecomeNobody(self)) return;
        const int count = DiscoverDevices();
        self.Tell(std::to_string(count) + (CommandHandle(0) && CommandHandle(1) ? " open" : " closed"));
        self.WaitForParent();
        // Its exchanges are its own: one query, one answer.
        Zolt z;
        z.deviceIndex = 1;
        self.Tell(CheckPresence(z) == Result::Success ? "answered" : "no answer");
        CloseAllDevices();
    });
    ASSERT_EQ(first.Hear(), "2 open");
    const std::string holder = std::to_string(first.pid()) + " " + test::ProcessName(first.pid());

    std::vector<std::string> seen;
    if (p.secondIsNobody) {
        test::ForkedChild second([](test::ForkedChild& self) {
            if (!BecomeNobody(self)) return;
            const int count = DiscoverDevices();
            for (int i = 0; i < count; ++i) self.Tell(SlotLine(i));
            CloseAllDevices();
        });
        for (std::string line = second.Hear(); !line.empty(); line = second.Hear()) seen.push_back(line);
        EXPECT_EQ(second.Finish(), 0);
    } else {
        const int count = DiscoverDevices();
        for (int i = 0; i < count; ++i) seen.push_back(SlotLine(i));
        CloseAllDevices();
    }
    const std::string inUse = std::to_string(static_cast<int>(SlotProblem::InUse)) + " closed " + holder;
    EXPECT_EQ(seen, (std::vector<std::string>{inUse, inUse}));
    // Nothing of the second program reached the devices.
    for (int d = 0; d < 2; ++d)
        EXPECT_EQ(Environment->zoltsim().count(d, Cmd::Version), (std::array<int, 5>{})) << "device " << d;

    first.Release();
    EXPECT_EQ(first.Hear(), "answered");
    EXPECT_EQ(first.Finish(), 0);
    EXPECT_EQ(Environment->zoltsim().count(1, Cmd::Version), (std::array<int, 5>{0, 1, 0, 0, 0}));

    // Once the first program has ended, the Zolts are free again.
    ASSERT_EQ(DiscoverDevices(), 2);
    EXPECT_EQ(SlotLine(0), "0 open 0 ");
    EXPECT_EQ(SlotLine(1), "0 open 0 ");
}

INSTANTIATE_TEST_SUITE_P(Users, KernelLockTest,
                         ::testing::Values(Programs{"sameUser", false, false},
                                           Programs{"otherUserWhileRootHasThem", false, true},
                                           Programs{"rootWhileAnotherUserHasThem", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelAccessTest, ProgramLocksOnlyTheZoltItWorksOn) {
    // Another program works on Zolt 0 alone.
    test::ForkedChild other([](test::ForkedChild& self) {
        const int count = DiscoverDevices(0);
        self.Tell(std::to_string(count) + " " + SlotLine(0) + " / " + SlotLine(1));
        self.WaitForParent();
        CloseAllDevices();
    });
    EXPECT_EQ(other.Hear(),
              "2 0 open 0  / " + std::to_string(static_cast<int>(SlotProblem::NotOpened)) + " closed 0 ");

    // This one asks for Zolt 1, as "qelctl --device 1 show" does, and gets it.
    ASSERT_EQ(DiscoverDevices(1), 2);
    EXPECT_EQ(AccessProblem(0), SlotProblem::NotOpened);
    EXPECT_EQ(CommandHandle(0), nullptr);
    Zolt z;
    z.deviceIndex = 1;
    EXPECT_EQ(CheckPresence(z), Result::Success);
    EXPECT_EQ(Environment->zoltsim().count(0, Cmd::Version), (std::array<int, 5>{}));
    // Zolt 0 stays the other program's.
    EXPECT_FALSE(ReopenDevice(0));
    EXPECT_EQ(AccessProblem(0), SlotProblem::InUse);
    EXPECT_EQ(CommandChannel.slots[0].holder.pid, other.pid());
    other.Release();
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_TRUE(ReopenDevice(0));
}

}  // namespace
}  // namespace kerneltest
