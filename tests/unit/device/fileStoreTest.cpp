// The file store against the simulated Zolt: portioning and passes, the
// directory in both answer layouts, single commands, and bad device answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "device/commandChannel.h"
#include "device/fileStore.h"
#include "fileStoreTestData.h"
#include "support/simFixture.h"

namespace {

// The collection each data channel of a five-collection device opens: every
// one but the command interface (usage 1).
constexpr int ChannelUsage[] = {0, 2, 3, 4};

// Tests call addDevice before open, because open reads the serial and version from the simulated
// device. GoogleTest builds a new fixture for each test, so neither the store nor its cached
// directory carries over.
class FileStoreFixture : public test::SimTest {
  protected:
    sim::SimulatedZolt& addDevice(Version icd = {3, 0x37}, uint32_t capacity = 16773120) {
        sim::SimConfig config;
        config.icdMajor = icd.major;
        config.icdMinor = icd.minor;
        config.fileCapacity = capacity;
        device = &bus.addDevice(config);
        return *device;
    }

    // Opens the store on the device's data interfaces, keeping `channels` of them.
    void open(int channels = 4) {
        // The serial and version come from the simulated device's own configuration, so the store
        // and the device agree on which protocol version applies before any command is sent.
        store.serial = ParseSerial(device->config.serialString());
        store.icdMajor = device->config.icdMajor;
        store.icdMinor = device->config.icdMinor;
        store.OpenDataChannels();
        // A fatal assertion leaves just this helper, not the calling test, so a test continues
        // after a failed open.
        ASSERT_EQ(store.channelCount, 4);
        // All four interfaces are opened first and the surplus closed afterwards. Clearing each
        // closed handle leaves no stale pointer behind the reduced channelCount.
        for (int i = channels; i < 4; ++i) {
            hid::backend().close(store.handles[i]);
            store.handles[i] = nullptr;
        }
        store.channelCount = channels;
    }

    // Describes a file the device holds but whose bytes are not loaded yet, which is the state
    // DownloadFile starts from.
    FileRecord onDeviceRecord(int id, uint32_t size) {
        FileRecord r;
        r.id = id;
        r.size = size;
        r.onDevice = true;
        return r;
    }

