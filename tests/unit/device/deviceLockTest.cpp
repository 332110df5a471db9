// The per-device lock between programs: an flock on the device node itself.
// A second program sees who holds a Zolt, a holder that ends in any way
// leaves no stale lock behind, and a node is one lock whatever path names it.
// Plain files stand in for the device nodes here; the kernel's hidraw nodes
// are locked the same way in tests/kernel.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "device/deviceLock.h"
#include "support/forkedChild.h"
#include "support/scratchDirectory.h"

namespace {

namespace fs = std::filesystem;
using DeviceLock::Outcome;

// Asks from a second program what locking the node gives there.
std::string OutcomeElsewhere(const std::string& node) {
    test::ForkedChild probe([&](test::ForkedChild& self) {
        DeviceLock::Result r = DeviceLock::Acquire(node);
        self.Tell(r.outcome == Outcome::Acquired ? "acquired"
                  : r.outcome == Outcome::HeldByOther
                      ? "held " + std::to_string(r.holder.pid) + " " + r.holder.program
                      : "unavailable " + r.error);
        if (r.outcome == Outcome::Acquired) DeviceLock::Release(r.name);
    });
    return probe.Hear();
}

class DeviceLockTest : public ::testing::Test {
  protected:
    void SetUp() override { std::ofstream(node) << ""; }
    test::ScratchDirectory dir;
    const std::string node = dir.file("hidraw0");
};

// A holder that ends in any of these ways gives the Zolt back.
enum class Ending { Releases, ExitsHolding, Crashes };

class HolderEnding : public DeviceLockTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(HolderEnding, SecondProgramSeesTheHolderThenGetsTheLock) {
    test::ForkedChild holder([&](test::ForkedChild& self) {
        DeviceLock::Result r = DeviceLock::Acquire(node);
        self.Tell(r.outcome == Outcome::Acquired ? "locked" : "failed " + r.error);
        self.WaitForParent();
        if (GetParam() == Ending::Releases) {
            DeviceLock::Release(r.name);
            self.Tell("released");
            self.WaitForParent();
        }
    });
    ASSERT_EQ(holder.Hear(), "locked");

    DeviceLock::Result mine = DeviceLock::Acquire(node);
    EXPECT_EQ(mine.outcome, Outcome::HeldByOther);
    EXPECT_EQ(mine.holder.pid, holder.pid());
    EXPECT_EQ(mine.holder.program, test::ProcessName(holder.pid()));
    EXPECT_FALSE(mine.holder.program.empty());
    EXPECT_TRUE(mine.name.empty());

    switch (GetParam()) {
        case Ending::Releases:
            holder.Release();
            ASSERT_EQ(holder.Hear(), "released");
            break;
        case Ending::ExitsHolding:
            EXPECT_EQ(holder.Finish(), 0);
            break;
        case Ending::Crashes:
            holder.Kill();
            break;
    }
    mine = DeviceLock::Acquire(node);
    ASSERT_EQ(mine.outcome, Outcome::Acquired) << mine.error;
    EXPECT_TRUE(DeviceLock::Holds(mine.name));
    // Now the other way round: this program is named to the next one.
    EXPECT_EQ(OutcomeElsewhere(node),
              "held " + std::to_string(::getpid()) + " " + test::ProcessName(::getpid()));
    DeviceLock::Release(mine.name);
    EXPECT_FALSE(DeviceLock::Holds(mine.name));
    EXPECT_EQ(OutcomeElsewhere(node), "acquired");
}

INSTANTIATE_TEST_SUITE_P(Ways, HolderEnding,
                         ::testing::Values(Ending::Releases, Ending::ExitsHolding, Ending::Crashes));

TEST_F(DeviceLockTest, TakenTwiceInOneProgramItNeedsTwoReleases) {
    DeviceLock::Result first = DeviceLock::Acquire(node);
    ASSERT_EQ(first.outcome, Outcome::Acquired) << first.error;
    // Another path of the same node is the same lock.
    fs::create_symlink(node, dir.file("by-path"));
    DeviceLock::Result second = DeviceLock::Acquire(dir.file("by-path"));
    ASSERT_EQ(second.outcome, Outcome::Acquired) << second.error;
    EXPECT_EQ(second.name, first.name);
    DeviceLock::Release(first.name);
    EXPECT_TRUE(DeviceLock::Holds(first.name));
    EXPECT_EQ(OutcomeElsewhere(node).rfind("held ", 0), 0u);
    DeviceLock::Release(second.name);
    EXPECT_FALSE(DeviceLock::Holds(first.name));
    EXPECT_EQ(OutcomeElsewhere(node), "acquired");
    // Nothing was written into or beside the node.
    EXPECT_EQ(fs::file_size(node), 0u);
    EXPECT_EQ(dir.entries().size(), 2u);
}

TEST_F(DeviceLockTest, NodeMadeAnewUnderTheSamePathIsAnotherLock) {
    DeviceLock::Result old = DeviceLock::Acquire(node);
    ASSERT_EQ(old.outcome, Outcome::Acquired) << old.error;
    // The device went and another came under the same name.
    fs::remove(node);
    std::ofstream(node) << "";
    EXPECT_EQ(OutcomeElsewhere(node), "acquired");
    DeviceLock::Result now = DeviceLock::Acquire(node);
    ASSERT_EQ(now.outcome, Outcome::Acquired) << now.error;
    EXPECT_NE(now.name, old.name);
    DeviceLock::Release(old.name);
    EXPECT_EQ(OutcomeElsewhere(node).rfind("held ", 0), 0u);
    DeviceLock::Release(now.name);
}

TEST_F(DeviceLockTest, ForkedChildDoesNotInheritTheLock) {
    DeviceLock::Result mine = DeviceLock::Acquire(node);
    ASSERT_EQ(mine.outcome, Outcome::Acquired) << mine.error;
    test::ForkedChild child([&](test::ForkedChild& self) {
        DeviceLock::Result r = DeviceLock::Acquire(node);
        self.Tell(std::string(DeviceLock::Holds(mine.name) ? "holds" : "not held") + " " +
                  (r.outcome == Outcome::HeldByOther ? "held" : "taken"));
        // Letting go of what it did not take leaves the parent's lock alone.
        DeviceLock::Release(mine.name);
    });
    EXPECT_EQ(child.Hear(), "not held held");
    EXPECT_EQ(child.Finish(), 0);
    EXPECT_TRUE(DeviceLock::Holds(mine.name));
    EXPECT_EQ(OutcomeElsewhere(node).rfind("held ", 0), 0u);
    DeviceLock::Release(mine.name);
}

TEST_F(DeviceLockTest, NodeThatCannotBeOpenedIsNoLock) {
    DeviceLock::Result r = DeviceLock::Acquire(dir.file("gone"));
    EXPECT_EQ(r.outcome, Outcome::Unavailable);
    EXPECT_NE(r.error.find("gone"), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists(dir.file("gone")));
}

}  // namespace
