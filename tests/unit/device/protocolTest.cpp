/*
 * Checks the request/answer exchange with a simulated device, from filling a packet to the result
 * code. The fixture puts one device on the bus and discovers it, so its tests work on slot 0; they
 * set faults on the device, run an exchange, then look at the result, the requests the device
 * recorded and the state of the slot. The tests outside the fixture need no device: they cover
 * packet cursors, result messages and version thresholds.
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "device/commandChannel.h"
#include "device/protocol.h"
#include "device/zolt.h"
#include "support/simFixture.h"

namespace {

class ProtocolTest : public test::SimTest {
  protected:
    // Initialised while the fixture is constructed, so the device is already on the bus when SetUp
    // discovers it.
    sim::SimulatedZolt& device = bus.addDevice();
    void SetUp() override { ASSERT_EQ(DiscoverDevices(), 1); }
};

TEST_F(ProtocolTest, TransactWritesTheRequestAndReadsTheEcho) {
    CommandPacket packet(0, Cmd::Version);
    packet.append(Guard::Version);
    packet.append(1);
    EXPECT_EQ(Transact(packet), 0);
    ASSERT_EQ(device.requests.size(), 1u);
    EXPECT_EQ(device.requests[0].bytes, packet.request);
    EXPECT_EQ(packet.response[0], 0x88);
    // The cursor starts past the echo in byte 0, where 0x08 came back as 0x88. Reading two bytes
    // from there joins 0x03 and 0x37 into 0x0337.
    EXPECT_EQ(packet.readCursor, 1);
    EXPECT_EQ(packet.read(2), 0x0337u);
}

TEST_F(ProtocolTest, AnEchoWithoutBitSevenFails) {
    device.faults.wrongEcho = true;
    CommandPacket packet(0, Cmd::Version);
    EXPECT_EQ(Transact(packet), 2);
    // A wrong echo fails only this exchange; the handle stays open, unlike after a failed read.
    EXPECT_NE(CommandChannel.slots[0].handle, nullptr);
}

// Four empty reads still leave a fifth try, which gets the answer; five use up the tries and give
// result 2.
TEST_F(ProtocolTest, EmptyReadsAreRetriedUpToFiveTimes) {
    device.faults.lateReads = 4;
    CommandPacket answered(0, Cmd::Version);
    EXPECT_EQ(Transact(answered), 0);

    device.faults.lateReads = 5;
    CommandPacket unanswered(0, Cmd::Version);
    EXPECT_EQ(Transact(unanswered), 2);
}

TEST_F(ProtocolTest, ASilentDeviceGivesACommunicationError) {
    device.faults.silentAfter = 0;
    CommandPacket packet(0, Cmd::Identify);
    EXPECT_EQ(Transact(packet), 2);
}

TEST_F(ProtocolTest, AFailedReadClosesTheHandleAndNullsTheSlot) {
    device.faults.readErrorAfter = 0;
    CommandPacket packet(0, Cmd::Version);
    EXPECT_EQ(Transact(packet), 2);
    EXPECT_EQ(CommandChannel.slots[0].handle, nullptr);
    // The count stays at 1 although the handle is gone: a failure empties the slot without
    // removing it.
    EXPECT_EQ(CommandChannel.deviceCount, 1);
    EXPECT_EQ(bus.openHandles(), 0);
    // The slot stays null: later commands fail without touching the device.
    CommandPacket next(0, Cmd::Version);
    EXPECT_EQ(Transact(next), 2);
    // Still the one request from the first exchange, which was written before its read failed.
    EXPECT_EQ(device.requests.size(), 1u);
}

TEST_F(ProtocolTest, AnUnpluggedDeviceFailsAndIsNotFoundAgain) {
    // One exchange is answered before the unplugging, so the first check succeeds and the second
    // fails.
    device.faults.unplugAfter = 1;
    Zolt z;
    z.deviceIndex = 0;
    EXPECT_EQ(CheckPresence(z), 0);
    EXPECT_EQ(CheckPresence(z), 2);
    EXPECT_EQ(DiscoverDevices(), 0);
}

TEST_F(ProtocolTest, GarbageAnswersGiveACommunicationError) {
    device.faults.garbage = true;
    Zolt z;
    z.deviceIndex = 0;
    EXPECT_EQ(QueryVersion(z), 2);
    EXPECT_EQ(Identify(z), 2);
}

TEST_F(ProtocolTest, ANeverDiscoveredZoltWritesNothing) {
    // Only slot 0 was filled by discovery, so a negative index and unfilled ones must all be
    // refused before anything is written.
    for (int index : {-1, 5, 3}) {
        CommandPacket packet(index, Cmd::Version);
        EXPECT_EQ(Transact(packet), 2) << index;
    }
    EXPECT_TRUE(device.requests.empty());
}

TEST_F(ProtocolTest, PresenceCheckSendsFlagOne) {
    Zolt z;
    z.deviceIndex = 0;
    EXPECT_EQ(CheckPresence(z), 0);
    EXPECT_EQ(QueryVersion(z), 0);
    auto sent = device.requestsFor(Cmd::Version);
    ASSERT_EQ(sent.size(), 2u);
    // Byte 0 holds the command and the guard starts at byte 1; the flag in byte 4 is what tells a
    // presence check (1) from a version query (0).
    EXPECT_EQ(sent[0].bytes[4], 1);
    EXPECT_EQ(sent[1].bytes[4], 0);
    EXPECT_TRUE(std::equal(Guard::Version.begin(), Guard::Version.end(), sent[0].bytes.begin() + 1));
}

// Of four checks, only the second and third run with a logger attached, hence two records. The
// failed one is recorded too, with its unmarked echo 0x08 and result 2.
TEST_F(ProtocolTest, TheLoggerSeesEveryExchangeWhenOneIsAttached) {
    test::RecordingLogger logger;
    Zolt z;
    z.deviceIndex = 0;
    CheckPresence(z);  // no logger yet
    Log::CurrentLogger = &logger;
    CheckPresence(z);
    device.faults.wrongEcho = true;
    CheckPresence(z);
    // The logger is a local object, so the global pointer must be cleared before the test ends or
    // it would dangle.
    Log::CurrentLogger = nullptr;
    CheckPresence(z);

    ASSERT_EQ(logger.commands.size(), 2u);
    EXPECT_EQ(logger.commands[0].request[0], 0x08);
    EXPECT_EQ(logger.commands[0].response[0], 0x88);
    EXPECT_EQ(logger.commands[0].result, 0);
    EXPECT_EQ(logger.commands[1].response[0], 0x08);
    EXPECT_EQ(logger.commands[1].result, 2);
}

TEST(ProtocolPacket, NumbersAreBigEndian) {
    CommandPacket packet(0, 0x45);
    packet.append(3);
    packet.appendNumber(0x01020304, 4);
    packet.appendNumber(0xABCD, 2);
    // One command byte, one single byte, then four and two number bytes: 1 + 1 + 4 + 2 = 8.
    EXPECT_EQ(packet.writeCursor, 8);
    EXPECT_EQ((std::vector<uint8_t>(packet.request.begin(), packet.request.begin() + 8)),
              (std::vector<uint8_t>{0x45, 3, 1, 2, 3, 4, 0xAB, 0xCD}));
    packet.response = {0xC5, 0x12, 0x34, 0x56, 0x78, 0x9A};
    EXPECT_EQ(packet.read(1), 0x12u);
    // The first read moved the cursor from 1 to 2, so this one takes bytes 2 to 5 and leaves it at
    // 6.
    EXPECT_EQ(packet.read(4), 0x3456789Au);
    EXPECT_EQ(packet.readCursor, 6);
}

TEST(ProtocolPacket, AppendingPastTheEndIsIgnored) {
    CommandPacket packet(0, 0x12);
    // Bytes 1 to 63 take the first 63 values; the other 37 are dropped and do not wrap round onto
    // the command in byte 0.
    for (int i = 0; i < 100; ++i) packet.append(0xEE);
    EXPECT_EQ(packet.request[0], 0x12);
    EXPECT_EQ(packet.request[63], 0xEE);
    // Four bytes from 62 would reach byte 65, beyond the 64-byte report.
    packet.readCursor = 62;
    EXPECT_EQ(packet.read(4), 0u);
}

TEST(ProtocolResults, MessagesByCode) {
    EXPECT_EQ(ResultMessage(0), L"Success!");
    EXPECT_EQ(
        ResultMessage(2),
        L"There was a problem communicating with the Qel Zolt.\n\nPlease reconnect the Qel Zolt and refresh the devices.");
    EXPECT_EQ(
        ResultMessage(7),
        L"This zolt does not have sufficient memory to store all the files in this configuration. Some files have been removed.");
    EXPECT_EQ(ResultMessage(9),
              L"This is an unsupported Qel configuration file. Please check for application updates.");
    for (int code : {10, 11, 255, -1}) EXPECT_EQ(ResultMessage(code), L"Unknown");
}

// Both parts are shown in hex, the minor one padded to two digits. The cases sit on either side of
// the limits: 3.37 is the last compatible version and 3.38 is not, while post-write notices begin
// at 3.36 and also hold for 4.10, whose minor number is lower.
TEST(ProtocolVersions, FormatAndThresholds) {
    EXPECT_EQ(FormatVersion({3, 0x37}), L"v.3.37");
    EXPECT_EQ(FormatVersion({0x10, 0x0A}), L"v.10.0A");
    EXPECT_EQ(FormatVersion({3, 5}), L"v.3.05");
    struct Case {
        Version v;
        bool compatible, extendedSettings, extendedFiles, postWrite;
    } cases[] = {
        {{3, 0x1F}, false, false, false, false}, {{3, 0x20}, true, false, false, false},
        {{3, 0x26}, true, true, false, false},   {{3, 0x34}, true, true, true, false},
        {{3, 0x35}, true, true, true, false},    {{3, 0x36}, true, true, true, true},
        {{3, 0x37}, true, true, true, true},     {{3, 0x38}, false, true, true, true},
        {{4, 0x10}, false, false, false, true},  {{2, 0x40}, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The trace prints decimal, so version 3.37 appears as 3.55 in a failure message.
        SCOPED_TRACE(testing::Message() << int(c.v.major) << "." << int(c.v.minor));
        EXPECT_EQ(Icd::IsCompatible(c.v), c.compatible);
        EXPECT_EQ(Icd::HasExtendedSettings(c.v), c.extendedSettings);
        EXPECT_EQ(Icd::HasExtendedFileAnswer(c.v), c.extendedFiles);
        EXPECT_EQ(Icd::UsesPostWriteNotice(c.v), c.postWrite);
    }
}

}  // namespace