    // Null until addDevice runs; open and the tests dereference it without a check.
    sim::SimulatedZolt* device = nullptr;
    FileStore store;
};

// ---------------------------------------------------------------------------
// Portioning and passes

struct PortionCase {
    // Becomes the suffix of the test name, so it may hold only letters, digits and underscores and
    // must be unique within its suite.
    const char* label;
    uint32_t total;
    int channels;
    // One entry per channel, as the test indexes starts and ends by slot. Each pair is a half-open
    // range, so a start equal to its end means an empty portion.
    std::vector<uint32_t> starts;
    std::vector<uint32_t> ends;
    // All channels advance together, so the longest portion sets this number. In the 20000-byte
    // case the last slot has 20000 - 12288 = 7712 bytes, and 7712 / 61 rounds up to 127.
    int passes;
};

// WithParamInterface is mixed in instead of using TestWithParam, because the fixture already
// brings in testing::Test and a second copy of that base would be ambiguous.
class PortionTest : public FileStoreFixture, public testing::WithParamInterface<PortionCase> {};

TEST_P(PortionTest, SplitsTheFileAndMovesItBothWays) {
    const PortionCase& c = GetParam();
    addDevice();
    open(c.channels);
    std::vector<uint8_t> source = test::Pattern(c.total, c.total);

    store.SetBuffer(source.data(), source.size());
    store.total = c.total;
    // The first WriteStep sets the transfer up: it creates the file, fills the slots and enters
    // the Writing phase. It carries no file data, which is why passes are counted from the next
    // call on.
    ASSERT_EQ(store.WriteStep(7, "portion.bin"), 0);
    EXPECT_EQ(store.transferPhase, TransferPhase::Writing);
    ASSERT_EQ(store.slotCount, c.channels);
    for (int i = 0; i < c.channels; ++i) {
        EXPECT_EQ(store.slots[i].start, c.starts[i]) << "slot " << i;
        EXPECT_EQ(store.slots[i].end, c.ends[i]) << "slot " << i;
    }
    // Create, then the 500 ms the device needs before the first close.
    EXPECT_EQ(sleeper.waits, std::vector<unsigned>{500});

    int passes = 0;
    uint8_t step = 0;
    uint32_t moved = 0;
    while ((step = store.WriteStep(7, "portion.bin")) == 0) {
        ++passes;
        moved += store.lastPass;
        // Stops a store that keeps returning 0 from hanging the test; the largest case needs 4298
        // passes.
        ASSERT_LE(passes, 100000);
    }
    // The call that ends the loop also moves data, but the loop body does not see it. With 61
    // bytes on one channel the very first pass returns TransferComplete, so the body is skipped
    // and these two lines supply the whole count.
    ++passes;
    moved += store.lastPass;
    EXPECT_EQ(step, FileStatus::TransferComplete);
    EXPECT_EQ(passes, c.passes);
    EXPECT_EQ(moved, c.total);
    EXPECT_EQ(store.transferPhase, TransferPhase::Idle);
    // The second wait is absent after the setup call and present once the transfer has completed.
    EXPECT_EQ(sleeper.waits, (std::vector<unsigned>{500, 500}));

    // Each interface wrote its own portion, in chunks of at most 61 bytes; an
    // empty portion still sent one empty chunk in the first pass.
    for (int i = 0; i < c.channels; ++i) {
        uint32_t length = c.ends[i] - c.starts[i];
        uint32_t expected = c.starts[i];
        int chunks = 0;
        // The log mixes the chunks of all interfaces, so it is filtered by usage. Adding each
        // chunk's length to the expected position shows that the lengths fill the portion exactly,
        // and the stored bytes compared below show that the content landed in the right place.
        for (const sim::LoggedRequest& r : device->requestsFor(Cmd::WriteChunk)) {
            if (r.usage != ChannelUsage[i]) continue;
            EXPECT_EQ(r.bytes[2], std::min<uint32_t>(61, c.ends[i] - expected));
            expected += r.bytes[2];
            ++chunks;
        }
        EXPECT_EQ(expected, c.ends[i]);
        // Adding 60 before dividing rounds up: 7712 bytes give 7772 / 61 = 127 chunks. An empty
        // portion gives 60 / 61 = 0, which max raises to the one empty chunk.
        EXPECT_EQ(chunks, std::max<int>(1, static_cast<int>((length + 60) / 61)));
    }
    const sim::SimFile* stored = device->flash.find(7);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->bytes, source);
    EXPECT_EQ(stored->nameText(), "portion.bin");

    std::vector<uint8_t> back(c.total, 0);
    store.SetBuffer(back.data(), back.size());
    // An error status also ends this loop, so the value of step has to be checked afterwards to
    // tell completion from failure.
    while ((step = store.ReadStep(7)) == 0) {
    }
    EXPECT_EQ(step, FileStatus::TransferComplete);
    EXPECT_EQ(back, source);
    EXPECT_EQ(store.percent, 100);
}

// Inner boundaries fall on multiples of 4096 and the last slot takes the rest. With 100 bytes that
// leaves three empty slots, and the fourth sends 61 + 39 bytes in two passes. With 5000 bytes on
// two channels the first slot is the longer one: 4096 bytes need 68 chunks, while the remaining
// 904 need 15.
INSTANTIATE_TEST_SUITE_P(
    Transfers, PortionTest,
    testing::Values(
        PortionCase{"Small100OnFour", 100, 4, {0, 0, 0, 0}, {0, 0, 0, 100}, 2},
        PortionCase{"Pages20000OnFour", 20000, 4, {0, 4096, 8192, 12288}, {4096, 8192, 12288, 20000}, 127},
        PortionCase{"Exact61OnOne", 61, 1, {0}, {61}, 1},
        PortionCase{"TwoPagesOnTwo", 5000, 2, {0, 4096}, {4096, 5000}, 68},
        PortionCase{"EvenMegabyteOnFour",
                    1 << 20,
                    4,
                    {0, 262144, 524288, 786432},
                    {262144, 524288, 786432, 1048576},
                    4298}),
    [](const testing::TestParamInfo<PortionCase>& info) { return info.param.label; });

