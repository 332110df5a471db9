// The state file of simulated Zolts between programs: it is their lock, a
// program reloads the devices when it takes them and writes back only what
// changed while it had them, keeping everything else the file holds; reading
// or being refused writes nothing, and a write that fails is reported.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "device/commandChannel.h"
#include "device/fileStore.h"
#include "device/operations.h"
#include "device/zolt.h"
#include "simulator/simPersistence.h"
#include "support/forkedChild.h"
#include "support/scratchDirectory.h"
#include "support/simFixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

sim::SimulateOptions Options(const std::string& text) {
    sim::SimulateOptions options;
    std::string error;
    EXPECT_TRUE(sim::ParseSimulateOptions(text, options, error)) << error;
    return options;
}

class StateFileTest : public ::testing::Test {
  protected:
    // Devices with serial numbers 1 and 2 on the bus; the file also holds 3,
    // which this program does not simulate.
    void SetUp() override {
        sim::SimBus all;
        std::string error;
        ASSERT_TRUE(sim::StartSimulation(Options("serial=1+serial=2+serial=3,state=" + state), all, error))
            << error;
        all.device(2).settings.treble = 0x33;
        ASSERT_TRUE(sim::SaveSimulation(Options("serial=1+serial=2+serial=3,state=" + state), all, error));
        ASSERT_EQ(::chmod(state.c_str(), 0600), 0);
        ASSERT_TRUE(sim::StartSimulation(Options("serial=1+serial=2,state=" + state), bus, error)) << error;
        bus.keeper = &keeper;
    }
    void TearDown() override { CloseAllDevices(); }

    std::vector<sim::SavedDevice> Saved() {
        std::vector<sim::SavedDevice> saved;
        std::string error;
        EXPECT_TRUE(sim::ReadStateFile(state, saved, error)) << error;
        return saved;
    }

    test::ScratchDirectory dir;
    const std::string state = dir.file("zolts.state");
    sim::SimBus bus;
    sim::StateKeeper keeper{state};
    sim::ScopedBackend installed{bus};
    test::RecordingSleeper sleeper;
};

TEST_F(StateFileTest, TakingReloadsAndLettingGoWritesOnlyWhatChanged) {
    const std::vector<sim::SavedDevice> before = Saved();
    ASSERT_EQ(before.size(), 3u);

    // Another program takes the Zolts, changes the second and lets go.
    test::ForkedChild other([&](test::ForkedChild& self) {
        const int found = DiscoverDevices();
        bus.device(1).settings.bass = 0x11;
        CloseAllDevices();
        self.Tell(std::to_string(found) + " " + TakeReleaseProblem());
    });
    ASSERT_EQ(other.Hear(), "2 ");
    EXPECT_EQ(other.Finish(), 0);
    const std::vector<sim::SavedDevice> afterOther = Saved();
    ASSERT_EQ(afterOther.size(), 3u);
    EXPECT_EQ(afterOther[0].bytes, before[0].bytes);
    EXPECT_NE(afterOther[1].bytes, before[1].bytes);
    EXPECT_EQ(afterOther[2].bytes, before[2].bytes);

    // This program held an old copy: taking the Zolts reloads them.
    EXPECT_NE(bus.device(1).settings.bass, 0x11);
    ASSERT_EQ(DiscoverDevices(), 2);
    EXPECT_EQ(bus.device(1).settings.bass, 0x11);

    bus.device(0).settings.bass = 0x22;
    CloseAllDevices();
    EXPECT_EQ(TakeReleaseProblem(), "");
    const std::vector<sim::SavedDevice> after = Saved();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].serial, 1u);
    EXPECT_EQ(after[0].settings.bass, 0x22);
    // The other program's change and the device this one does not simulate
    // stay exactly as they were.
    EXPECT_EQ(after[1].bytes, afterOther[1].bytes);
    EXPECT_EQ(after[2].bytes, before[2].bytes);
    EXPECT_EQ(after[2].settings.treble, 0x33);
    // The file keeps its permissions.
    EXPECT_EQ(fs::status(state).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"zolts.state"});
}

