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