TEST_F(FileStoreFixture, WriteSendsCreateCloseOpenAndSeekInOrder) {
    addDevice();
    open(4);
    std::vector<uint8_t> source = test::Pattern(20000);
    store.SetBuffer(source.data(), source.size());
    store.total = 20000;
    ASSERT_EQ(store.WriteStep(3, std::string(40, 'n')), 0);

    const auto& q = device->requests;
    // Create, close, four opens and four seeks make ten requests. The assertion must be fatal,
    // since the checks below index up to q[9].
    ASSERT_GE(q.size(), 10u);
    // Create on interface 0 with size and the name cut to 32 bytes.
    EXPECT_EQ(q[0].usage, 0);
    EXPECT_EQ(q[0].bytes[0], Cmd::OpenFile);
    EXPECT_EQ(q[0].bytes[2], 6);
    // The size is sent high byte first: 20000 is 0x4E20, so bytes 3 to 6 are 00 00 4E 20.
    EXPECT_EQ((q[0].bytes[3] << 24) | (q[0].bytes[4] << 16) | (q[0].bytes[5] << 8) | q[0].bytes[6], 20000);
    // The name starts at byte 7, so its 32nd character sits at byte 38, and byte 39 must already
    // be zero although the name given has 40 characters.
    EXPECT_EQ(q[0].bytes[7 + 31], 'n');
    EXPECT_EQ(q[0].bytes[7 + 32], 0);
    EXPECT_EQ(q[1].bytes[0], Cmd::CloseFile);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q[2 + i].usage, ChannelUsage[i]);
        EXPECT_EQ(q[2 + i].bytes[0], Cmd::OpenFile);
        EXPECT_EQ(q[2 + i].bytes[2], 2);
        EXPECT_EQ(q[6 + i].usage, ChannelUsage[i]);
        EXPECT_EQ(q[6 + i].bytes[0], Cmd::Seek);
        // The offset is high byte first as well; slot 3 starts at 12288 = 0x3000, giving 0x30 and
        // 0x00. Two bytes are enough to compare here because all four offsets are below 65536.
        EXPECT_EQ((q[6 + i].bytes[4] << 8) | q[6 + i].bytes[5], 4096 * i);
    }
}

TEST_F(FileStoreFixture, NothingToTransferOrNoInterfaceFails) {
    addDevice();
    std::vector<uint8_t> source = test::Pattern(100);
    store.SetBuffer(source.data(), source.size());
    store.total = 100;
    EXPECT_EQ(store.WriteStep(1, "x"), FileStatus::BadAnswer);  // no interface open
    open(4);
    store.total = 0;
    EXPECT_EQ(store.WriteStep(1, "x"), FileStatus::BadAnswer);
    store.total = 200;  // more than the buffer holds
    EXPECT_EQ(store.WriteStep(1, "x"), FileStatus::BadAnswer);
    // The refusals come before any command goes out, and opening the interfaces sends none either.
    EXPECT_TRUE(device->requests.empty());
}

// ---------------------------------------------------------------------------
// Directory

class DirectoryTest : public FileStoreFixture, public testing::WithParamInterface<Version> {};

