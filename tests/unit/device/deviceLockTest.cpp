// The per-device lock between programs: a second program sees who holds a
// Zolt, a holder that ends in any way leaves no stale lock behind, and the
// lock folder and files cannot be turned against the user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "device/deviceLock.h"
#include "support/forkedChild.h"

namespace {

namespace fs = std::filesystem;
using DeviceLock::Outcome;

// Asks from a second program what taking name gives there.
std::string OutcomeElsewhere(const std::string& name) {
    test::ForkedChild probe([&](test::ForkedChild& self) {
        DeviceLock::Result r = DeviceLock::Acquire(name);
        self.Tell(r.outcome == Outcome::Acquired ? "acquired"
                  : r.outcome == Outcome::HeldByOther
                      ? "held " + std::to_string(r.holder.pid) + " " + r.holder.program
                      : "unavailable " + r.error);
        if (r.outcome == Outcome::Acquired) DeviceLock::Release(name);
    });
    return probe.Hear();
}

class DeviceLockTest : public ::testing::Test {
  protected:
    test::ScopedRuntimeFolder runtime;
};

// A holder that ends in any of these ways gives the Zolt back.
enum class Ending { Releases, ExitsHolding, Crashes };

class HolderEnding : public DeviceLockTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(HolderEnding, SecondProgramSeesTheHolderThenGetsTheLock) {
    const std::string name = "usb-zolt-1A2B3C4D";
    test::ForkedChild holder([&](test::ForkedChild& self) {
        DeviceLock::SetProgramName("qelctl");
        DeviceLock::Result r = DeviceLock::Acquire(name);
        self.Tell(r.outcome == Outcome::Acquired ? "locked" : "failed " + r.error);
        self.WaitForParent();
        if (GetParam() == Ending::Releases) {
            DeviceLock::Release(name);
            self.Tell("released");
            self.WaitForParent();
        }
    });
    ASSERT_EQ(holder.Hear(), "locked");

    DeviceLock::Result mine = DeviceLock::Acquire(name);
    EXPECT_EQ(mine.outcome, Outcome::HeldByOther);
    EXPECT_EQ(mine.holder.program, "qelctl");
    EXPECT_EQ(mine.holder.pid, holder.pid());
    EXPECT_FALSE(DeviceLock::Holds(name));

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
    mine = DeviceLock::Acquire(name);
    EXPECT_EQ(mine.outcome, Outcome::Acquired) << mine.error;
    EXPECT_TRUE(DeviceLock::Holds(name));
    // Now the other way round: this program is named to the next one.
    EXPECT_EQ(OutcomeElsewhere(name), "held " + std::to_string(::getpid()) + " " + DeviceLock::ProgramName());
    DeviceLock::Release(name);
    EXPECT_EQ(OutcomeElsewhere(name), "acquired");
}

INSTANTIATE_TEST_SUITE_P(Ways, HolderEnding,
                         ::testing::Values(Ending::Releases, Ending::ExitsHolding, Ending::Crashes));

TEST_F(DeviceLockTest, TakenTwiceInOneProgramItNeedsTwoReleases) {
    const std::string name = "usb-zolt-00000005";
    ASSERT_EQ(DeviceLock::Acquire(name).outcome, Outcome::Acquired);
    ASSERT_EQ(DeviceLock::Acquire(name).outcome, Outcome::Acquired);
    DeviceLock::Release(name);
    EXPECT_TRUE(DeviceLock::Holds(name));
    EXPECT_EQ(OutcomeElsewhere(name).rfind("held ", 0), 0u);
    DeviceLock::Release(name);
    EXPECT_FALSE(DeviceLock::Holds(name));
    EXPECT_EQ(OutcomeElsewhere(name), "acquired");
    // The holder removes its file as it lets go: nothing piles up.
    EXPECT_TRUE(fs::is_empty(runtime.path()));
}

TEST_F(DeviceLockTest, LockFileNamesTheHolderAndOnlyItsOwnerMayReadIt) {
    const std::string name = "sim-test-zolt-0000BEEF";
    DeviceLock::SetProgramName("qel");
    ASSERT_EQ(DeviceLock::Acquire(name).outcome, Outcome::Acquired);
    fs::path file = fs::path(runtime.path()) / (name + ".lock");
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, std::to_string(::getpid()) + " qel");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    DeviceLock::Release(name);
    EXPECT_FALSE(fs::exists(file));
    DeviceLock::SetProgramName("");
}

TEST_F(DeviceLockTest, NamesThatCouldLeaveTheFolderAreRefused) {
    for (const char* name : {"", "../usb-zolt-1", "a/b", ".hidden", "zolt 1", "zolt\n1"}) {
        DeviceLock::Result r = DeviceLock::Acquire(name);
        EXPECT_EQ(r.outcome, Outcome::Unavailable) << name;
        EXPECT_NE(r.error.find("not allowed"), std::string::npos) << name;
    }
    EXPECT_TRUE(fs::is_empty(runtime.path()));
}

TEST_F(DeviceLockTest, PlantedLinkIsNotFollowed) {
    fs::path target = fs::path(runtime.path()) / "victim";
    std::ofstream(target) << "keep me";
    fs::create_symlink(target, fs::path(runtime.path()) / "usb-zolt-00000001.lock");

    DeviceLock::Result r = DeviceLock::Acquire("usb-zolt-00000001");
    EXPECT_EQ(r.outcome, Outcome::Unavailable);
    EXPECT_NE(r.error.find("usb-zolt-00000001.lock"), std::string::npos) << r.error;
    std::ifstream in(target);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
}

TEST_F(DeviceLockTest, RuntimeFolderOthersMayWriteIsPassedOverForAPrivateOne) {
    ::chmod(runtime.path().c_str(), 0777);
    std::string error;
    std::string folder = DeviceLock::Folder(error);
    EXPECT_EQ(folder, "/tmp/qel-" + std::to_string(::getuid())) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 077, 0u);

    ::chmod(runtime.path().c_str(), 0700);
    EXPECT_EQ(DeviceLock::Folder(error), runtime.path());
}

}  // namespace
