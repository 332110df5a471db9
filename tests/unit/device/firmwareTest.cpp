/*
 * Uploads generated firmware images to a simulated Zolt and checks three things: the result, the
 * requests the device logged and the progress that was reported. A test plugs in a device, arms a
 * fault on it if it needs one, writes an image into a scratch directory and passes its path to
 * LoadFirmware. A good upload is a header request, data chunks of up to 63 bytes and a final
 * check, and any failure ends that sequence early. The reboot tests go one step further: they let
 * time pass on the simulated bus, discover the device again and compare the version it reports.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "base/progress.h"
#include "device/commandChannel.h"
#include "device/firmware.h"
#include "device/zolt.h"
#include "simulator/simFirmware.h"
#include "support/scratchDirectory.h"
#include "support/simFixture.h"

namespace {

namespace fs = std::filesystem;

// Keeps every progress report.
class RecordingProgress : public Progress::ProgressInterface {
  public:
    // One StartPhase call, with the amount of each Advance that followed it kept separately, so a
    // test can check the individual steps and not just their sum.
    struct Phase {
        std::string message;
        unsigned total;
        std::vector<int> advances;
    };
    std::vector<Phase> phases;
    std::vector<std::string> events;  // "phase:<message>" and "pause", in order

    void Begin(std::string) override {}
    void StartPhase(std::string message, unsigned total) override {
        // The event text has to be built before the next statement, which moves the message away.
        events.push_back("phase:" + message);
        phases.push_back({std::move(message), total, {}});
    }
    void Advance(int amount) override {
        // An advance that comes before the first phase is dropped, because back() on an empty
        // vector is undefined.
        if (!phases.empty()) phases.back().advances.push_back(amount);
    }
    void Pause() override { events.push_back("pause"); }
    void End() override {}
};

// Fills the payload with a repeatable pattern: i = 0 gives 0x5A ^ 1 = 0x5B, i = 1 gives 0x5A ^ 8 =
// 0x52. As 7 is odd, the values repeat only after 256 bytes, so neighbouring 63-byte chunks differ
// and a chunk sent twice can be told from the next one.
std::vector<uint8_t> payloadOf(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(0x5A ^ (i * 7 + 1));
    return bytes;
}

// Overwrites one big-endian 32-bit word of the header: word 3 with 0x0123 sets bytes 12 to 15 to
// 00 00 01 23. The image must already hold 4 * word + 4 bytes, as the index is not checked.
void setWord(std::vector<uint8_t>& image, int word, uint32_t value) {
    for (int i = 0; i < 4; ++i) image[4 * word + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Routes progress into a recorder for the length of one test. The destructor body clears the
// global pointer before the members go, so it does not outlive the recorder it points to.
class FirmwareTest : public test::SimTest {
  protected:
    FirmwareTest() {
        Progress::Current = &progress;
    }
    ~FirmwareTest() override { Progress::Current = nullptr; }

    // Adds one device and opens it as device index 0.
    sim::SimulatedZolt& plugIn(sim::SimConfig config = {}) {
        // The device has to be on the bus before discovery runs, and index 0 is right only because
        // it is the first one there. The check is an EXPECT because ASSERT returns void and cannot
        // be used in a function that returns a reference.
        sim::SimulatedZolt& device = bus.addDevice(config);
        EXPECT_EQ(DiscoverDevices(), 1);
        zolt.deviceIndex = 0;
        return device;
    }

    // The temporary stream is closed at the end of its statement, so the bytes are in the file
    // before the path is handed out. Two writes under the default name in one test replace each
    // other.
    std::string write(const std::vector<uint8_t>& bytes, const std::string& name = "image.img") {
        fs::path path = dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path.string();
    }

    // Counts the logged requests that carry this command, resends included.
    size_t sent(uint8_t command) { return bus.device(0).requestsFor(command).size(); }

    test::ScratchDirectory scratch;  // the images of one test
    // Initialised from the member above it, so the declaration order of the two matters.
    fs::path dir = scratch.path();
    RecordingProgress progress;
    Zolt zolt;
};

// The 16 extra bytes are added even when the length is already a multiple of 16: 0x100 becomes
// 0x110, while 0x101 is first rounded to 0x110 and then becomes 0x120. A length of zero still
// gives 16.
TEST(FirmwareTransferLength, RoundsUpToSixteenAndAddsSixteen) {
    EXPECT_EQ(FirmwareTransferLength(0x100), 0x110u);
    EXPECT_EQ(FirmwareTransferLength(0x101), 0x120u);
    EXPECT_EQ(FirmwareTransferLength(0x10F), 0x120u);
    EXPECT_EQ(FirmwareTransferLength(0), 0x10u);
    EXPECT_EQ(FirmwareTransferLength(0x7FFFFF), 0x800010u);
}

// Overwrites one word of an otherwise valid image and names the result that must follow. The word
// index counts 32-bit words from the start of the file, so word 4 begins at byte 16.
struct HeaderCase {
    const char* label;
    int word;  // -1: unchanged image
    uint32_t value;
    ResultCode expected;
};

class FirmwareHeaderTest : public FirmwareTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(FirmwareHeaderTest, ChecksEveryWordBeforeSendingAnything) {
    const HeaderCase& c = GetParam();
    sim::SimulatedZolt& device = plugIn();
    std::vector<uint8_t> image = sim::MakeFirmwareImage({3, 0x0A, 0x200}, payloadOf(0x100));
    if (c.word >= 0) setWord(image, c.word, c.value);

    EXPECT_EQ(LoadFirmware(zolt, write(image)), c.expected);
    // FirmwareLoadError is the host's own refusal, made before the device is involved, so the
    // request log stays empty and the transfer phase does not start. With the other results in the
    // table, InvalidFirmware included, the header and the check both went out.
    if (c.expected == Result::FirmwareLoadError) {
        EXPECT_TRUE(device.requests.empty());
        EXPECT_EQ(progress.events, (std::vector<std::string>{"phase:Loading Firmware...", "pause"}));
    } else {
        EXPECT_EQ(sent(Cmd::FirmwareHeader), 1u);
        EXPECT_EQ(sent(Cmd::FirmwareCheck), 1u);
    }
}

// The cases sit on both sides of each limit: H2 and H3 pass at 512 and fail at 513, H4 passes from
// 512 to 0xF7FFFF, and H5 passes from 256. The 0xFFFFFFFF cases matter because that value would be
// -1 in a signed comparison and slip under an upper limit.
INSTANTIATE_TEST_SUITE_P(Ranges, FirmwareHeaderTest,
                         testing::Values(HeaderCase{"Valid", -1, 0, Result::Success},
                                         HeaderCase{"H1Zero", 1, 0, Result::FirmwareLoadError},
                                         HeaderCase{"H2At512", 2, 512, Result::Success},
                                         HeaderCase{"H2Above512", 2, 513, Result::FirmwareLoadError},
                                         HeaderCase{"H3At512", 3, 512, Result::Success},
                                         HeaderCase{"H3Above512", 3, 513, Result::FirmwareLoadError},
                                         HeaderCase{"H4At512", 4, 512, Result::Success},
                                         HeaderCase{"H4At511", 4, 511, Result::FirmwareLoadError},
                                         HeaderCase{"H4AtF7FFFF", 4, 0xF7FFFF, Result::Success},
                                         HeaderCase{"H4AtF80000", 4, 0xF80000, Result::FirmwareLoadError},
                                         HeaderCase{"H4Huge", 4, 0xFFFFFFFF, Result::FirmwareLoadError},
                                         HeaderCase{"H5At255", 5, 255, Result::FirmwareLoadError},
                                         HeaderCase{"H5At256", 5, 256, Result::Success},
                                         // Any non-zero H1 passes; the device finds it is not the checksum.
                                         HeaderCase{"H1One", 1, 1, Result::InvalidFirmware},
                                         HeaderCase{"H0Above7FFFFF", 0, 0x800000, Result::FirmwareLoadError},
                                         HeaderCase{"H0Huge", 0, 0xFFFFFFFF, Result::FirmwareLoadError},
                                         HeaderCase{"H6ToH8Ignored", 8, 0xFFFFFFFF, Result::Success}),
                         [](const testing::TestParamInfo<HeaderCase>& info) {
                             // The label becomes part of the test name, so it must be unique and
                             // made of letters, digits and underscores.
                             return std::string(info.param.label);
                         });

TEST_F(FirmwareTest, UnreadableOrTruncatedHeaderSendsNothing) {
    sim::SimulatedZolt& device = plugIn();
    std::vector<uint8_t> image = sim::MakeFirmwareImage({3, 0x0A, 0x200}, payloadOf(0x40));
    // One byte less than a whole header, the longest file that still cannot be parsed.
    image.resize(FirmwareHeader::Size - 1);

    EXPECT_EQ(LoadFirmware(zolt, write(image)), Result::FirmwareLoadError);
    EXPECT_EQ(LoadFirmware(zolt, (dir / "missing.img").string()), Result::FirmwareLoadError);
    EXPECT_EQ(LoadFirmware(zolt, dir.string()), Result::FirmwareLoadError);  // a directory
    // A plain open for reading waits until a writer appears, and here none does, so a blocking
    // open would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo.img").c_str(), 0600), 0);
    EXPECT_EQ(LoadFirmware(zolt, (dir / "fifo.img").string()), Result::FirmwareLoadError);  // never blocks
    EXPECT_TRUE(device.requests.empty());
}

TEST_F(FirmwareTest, SendsHeaderChunksAndCheckWithProgress) {
    sim::SimulatedZolt& device = plugIn();
    std::vector<uint8_t> payload = payloadOf(0x101);
    std::vector<uint8_t> image = sim::MakeFirmwareImage({3, 0x0A, 0x200}, payload);
    // Both low bytes are non-zero and different, so swapped or misplaced bytes show up in the
    // request. The value is 291 and so stays under the limit of 512.
    setWord(image, 3, 0x0123);

    ASSERT_EQ(LoadFirmware(zolt, write(image)), Result::Success);

    auto header = device.requestsFor(Cmd::FirmwareHeader);
    ASSERT_EQ(header.size(), 1u);
    // The request is packed more tightly than the file header: bytes 2 to 9 hold H0 and H1, bytes
    // 10 and 11 the low half of H3, and bytes 12 to 15 H5. Two bytes are enough for H3 because
    // larger values than 512 are refused earlier. The rest of the 64 bytes must be zero.
    std::vector<uint8_t> expected = {0x30, 0x00};
    expected.insert(expected.end(), image.begin(), image.begin() + 8);        // H0, H1
    expected.insert(expected.end(), image.begin() + 14, image.begin() + 16);  // H3 low
    expected.insert(expected.end(), image.begin() + 20, image.begin() + 24);  // H5
    expected.resize(64, 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), header[0].bytes.begin()));

    // L = 0x120 for H0 = 0x101: the device stored the payload and zeros after it.
    std::vector<uint8_t> wire = payload;
    // 0x101 is 257 bytes and the transfer is 288, so 31 zeros follow the payload.
    wire.resize(0x120, 0);
    EXPECT_EQ(device.firmware.received, wire);
    EXPECT_EQ(sent(Cmd::FirmwareData), 5u);  // ceil(0x120 / 63)
    EXPECT_EQ(device.requests.back().bytes[0], Cmd::FirmwareCheck);
    ASSERT_TRUE(device.firmware.staged.has_value());

    EXPECT_EQ(progress.events,
              (std::vector<std::string>{"phase:Loading Firmware...", "pause",
                                        "phase:Transferring firmware to Qel Zolt...", "pause"}));
    ASSERT_EQ(progress.phases.size(), 2u);
    EXPECT_EQ(progress.phases[0].total, 0u);
    EXPECT_EQ(progress.phases[1].total, 0x120u);
    // Four full chunks carry 252 of the 288 bytes, which leaves 36 for the last one.
    EXPECT_EQ(progress.phases[1].advances, (std::vector<int>{63, 63, 63, 63, 36}));
}

TEST_F(FirmwareTest, LastChunkOfA272ByteTransferCarriesTwentyBytes) {
    sim::SimulatedZolt& device = plugIn();
    // A constant non-zero payload makes the border between image bytes and padding visible in the
    // last chunk.
    std::vector<uint8_t> payload(0x100, 0xA5);
    ASSERT_EQ(LoadFirmware(zolt, write(sim::MakeFirmwareImage({3, 0x0A, 1}, payload))), Result::Success);

    auto chunks = device.requestsFor(Cmd::FirmwareData);
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(progress.phases.at(1).advances, (std::vector<int>{63, 63, 63, 63, 20}));
    const auto& last = chunks.back().bytes;
    // Bytes 252..255 of the image, then the 16 bytes of padding, then nothing.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(last[i], 0xA5) << i;
    for (int i = 5; i < 64; ++i) EXPECT_EQ(last[i], 0) << i;
    // The device keeps 272 bytes and not the 315 that five full chunks would hold, so the unused
    // tail of the last report is not counted as data.
    EXPECT_EQ(device.firmware.received.size(), 0x110u);
}

TEST_F(FirmwareTest, ShortFileIsPaddedWithZerosAndRejectedByTheDevice) {
    sim::SimulatedZolt& device = plugIn();
    std::vector<uint8_t> payload = payloadOf(0x100);
    std::vector<uint8_t> image = sim::MakeFirmwareImage({3, 0x0A, 1}, payload);
    // The header still announces 0x100 bytes while only 0x80 follow. The transfer length comes
    // from the header, so the host sends all 0x110 bytes with zeros in the gap, and it is the
    // device's check that notices.
    image.resize(FirmwareHeader::Size + 0x80);  // download cut short

    EXPECT_EQ(LoadFirmware(zolt, write(image)), Result::InvalidFirmware);
    std::vector<uint8_t> wire(payload.begin(), payload.begin() + 0x80);
    wire.resize(0x110, 0);
    EXPECT_EQ(device.firmware.received, wire);
    EXPECT_FALSE(device.firmware.staged.has_value());
}

TEST_F(FirmwareTest, BusyChunkIsResentEveryHalfSecond) {
    sim::SimulatedZolt& device = plugIn();
    // Chunks are numbered from zero, so this is the second one. Three busy answers mean it is sent
    // four times, at positions 1 to 4 of the log, and position 5 holds the next chunk.
    device.firmware.busyChunk = 1;
    device.firmware.busyAnswers = 3;

    ASSERT_EQ(LoadFirmware(zolt, write(sim::MakeFirmwareImage({3, 0x0A, 1}, payloadOf(0x100)))),
              Result::Success);
    auto chunks = device.requestsFor(Cmd::FirmwareData);
    ASSERT_EQ(chunks.size(), 5u + 3u);
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(chunks[i].bytes, chunks[1].bytes) << i;
    EXPECT_NE(chunks[5].bytes, chunks[1].bytes);
    EXPECT_EQ(sleeper.waits, (std::vector<unsigned>{500, 500, 500}));
    // Progress counts each chunk once, however often it was sent.
    EXPECT_EQ(progress.phases.at(1).advances.size(), 5u);
}

TEST_F(FirmwareTest, ChunkStillBusyAfter200SendsFails) {
    sim::SimulatedZolt& device = plugIn();
    device.firmware.busyChunk = 0;
    // More busy answers than the host has tries, so the limit of 200 sends ends the loop. There is
    // a wait after the last send too, which makes 200 waits and not 199.
    device.firmware.busyAnswers = 1000;

    EXPECT_EQ(LoadFirmware(zolt, write(sim::MakeFirmwareImage({3, 0x0A, 1}, payloadOf(0x100)))),
              Result::UnknownError);
    EXPECT_EQ(sent(Cmd::FirmwareData), 200u);
    EXPECT_EQ(sleeper.waits, std::vector<unsigned>(200, 500));
    EXPECT_EQ(sent(Cmd::FirmwareCheck), 0u);
}

TEST_F(FirmwareTest, EmptyTransferSendsNothing) {
    sim::SimulatedZolt& device = plugIn();
    CommandPacket packet(0, Cmd::FirmwareData);
    uint8_t byte = 0;
    // FirmwareTransferLength gives at least 16, so a length of zero has to be passed in directly
    // to reach this case.
    EXPECT_EQ(SendFirmwareData(packet, 0, &byte), Result::UnknownError);
    EXPECT_TRUE(device.requests.empty());
}

// What one fault leads to. The chunk count includes the chunk that failed, since its request still
// reached the log. The arrange member is a plain function pointer, so its lambdas cannot capture
// anything.
struct FirmwareFailureCase {
    const char* label;
    void (*arrange)(sim::SimulatedZolt&);
    ResultCode expected;
    size_t chunksSent;
    size_t checksSent;
    bool imageStaged = false;  // the device accepted the image although the host saw a failure
};

class FirmwareFailureTest : public FirmwareTest, public testing::WithParamInterface<FirmwareFailureCase> {};

// The 0x100-byte image travels as 0x30, five chunks (commands 1..5) and 0x32 (command 6).
TEST_P(FirmwareFailureTest, StopsAtTheFirstFailure) {
    const FirmwareFailureCase& c = GetParam();
    sim::SimulatedZolt& device = plugIn();
    // The fault positions count from this reset, which makes the header command 0. It has to come
    // before the fault is arranged.
    device.commandCount = 0;
    c.arrange(device);

    EXPECT_EQ(LoadFirmware(zolt, write(sim::MakeFirmwareImage({3, 0x0A, 1}, payloadOf(0x100)))), c.expected);
    EXPECT_EQ(sent(Cmd::FirmwareData), c.chunksSent);
    EXPECT_EQ(sent(Cmd::FirmwareCheck), c.checksSent);
    EXPECT_EQ(device.firmware.staged.has_value(), c.imageStaged);
}

// With readErrorAfter = 3 the header and two chunks pass and the third chunk fails, so three
// chunks are logged. With 6 the header and all five chunks pass and only the answer to the check
// is lost, which is why the device has staged the image by then. A failed exchange gives
// UnknownError during the chunks but CommunicationError for the header and the check.
INSTANTIATE_TEST_SUITE_P(
    Results, FirmwareFailureTest,
    testing::Values(
        FirmwareFailureCase{"NoStorage", [](sim::SimulatedZolt& d) { d.firmware.storageLimit = 0xFF; },
                    Result::FirmwareStorage, 0, 0},
        FirmwareFailureCase{"InvalidImage", [](sim::SimulatedZolt& d) { d.firmware.rejectImage = true; },
                    Result::InvalidFirmware, 5, 1},
        FirmwareFailureCase{"ChunkRefused", [](sim::SimulatedZolt& d) { d.firmware.refuseChunk = 2; },
                    Result::UnknownError, 3, 0},
        FirmwareFailureCase{"HeaderExchangeFails", [](sim::SimulatedZolt& d) { d.faults.readErrorAfter = 0; },
                    Result::CommunicationError, 0, 0},
        FirmwareFailureCase{"HeaderUnanswered", [](sim::SimulatedZolt& d) { d.faults.silentAfter = 0; },
                    Result::CommunicationError, 0, 0},
        FirmwareFailureCase{"DataExchangeFails", [](sim::SimulatedZolt& d) { d.faults.readErrorAfter = 3; },
                    Result::UnknownError, 3, 0},
        FirmwareFailureCase{"CheckExchangeFails", [](sim::SimulatedZolt& d) { d.faults.readErrorAfter = 6; },
                    Result::CommunicationError, 5, 1, true}),
    [](const testing::TestParamInfo<FirmwareFailureCase>& info) { return std::string(info.param.label); });

// Replaces the sleeper with one tied to the simulated bus, so that SleepMs carries the device
// through its restart, and still records each wait. The replacement captures this fixture and its
// bus, so the destructor must put the earlier sleeper back before they are gone.
class FirmwareRebootTest : public FirmwareTest {
  protected:
    FirmwareRebootTest() {
        previous = SetSleeper(sim::ClockedSleeper(bus, [this](unsigned ms) { sleeper.waits.push_back(ms); }));
    }
    ~FirmwareRebootTest() override { SetSleeper(previous); }
    std::function<void(unsigned)> previous;

    // The restart wait of the update sequence: 100 steps of 35 ms.
    void waitForRestart() {
        for (int i = 0; i < 100; ++i) SleepMs(35);
    }

    // Finds the Zolt again and reads its status as the status load does.
    ZoltStatus rediscoveredStatus() {
        EXPECT_EQ(DiscoverDevices(), 1);
        // A fresh object, so no version number read before the restart can pass for a new one.
        Zolt found;
        found.deviceIndex = 0;
        EXPECT_EQ(QueryVersion(found), Result::Success);
        EXPECT_EQ(Identify(found), Result::Success);
        return found.status;
    }
};

TEST_F(FirmwareRebootTest, ZoltComesBackWithTheNewFirmware) {
    plugIn();
    ASSERT_EQ(LoadFirmware(zolt, write(sim::MakeFirmwareImage({3, 0x0A, 0x0200}, payloadOf(0x300)))),
              Result::Success);
    ASSERT_EQ(RebootZolt(zolt), Result::Success);
    auto reboot = bus.device(0).requestsFor(Cmd::Reboot);
    ASSERT_EQ(reboot.size(), 1u);
    // The guard bytes start right behind the command byte.
    EXPECT_TRUE(std::equal(Guard::Reboot.begin(), Guard::Reboot.end(), reboot[0].bytes.begin() + 1));

    SleepMs(35);
    EXPECT_EQ(DiscoverDevices(), 0);  // restarting: off the bus
    waitForRestart();
    const ZoltStatus found = rediscoveredStatus();
    EXPECT_EQ(found.firmwareMajor, 3);
    EXPECT_EQ(found.firmwareMinor, 0x0A);
    EXPECT_EQ(found.firmwareBuild, 0x0200);
}

TEST_F(FirmwareRebootTest, RejectedImageLeavesTheOldFirmwareAfterARestart) {
    sim::SimulatedZolt& device = plugIn();
    device.firmware.rejectImage = true;
    // The version offered is 4.0, so the 3 and 0x09 read back below can only come from the
    // firmware the device already had. The reboot count shows that it really restarted.
    ASSERT_EQ(LoadFirmware(zolt, write(sim::MakeFirmwareImage({4, 0, 1}, payloadOf(0x80)))),
              Result::InvalidFirmware);
    ASSERT_EQ(RebootZolt(zolt), Result::Success);
    waitForRestart();
    const ZoltStatus found = rediscoveredStatus();
    EXPECT_EQ(found.firmwareMajor, 3);
    EXPECT_EQ(found.firmwareMinor, 0x09);
    EXPECT_EQ(device.firmware.reboots, 1);
}

TEST_F(FirmwareRebootTest, RebootWithoutItsGuardIsIgnored) {
    sim::SimulatedZolt& device = plugIn();
    CommandPacket packet(0, Cmd::Reboot);
    // The reboot command with the guard of another command. The exchange itself succeeds, so only
    // the reboot count and the device still being on the bus show that it was ignored.
    packet.append(Guard::Identify);
    ASSERT_EQ(Transact(packet), Result::Success);
    waitForRestart();
    EXPECT_EQ(device.firmware.reboots, 0);
    EXPECT_EQ(DiscoverDevices(), 1);
}

}  // namespace