TEST_P(DirectoryTest, ReadsEntriesInTheDevicesLayout) {
    Version icd = GetParam();
    // The two layouts yield the same directory cache; this flag changes just the expected answer
    // of ReadFileAttributes further down.
    bool extended = icd.atLeastEach(Icd::ExtendedFileAnswer);
    addDevice(icd, 8384512);
    // The ids are stored out of numeric order so that the checks below can tell device order from
    // sorted order. Both sounds are stored with attributes 0, so any rate or resolution bits seen
    // later were derived from their content.
    device->flash.store(4, "beep.wav", test::Wav(11025, 8, 3000), 0x0000);
    // Role code 23 sits in the bits from 2 upward: 23 << 2 is 0x5C, so the attributes are 0x10DC.
    // EntryToRecord must turn this into role 1.
    device->flash.store(9, "script.txt", test::Pattern(700), 0x1080 | (23 << 2));
    device->flash.store(2, "song.wav", test::Wav(22050, 16, 5000), 0x0000);
    open(4);

    store.RefreshDirectory();
    EXPECT_EQ(store.fileCount, 3);
    ASSERT_EQ(store.directory[0].id, 4u);
    EXPECT_EQ(store.directory[1].id, 9u);
    EXPECT_EQ(store.directory[2].id, 2u);
    EXPECT_TRUE(store.directory[3].empty());
    // The file size includes the 44-byte WAV header, while infoB below counts the 3000 bytes of
    // sound alone.
    EXPECT_EQ(store.directory[0].size, 44u + 3000);
    EXPECT_EQ(store.directory[0].attributes, FileAttr::Rate11025 | FileAttr::Bits8);
    EXPECT_EQ(store.directory[0].infoA, 11025u);
    EXPECT_EQ(store.directory[0].infoB, 3000u);
    EXPECT_EQ(store.directory[1].infoA, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(store.directory[1].name.data())), "script.txt");
    // Position 0 is never asked for.
    for (const sim::LoggedRequest& r : device->requestsFor(Cmd::Directory)) {
        if (r.bytes[1] == 2) {
            EXPECT_GE(r.bytes[2], 1);
        }
    }

    FileRecord wav, script;
    store.EntryToRecord(0, wav);
    store.EntryToRecord(1, script);
    EXPECT_EQ(wav.id, 4);
    EXPECT_EQ(wav.sampleRate, 11025);
    EXPECT_EQ(wav.bits, 8);
    EXPECT_FALSE(wav.notAudio);
    EXPECT_TRUE(wav.onDevice);
    EXPECT_EQ(wav.nameText(), "beep.wav");
    EXPECT_EQ(wav.kind(), FileKind::Audio);
    EXPECT_TRUE(script.notAudio);
    EXPECT_EQ(script.kind(), FileKind::Script);
    EXPECT_EQ(script.role(), 1);
    // Starts with real content so the effect of an empty cache place is visible: the id becomes
    // EmptyFileId but the name stays. A caller must therefore look at the id before using the
    // other fields.
    FileRecord untouched = test::MakeRecord("keep", {1, 2, 3});
    store.EntryToRecord(5, untouched);
    EXPECT_EQ(untouched.id, EmptyFileId);
    EXPECT_EQ(untouched.nameText(), "keep");

    // 5000 samples of 16 bits take 10000 bytes, plus the header. An id the device does not hold
    // reads as size 0.
    EXPECT_EQ(store.ReadFileSize(2), 44u + 10000);
    EXPECT_EQ(store.ReadFileSize(33), 0u);
    // With the legacy layout this query returns 0 even though the cached directory entry carries
    // the attributes, so 0 does not prove that none are set.
    EXPECT_EQ(store.ReadFileAttributes(9), extended ? 0x1080 | (23 << 2) : 0);
    EXPECT_EQ(store.ReadCapacity(), 8384512u);
    EXPECT_TRUE(store.FileExists(9));
    EXPECT_FALSE(store.FileExists(10));
}

// One version on each side of the layout change, so the same checks run against both answer
// formats.
INSTANTIATE_TEST_SUITE_P(Layouts, DirectoryTest, testing::Values(Version{3, 0x37}, Version{3, 0x33}),
                         [](const testing::TestParamInfo<Version>& info) {
                             return info.param.minor >= 0x34 ? "Extended" : "Legacy";
                         });