TEST_F(StateFileTest, ReadingOrBeingRefusedWritesNothing) {
    const std::vector<uint8_t> bytes = Bytes(state);
    const ino_t inode = Inode(state);
    // Reading only: the Zolts are taken and let go, unchanged.
    ASSERT_EQ(DiscoverDevices(), 2);
    Zolt zolt;
    test::Place(zolt, 0);
    ASSERT_EQ(LoadStatus(zolt), Result::Success);
    CloseAllDevices();
    EXPECT_EQ(TakeReleaseProblem(), "");
    EXPECT_EQ(Inode(state), inode);

    // Held by another program: this one is refused and leaves the file alone.
    test::ForkedChild other([&](test::ForkedChild& self) {
        const int found = DiscoverDevices();
        self.Tell(std::to_string(found) + (CommandHandle(0) ? " open" : " closed"));
        self.WaitForParent();
        CloseAllDevices();
    });
    ASSERT_EQ(other.Hear(), "2 open");
    ASSERT_EQ(DiscoverDevices(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(AccessProblem(i), SlotProblem::InUse) << i;
        EXPECT_EQ(CommandChannel.slots[i].holder.pid, other.pid());
    }
    bus.device(0).settings.bass = 0x44;  // not this program's to keep
    CloseAllDevices();
    EXPECT_EQ(TakeReleaseProblem(), "");
    other.Release();
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_EQ(Inode(state), inode);
    EXPECT_EQ(Bytes(state), bytes);
}

TEST_F(StateFileTest, WriteThatFailsIsReported) {
    ASSERT_EQ(DiscoverDevices(), 2);
    bus.device(0).settings.bass = 0x55;
    // The folder goes while the Zolts are held: nothing can be written there.
    fs::remove_all(dir.path());
    CloseAllDevices();
    const std::string problem = TakeReleaseProblem();
    EXPECT_EQ(problem.rfind("cannot write the simulation state file " + state + ": ", 0), 0u) << problem;
    EXPECT_EQ(TakeReleaseProblem(), "");
}

TEST_F(StateFileTest, NewStateFileIsMadeAsTheLockAndFilledOnlyByAChange) {
    const std::string fresh = dir.file("new.state");
    sim::StateKeeper freshKeeper{fresh};
    bus.keeper = &freshKeeper;
    ASSERT_EQ(DiscoverDevices(), 2);
    ASSERT_TRUE(fs::exists(fresh));
    EXPECT_EQ(fs::file_size(fresh), 0u);
    CloseAllDevices();
    EXPECT_EQ(fs::file_size(fresh), 0u);

    ASSERT_EQ(DiscoverDevices(), 2);
    bus.device(1).settings.bass = 0x66;
    CloseAllDevices();
    std::vector<sim::SavedDevice> saved;
    std::string error;
    ASSERT_TRUE(sim::ReadStateFile(fresh, saved, error)) << error;
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].serial, 2u);
    EXPECT_EQ(saved[0].settings.bass, 0x66);

    // A link to nothing is not followed to make the file somewhere else.
    fs::create_symlink(dir.file("elsewhere"), dir.file("dangling.state"));
    sim::StateKeeper dangling{dir.file("dangling.state")};
    bus.keeper = &dangling;
    testing::internal::CaptureStderr();
    ASSERT_EQ(DiscoverDevices(), 2);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(AccessProblem(0), SlotProblem::OpenFailed);
    EXPECT_NE(told.find("is a link to nothing"), std::string::npos) << told;
    EXPECT_FALSE(fs::exists(dir.file("elsewhere")));
    CloseAllDevices();
    bus.keeper = &keeper;
}

// A state file that is no regular file is refused with a message, never read
// without end or waited for.
struct NotAFile {
    const char* name;
    std::function<std::string(const test::ScratchDirectory&)> make;
    const char* message;
};

class StateFileThatIsNotAFile : public ::testing::TestWithParam<NotAFile> {};

TEST_P(StateFileThatIsNotAFile, IsRefusedWithAMessage) {
    test::ScratchDirectory dir;
    const std::string path = GetParam().make(dir);
    std::string error;
    sim::SimBus bus;
    EXPECT_FALSE(sim::StartSimulation(Options("state=" + path), bus, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;

    // Put in the file's place after the start, it is refused when the Zolts
    // are taken.
    sim::SimBus started;
    sim::StateKeeper keeper{path};
    started.addDevice();
    started.keeper = &keeper;
    sim::ScopedBackend installed{started};
    testing::internal::CaptureStderr();
    ASSERT_EQ(DiscoverDevices(), 1);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CommandHandle(0), nullptr);
    EXPECT_EQ(AccessProblem(0), SlotProblem::OpenFailed);
    EXPECT_NE(told.find("the simulation state file " + path + " is not a regular file"), std::string::npos)
        << told;
    CloseAllDevices();
}

INSTANTIATE_TEST_SUITE_P(Kinds, StateFileThatIsNotAFile,
                         ::testing::Values(NotAFile{"folder",
                                                    [](const test::ScratchDirectory& d) {
                                                        fs::create_directory(d.file("state"));
                                                        return d.file("state");
                                                    },
                                                    "it is a folder"},
                                           NotAFile{"device",
                                                    [](const test::ScratchDirectory&) {
                                                        return std::string("/dev/zero");
                                                    },
                                                    "it is not a regular file"},
                                           NotAFile{"fifo",
                                                    [](const test::ScratchDirectory& d) {
                                                        ::mkfifo(d.file("state").c_str(), 0600);
                                                        return d.file("state");
                                                    },
                                                    "it is not a regular file"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
