// Device access on the kernel's hidraw nodes: a user who may not open them is
// told which node and how to get access, and a second program leaves a Zolt
// alone while the first has it open. The test itself runs as root; the
// unprivileged user and the second program are forked children.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "device/commandChannel.h"
#include "device/protocol.h"
#include "device/text.h"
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

// What discovery finds as the unprivileged user: one line per slot, its
// problem code and the first line of what the user is told.
std::vector<std::string> DiscoverAsNobody() {
    test::ForkedChild user([](test::ForkedChild& self) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0 ||
            ::getuid() == 0) {
            self.Tell("cannot become an unprivileged user");
            return;
        }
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
            line.rfind(denied + " closed This Qel Zolt cannot be opened: you have no access to its device "
                                "node /dev/hidraw",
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

TEST_F(KernelAccessTest, SecondProgramLeavesZoltsAloneWhileTheFirstHasThem) {
    ASSERT_EQ(DiscoverDevices(), 2);
    test::ForkedChild second([](test::ForkedChild& self) {
        DeviceLock::SetProgramName("second");
        int count = DiscoverDevices();
        for (int i = 0; i < count; ++i)
            self.Tell(std::to_string(static_cast<int>(AccessProblem(i))) + " " +
                      std::to_string(CommandChannel.slots[i].holder.pid));
        CloseAllDevices();
    });
    const std::string inUse =
        std::to_string(static_cast<int>(SlotProblem::InUse)) + " " + std::to_string(::getpid());
    EXPECT_EQ(second.Hear(), inUse);
    EXPECT_EQ(second.Hear(), inUse);
    EXPECT_EQ(second.Finish(), 0);

    // The first program's exchanges are its own: exactly one query, one answer.
    Zolt z;
    z.deviceIndex = 1;
    EXPECT_EQ(CheckPresence(z), Result::Success);
    EXPECT_EQ(Environment->zoltsim().count(1, Cmd::Version), (std::array<int, 5>{0, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace kerneltest