TEST_F(FileStoreFixture, SingleCommandsReachTheDevice) {
    addDevice();
    device->flash.store(1, "a.wav", test::Wav(11025, 8, 100));
    device->flash.store(2, "b.wav", test::Wav(22050, 16, 100));
    open(4);
    store.RefreshDirectory();

    // The mask keeps the rate and resolution bits the device derives itself.
    EXPECT_EQ(store.SetFileAttributes(1, 0x0010 | FileAttr::Bits8 | 0), 0);
    EXPECT_EQ(device->flash.find(1)->attributes, 0x0010);
    EXPECT_EQ(sim::ReportedAttributes(*device->flash.find(1)), 0x0010 | 3);
    // The cached entry takes the value passed in, including the Bits8 that the device did not
    // store.
    EXPECT_EQ(store.directory[0].attributes, 0x0010 | FileAttr::Bits8);
    // Bytes 5 and 6 hold the mask 0xFFFC, whose two clear bits protect the lowest attribute bits.
    // Reading the last directory request works because setting attributes does not trigger another
    // directory query after it.
    EXPECT_EQ(device->requestsFor(Cmd::Directory).back().bytes[5], 0xFF);
    EXPECT_EQ(device->requestsFor(Cmd::Directory).back().bytes[6], 0xFC);

    EXPECT_EQ(store.SendPostWriteNotice(2), 0);
    EXPECT_EQ(device->flash.postWriteNotices, 1);
    EXPECT_EQ(store.DeleteFile(1), 0);
    EXPECT_EQ(device->flash.find(1), nullptr);
    // Deleting an id that is already gone is reported as a failure, not silently accepted.
    EXPECT_NE(store.DeleteFile(1), 0);
    EXPECT_EQ(store.EraseAllFiles(), 0);
    EXPECT_TRUE(device->flash.files.empty());
    EXPECT_EQ(device->requestsFor(Cmd::EraseAll).back().bytes[1], Guard::EraseAll[0]);
}

// ---------------------------------------------------------------------------
// Record transfers and bad answers

TEST_F(FileStoreFixture, UploadAndDownloadARecord) {
    addDevice();
    open(4);
    test::RecordingProgress progress;
    // The transfer functions advance the current phase without starting one. Without this call the
    // amounts would go to strayAdvance and phases.back() would be read from an empty vector.
    progress.StartPhase("phase", 0);
    FileRecord record = test::MakeRecord("clip.wav", test::Wav(11025, 8, 9000), FileAttr::Rate11025 | 0x0C);
    record.id = 12;

    EXPECT_EQ(UploadFile(store, record), Result::Success);
    EXPECT_TRUE(record.onDevice);
    EXPECT_EQ(progress.phases.back().advanced, static_cast<long>(record.size));
    const sim::SimFile* stored = device->flash.find(12);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->bytes, *record.data);
    // (3, 0x37) is above (3, 0x35): the post-write notice replaces the attributes.
    EXPECT_EQ(device->flash.postWriteNotices, 1);

    FileRecord copy = onDeviceRecord(12, record.size);
    EXPECT_EQ(DownloadFile(store, copy), Result::Success);
    ASSERT_TRUE(copy.hasData());
    EXPECT_EQ(*copy.data, *record.data);
    // Both transfers report into the same phase, so the amounts add up: 9044 bytes up and 9044
    // down make 18088.
    EXPECT_EQ(progress.phases.back().advanced, 2L * record.size);
    // Nothing more to do for a record that holds its data.
    size_t before = device->requests.size();
    // DownloadFile returns early because the data is present, and UploadFile because onDevice is
    // set; the unchanged request count shows that neither asks the device first.
    EXPECT_EQ(DownloadFile(store, copy), Result::Success);
    EXPECT_EQ(UploadFile(store, record), Result::Success);
    EXPECT_EQ(device->requests.size(), before);
}

TEST_F(FileStoreFixture, OlderDevicesGetTheAttributesInsteadOfTheNotice) {
    // Version (3, 0x35) itself still belongs to the older side, so this pins the boundary as
    // strictly above.
    addDevice({3, 0x35});
    open(4);
    FileRecord record = test::MakeRecord("x.txt", test::Pattern(300), 0x1080);
    // Id 0 is a valid file id, not a marker for an empty record.
    record.id = 0;
    EXPECT_EQ(UploadFile(store, record), Result::Success);
    EXPECT_EQ(device->flash.postWriteNotices, 0);
    EXPECT_EQ(device->flash.find(0)->attributes, 0x1080);
}

TEST_F(FileStoreFixture, AnUploadWhoseIdExistsSendsNoData) {
    addDevice();
    device->flash.store(5, "old.bin", test::Pattern(500));
    open(4);
    test::RecordingProgress progress;
    progress.StartPhase("phase", 1000);
    FileRecord record = test::MakeRecord("new.bin", test::Pattern(1000, 2));
    // The name and content differ from the stored file, so the id alone decides that the upload is
    // skipped.
    record.id = 5;
    EXPECT_EQ(UploadFile(store, record), Result::Success);
    EXPECT_TRUE(record.onDevice);
    EXPECT_TRUE(device->requestsFor(Cmd::WriteChunk).empty());
    EXPECT_TRUE(device->requestsFor(Cmd::OpenFile).empty());
    // The skipped upload still advances by the full size, so that a progress display reaches its
    // total.
    EXPECT_EQ(progress.phases.back().advanced, 1000);
}

TEST_F(FileStoreFixture, LegacyDownloadLeavesAttributesZero) {
    addDevice({3, 0x30});
    device->flash.store(3, "a.wav", test::Wav(22050, 16, 400), 0x0C);
    open(4);
    // 400 samples of 16 bits plus the header: 800 + 44 = 844 bytes.
    FileRecord record = onDeviceRecord(3, 844);
    // A nonzero start value makes the reset to 0 observable.
    record.attributes = 0x1234;
    EXPECT_EQ(DownloadFile(store, record), Result::Success);
    EXPECT_EQ(record.attributes, 0);
    EXPECT_EQ(*record.data, device->flash.find(3)->bytes);
}

struct TransferFailureCase {
    const char* label;
    bool upload;
    // A plain function pointer, so the lambdas in the table cannot capture; all they may change is
    // the device passed in.
    void (*inject)(sim::SimulatedZolt&);
    ResultCode expected;
};

class TransferFailureTest : public FileStoreFixture,
                            public testing::WithParamInterface<TransferFailureCase> {};

TEST_P(TransferFailureTest, EndsWithTheDocumentedResult) {
    const TransferFailureCase& c = GetParam();
    addDevice({3, 0x37}, 16773120);
    device->flash.store(8, "there.bin", test::Pattern(30000, 3));
    open(4);
    // Faults are set after open so that opening meets a healthy device. Limits are relative to
    // commandCount: 30000 bytes need more than 490 chunks, so a fault 90 commands later falls in
    // the middle of the transfer.
    c.inject(*device);

    FileRecord record;
    if (c.upload) {
        record = test::MakeRecord("up.bin", test::Pattern(30000, 4));
        record.id = 9;
    } else {
        record = onDeviceRecord(8, 30000);
    }
    ResultCode result = c.upload ? UploadFile(store, record) : DownloadFile(store, record);
    EXPECT_EQ(result, c.expected);
    // A failed transfer must return to Idle too, or the next one would carry on in the old phase.
    EXPECT_EQ(store.transferPhase, TransferPhase::Idle);
    if (c.upload) {
        EXPECT_FALSE(record.onDevice);
    } else {
        EXPECT_FALSE(record.hasData());  // no half-filled content is kept
    }
}

// Failed uploads give 1 and failed downloads 2, whatever the cause. The exception is 6, for a file
// that is already gone when the download begins; one that vanishes during the open counts as an
// ordinary failure.
INSTANTIATE_TEST_SUITE_P(
    BadDevice, TransferFailureTest,
    testing::Values(
        TransferFailureCase{"StorageFull", true, [](sim::SimulatedZolt& z) { z.flash.storageFull = true; },
                            1},
        TransferFailureCase{"TooBigForCapacity", true,
                            [](sim::SimulatedZolt& z) { z.config.fileCapacity = 32768; }, 1},
        TransferFailureCase{"SilentMidUpload", true,
                            [](sim::SimulatedZolt& z) { z.faults.silentAfter = z.commandCount + 90; }, 1},
        TransferFailureCase{"UnpluggedMidUpload", true,
                            [](sim::SimulatedZolt& z) { z.faults.unplugAfter = z.commandCount + 90; }, 1},
        TransferFailureCase{"SilentMidDownload", false,
                            [](sim::SimulatedZolt& z) { z.faults.silentAfter = z.commandCount + 90; }, 2},
        TransferFailureCase{"ReadErrorMidDownload", false,
                            [](sim::SimulatedZolt& z) { z.faults.readErrorAfter = z.commandCount + 90; }, 2},
        TransferFailureCase{"ChunkClaimsTooMuch", false,
                            [](sim::SimulatedZolt& z) { z.flash.readCountOverride = 63; }, 2},
        TransferFailureCase{"ChunkNeverDelivers", false,
                            [](sim::SimulatedZolt& z) { z.flash.readCountOverride = 0xFF; }, 2},
        TransferFailureCase{"ChunksStayEmpty", false,
                            [](sim::SimulatedZolt& z) { z.flash.readCountOverride = 0; }, 2},
        TransferFailureCase{"VanishesOnOpen", false, [](sim::SimulatedZolt& z) { z.flash.vanishOnOpen = 8; },
                            2},
        TransferFailureCase{"MissingAtDownload", false, [](sim::SimulatedZolt& z) { z.flash.remove(8); }, 6},
        // A directory that cannot be read is a failed exchange, not a missing file.
        TransferFailureCase{"WrongEcho", false, [](sim::SimulatedZolt& z) { z.faults.wrongEcho = true; }, 2}),
    [](const testing::TestParamInfo<TransferFailureCase>& info) { return info.param.label; });

TEST_F(FileStoreFixture, AChunkAnswerOverSixtyTwoBytesIsTheStatus) {
    addDevice();
    device->flash.store(8, "there.bin", test::Pattern(200));
    open(1);
    device->flash.readCountOverride = 200;
    std::vector<uint8_t> buffer(200);
    store.SetBuffer(buffer.data(), buffer.size());
    // The first ReadStep opens the transfer and succeeds; the chunk with the overridden count is
    // met by the second, which returns that count, 200, as its result.
    ASSERT_EQ(store.ReadStep(8), 0);
    EXPECT_EQ(store.ReadStep(8), 200);
    EXPECT_EQ(store.transferPhase, TransferPhase::Idle);
}

TEST_F(FileStoreFixture, AFileCountOfSixtyOneIsAskedAgain) {
    addDevice();
    device->flash.store(1, "a", test::Pattern(10));
    open(4);
    device->flash.bogusCountAnswers = 3;
    EXPECT_EQ(store.ReadFileCount(), 1);
    // Three rejected answers and the good one make four requests.
    EXPECT_EQ(device->requestsFor(Cmd::Directory).size(), 4u);

    device->requests.clear();
    device->flash.bogusCountAnswers = 1000;
    device->flash.bogusCount = 0xFFFF;
    EXPECT_EQ(store.ReadFileCount(), 0xFFFF);
    // The retries stop after 100 requests, and the last answer is then returned as it is. Callers
    // can therefore receive a count such as 0xFFFF and must limit it themselves.
    EXPECT_EQ(device->requestsFor(Cmd::Directory).size(), 100u);
    // The cache is never read past its 60 places.
    device->flash.bogusCountAnswers = 1000;
    EXPECT_TRUE(store.FileExists(1));
    EXPECT_FALSE(store.FileExists(59));
}

// ---------------------------------------------------------------------------
// Records

TEST(FileRecordTest, RolesMapBothWays) {
    for (int code = 0; code < 32; ++code) {
        // The base 0x1081 has no bit inside the role field (31 << 2 is 0x7C), so it must survive
        // each conversion unchanged. Code 23 gives 0x10DD, which has to come back as 0x10DD.
        uint16_t attributes = static_cast<uint16_t>(0x1081 | (code << 2));
        int role = RoleFromAttributes(attributes);
        ASSERT_GE(role, 0);
        ASSERT_LT(role, RoleCount);
        uint16_t back = AttributesWithRole(0x1081, role);
        // Codes 1 to 3 do not survive the round trip: they come back with the role field cleared,
        // just like code 0.
        EXPECT_EQ(back, code <= 3 ? 0x1081 : attributes) << "code " << code;
        EXPECT_NE(RoleName(role), L"Unknown");
    }
    // The rows pin the ends of each run, as the codes are not in role order. Codes 8 to 22 map to
    // code - 5, 24 to 30 to code - 6, and 4 to 7 to code + 21; 23 and 31 interrupt the runs as
    // roles 1 and 2.
    const struct {
        int code, role;
        const wchar_t* name;
    } rows[] = {{0, 0, L" "},
                {23, 1, L"Startup"},
                {31, 2, L"Shutdown"},
                {8, 3, L"Notch 1 Loop"},
                {15, 10, L"Notch 8 Loop"},
                {16, 11, L"Accel 1-2"},
                {22, 17, L"Accel 7-8"},
                {24, 18, L"Decel 2-1"},
                {30, 24, L"Decel 8-7"},
                {4, 25, L"Gated 1 Loop"},
                {7, 28, L"Gated 4 Loop"}};
    for (const auto& r : rows) {
        EXPECT_EQ(RoleFromAttributes(static_cast<uint16_t>(r.code << 2)), r.role);
        EXPECT_EQ(RoleName(r.role), r.name);
    }
    EXPECT_EQ(RoleName(29), L"Unknown");
    EXPECT_EQ(AttributesWithRole(0xFFFF, 0), 0xFFFF & ~FileAttr::RoleMask);
    // A role outside the table clears the field, the same as role 0, and leaves the other bits
    // alone.
    EXPECT_EQ(AttributesWithRole(0xFFFF, 40), 0xFFFF & ~FileAttr::RoleMask);
}

TEST(FileRecordTest, KindTypeAndMemory) {
    FileRecord r;
    EXPECT_EQ(r.kind(), FileKind::Audio);
    r.notAudio = true;
    EXPECT_EQ(r.kind(), FileKind::Other);
    r.attributes = FileAttr::Script;
    EXPECT_EQ(r.kind(), FileKind::Script);
    // Either the Script flag or the TextScript type is enough to make a record a script.
    r.attributes = FileAttr::WithType(0, FileType::TextScript);
    EXPECT_EQ(r.kind(), FileKind::Script);
    r.notAudio = false;
    r.attributes = FileAttr::WithType(0, FileType::Mp3);
    // The file type counts even when notAudio is false: an MP3 is not treated as playable audio
    // here.
    EXPECT_EQ(r.kind(), FileKind::Other);

    // Case and a leading dot do not matter, and an unknown extension falls back to Other.
    EXPECT_EQ(FileTypeFromExtension("WAV"), FileType::Wav);
    EXPECT_EQ(FileTypeFromExtension(".txt"), FileType::TextScript);
    EXPECT_EQ(FileTypeFromExtension("img"), FileType::FirmwareImage);
    EXPECT_EQ(FileTypeFromExtension("flac"), FileType::Other);

    std::array<FileRecord, 4> records;
    records[0].id = 1, records[0].size = 1;
    records[1].id = 2, records[1].size = 4096;
    records[2].id = 3, records[2].size = 0;
    records[3].size = 99999;  // empty record: not counted
    // Sizes are rounded up to whole 4096-byte pages: 1 byte takes 4096, 4096 bytes take 4096 and 0
    // bytes take none, which makes 8192.
    EXPECT_EQ(MemoryUsed(records.data(), records.size()), 8192u);
}

}  // namespace
