// The action table: its device addressing, configuration file records, and
// the table-wide operations. Its transfer to and from a Zolt is
// tests/unit/device/actionTransferTest.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bigEndian.h"
#include "model/actionTable.h"
#include "support/actionTables.h"

namespace {

using test::Address;
using test::AddressOf;
using test::DistinctTable;
using test::FilledWith;

TEST(CanonicalSlots, MatchTheDeviceAddressing) {
    const auto& slots = CanonicalSlots();
    for (int i = 0; i < UsedActionSlots; ++i) {
        const Address a = AddressOf(i);
        EXPECT_EQ(slots[i].row, a.row) << i;
        EXPECT_EQ(slots[i].slot, a.slot) << i;
        EXPECT_EQ(slots[i].eventByte, a.event) << i;
        EXPECT_EQ(slots[i].channelByte, a.channel) << i;
    }
    ActionTable table;
    EXPECT_EQ(&table.startup(1), &table.at(0, 15));
    EXPECT_EQ(&table.startup(8), &table.at(0, 22));
}

// ---------------------------------------------------------------------------
// Configuration file records

// The records as they follow a file's 7-byte magic.
class ActionTableFileTest : public testing::Test {
  protected:
    std::vector<uint8_t> file;
    ByteWriter writer{file};
    void SetUp() override { writer.writeBytes("QEL0002", 7); }
    const std::vector<uint8_t>& fileBytes() const { return file; }
};

TEST_F(ActionTableFileTest, WritesSixtyFourRecordsAndReadsThemBack) {
    const ActionTable table = DistinctTable();
    table.writeToFile(writer);
    const std::vector<uint8_t> bytes = fileBytes();
    ASSERT_EQ(bytes.size(), 7u + 64 * 16);
    for (int i = 0; i < UsedActionSlots; ++i) {
        const Address a = AddressOf(i);
        const ActionRecord record = table.at(a.row, a.slot).encode();
        EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.begin() + 7 + 16 * i)) << "slot " << i;
    }

    ByteReader reader(file);
    uint8_t magic[7];
    ASSERT_EQ(reader.readBytes(magic, 7), 7u);
    ActionTable read = FilledWith(2);
    read.readFromFile(reader);
    for (const SlotAddress& s : CanonicalSlots()) EXPECT_EQ(read.at(s.row, s.slot), table.at(s.row, s.slot));
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST_F(ActionTableFileTest, ShortFileGivesEmptyActions) {
    const ActionTable table = DistinctTable();
    ActionRecord partial = table.at(1, 6).encode();  // slot 20 in canonical order
    for (int i = 0; i < 20; ++i) {
        const Address a = AddressOf(i);
        writer.writeBytes(table.at(a.row, a.slot).encode().data(), 16);
    }
    writer.writeBytes(partial.data(), 5);
    ByteReader reader(file);
    uint8_t magic[7];
    reader.readBytes(magic, 7);
    ActionTable read = FilledWith(2);
    read.readFromFile(reader);

    std::fill(partial.begin() + 5, partial.end(), 0);
    Action expectedPartial = FilledWith(2).at(1, 6);
    expectedPartial.decode(partial);
    for (int i = 0; i < UsedActionSlots; ++i) {
        const Address a = AddressOf(i);
        const Action& got = read.at(a.row, a.slot);
        if (i < 20)
            EXPECT_EQ(got, table.at(a.row, a.slot)) << i;
        else if (i == 20)
            EXPECT_EQ(got, expectedPartial);
        else
            EXPECT_TRUE(got.isEmpty()) << i;
    }
}

// ---------------------------------------------------------------------------
// Table-wide operations

struct RemoteCase {
    const char* label;
    int row, slot;  // the one slot holding an action
    int remoteKind, channel;
    bool expected;
};

class HasRemoteActionsTest : public testing::TestWithParam<RemoteCase> {};

TEST_P(HasRemoteActionsTest, LooksOnlyAtTheRemoteAndChannel) {
    const RemoteCase& c = GetParam();
    ActionTable table;
    table.at(c.row, c.slot).setSoundAction(11);
    EXPECT_EQ(table.hasRemoteActions(c.remoteKind, c.channel), c.expected);
    EXPECT_FALSE(ActionTable().hasRemoteActions(c.remoteKind, c.channel));
}

INSTANTIATE_TEST_SUITE_P(Cases, HasRemoteActionsTest,
                         testing::Values(RemoteCase{"BeaconAllChannels", 3, 13, 1, 5, true},
                                         RemoteCase{"BeaconOwnChannel", 3, 13, 1, 3, true},
                                         RemoteCase{"BeaconOtherChannel", 3, 13, 1, 2, false},
                                         RemoteCase{"BeaconSpeedRemote", 3, 13, 0, 5, false},
                                         RemoteCase{"UnknownRemoteKind", 0, 0, 2, 0, false},
                                         RemoteCase{"UnknownChannel", 0, 0, 0, 4, false},
                                         RemoteCase{"NegativeChannel", 0, 0, 0, -1, false},
                                         RemoteCase{"SpeedFirstEvent", 0, 0, 0, 0, true},
                                         RemoteCase{"SpeedLastEvent", 2, 6, 0, 2, true},
                                         RemoteCase{"SpeedLastEventIsNotJoystick", 2, 6, 1, 2, false},
                                         RemoteCase{"JoystickFirstEvent", 1, 7, 1, 1, true},
                                         RemoteCase{"FreeSlot", 0, 14, 1, 5, false},
                                         RemoteCase{"Startup", 0, 15, 1, 5, false},
                                         RemoteCase{"StartupSpeed", 0, 22, 0, 0, false}),
                         [](const testing::TestParamInfo<RemoteCase>& info) { return info.param.label; });

TEST(ActionTableEquals, ComparesEveryMemberButTheKinds) {
    const ActionTable base = DistinctTable();
    EXPECT_TRUE(base.equals(base));

    using Change = void (*)(Action&);
    const std::vector<std::pair<const char*, Change>> changes{
        {"command", [](Action& a) { a.command = 4; }},
        {"motorAction", [](Action& a) { a.motorAction = 6; }},
        {"motorOutput", [](Action& a) { a.motorOutput = (a.motorOutput + 1) % 3; }},
        {"unused motor value", [](Action& a) { a.motorParams[2].value = 1; }},
        {"lightAction", [](Action& a) { a.lightAction = LightCombination; }},
        {"lightEffect", [](Action& a) { a.lightEffect = 5; }},
        {"lights", [](Action& a) { a.lights[7] = !a.lights[7]; }},
        {"motorLights", [](Action& a) { a.motorLights[1] = 1; }},
        {"light value", [](Action& a) { a.lightParams[4].value = 1; }},
        {"soundAction", [](Action& a) { a.soundAction = 12; }},
        {"soundFile", [](Action& a) { a.soundFile = 9; }},
        {"scriptFile", [](Action& a) { a.scriptFile = 9; }},
        {"sound value", [](Action& a) { a.soundParams[3].value = 2; }},
    };
    // Every slot counts, also those never transferred.
    for (auto [row, slot] : {std::pair{0, 0}, {3, 13}, {0, 22}, {2, 14}, {3, 20}})
        for (auto [name, change] : changes) {
            ActionTable other = base;
            change(other.at(row, slot));
            EXPECT_FALSE(base.equals(other)) << name << " at " << row << "/" << slot;
            EXPECT_FALSE(other.equals(base)) << name << " at " << row << "/" << slot;
        }

    ActionTable kinds = base;
    kinds.at(1, 1).motorParams[0].kind = Position;
    kinds.at(1, 1).soundParams[4].kind = Gain;
    EXPECT_TRUE(base.equals(kinds));
}

TEST(ActionTableClearFileReferences, RemovesTheSoundPartOfFilePlayers) {
    ActionTable table;
    // Sound action s plays file 7 in speed slot s of row 1; file 8 in row 2; the
    // start-up slot and the free slot use file 7 with Play Once.
    for (int s = 1; s <= 13; ++s) {
        Action& a = table.at(1, s);
        a.setSoundAction(s);
        a.soundFile = 7;
        for (ActionParameter& p : a.soundParams) p.value = 3;
        table.at(2, s).setSoundAction(s);
        table.at(2, s).soundFile = 8;
    }
    table.startup(8).setSoundAction(1);
    table.startup(8).soundFile = 7;
    table.at(3, 14).setSoundAction(1);
    table.at(3, 14).soundFile = 7;
    const ActionTable before = table;

    table.clearFileReferences(7);
    for (int s = 1; s <= 13; ++s) {
        const Action& a = table.at(1, s);
        const bool cleared = (s >= 1 && s <= 7) || s == 10;
        if (cleared) {
            EXPECT_EQ(a.soundAction, 0) << s;
            EXPECT_EQ(a.soundFile, 0) << s;
            for (const ActionParameter& p : a.soundParams) {
                EXPECT_EQ(p.kind, NoParameter) << s;
                EXPECT_EQ(p.value, 3) << s;
            }
        } else {
            EXPECT_EQ(a, before.at(1, s)) << s;
        }
        EXPECT_EQ(table.at(2, s), before.at(2, s)) << s;
    }
    EXPECT_EQ(table.startup(8).soundAction, 0);
    EXPECT_EQ(table.at(3, 14), before.at(3, 14));
}

}  // namespace

// ---------------------------------------------------------------------------

// The 16-byte action record: parameter byte encodings, the record layout, and
// decoding of arbitrary bytes.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "model/actionTable.h"
#include "model/vocabulary.h"

namespace {

// ---------------------------------------------------------------------------
// Parameter bytes

struct ParamCase {
    int kind;
    int value;  // value before decoding, and the value that is encoded
    int byte;
    int decoded;          // value after decoding `byte` (-999: encode-only case)
    bool encodes = true;  // whether encoding `value` gives `byte`
};

class ParameterCodecTest : public testing::TestWithParam<ParamCase> {};

TEST_P(ParameterCodecTest, EncodesAndDecodes) {
    const ParamCase& c = GetParam();
    ActionParameter p{c.value, c.kind};
    if (c.encodes) {
        EXPECT_EQ(p.encode(), c.byte) << "encode " << c.value;
    }
    p.decode(static_cast<uint8_t>(c.byte));
    EXPECT_EQ(p.value, c.decoded) << "decode " << c.byte;
    EXPECT_EQ(p.kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ParameterCodecTest,
    testing::Values(
        // SpeedStep: value + 1; bytes 0 and 1 give 0; above 11 keep the value.
        ParamCase{SpeedStep, 0, 1, 0}, ParamCase{SpeedStep, 10, 11, 10}, ParamCase{SpeedStep, 4, 0, 0, false},
        ParamCase{SpeedStep, 4, 12, 4, false},
        // MotorSpeed: direction bit with a 3-bit magnitude.
        ParamCase{MotorSpeed, 0, 7, 0}, ParamCase{MotorSpeed, 6, 1, 6}, ParamCase{MotorSpeed, 7, 0, 7},
        ParamCase{MotorSpeed, 8, 9, 8}, ParamCase{MotorSpeed, 14, 15, 14},
        ParamCase{MotorSpeed, 3, 8, 7, false}, ParamCase{MotorSpeed, 3, 16, 3, false},
        ParamCase{MotorSpeed, 3, 255, 3, false},
        // Nibbles of the shared motor byte.
        ParamCase{MotorPeriod, 10, 10, 10}, ParamCase{MotorPeriod, 0, 0x5A, 10, false},
        ParamCase{MotorOffPeriod, 5, 0x50, 5}, ParamCase{MotorOffPeriod, 0, 0x5A, 5, false},
        // RelativeVolume: 4-bit two's complement dB, largest first.
        ParamCase{RelativeVolume, 0, 7, 0}, ParamCase{RelativeVolume, 7, 0, 7},
        ParamCase{RelativeVolume, 8, 15, 8}, ParamCase{RelativeVolume, 15, 8, 15},
        ParamCase{RelativeVolume, 2, 16, 2, false},
        // Two-bit fields of the packed sound bytes.
        ParamCase{Motor, 1, 1, 1}, ParamCase{Motor, 0, 0x07, 3, false}, ParamCase{VolumeModulation, 3, 3, 3},
        ParamCase{VolumeModulation, 0, 0x0E, 2, false}, ParamCase{SoundBarStyle, 0, 1, 0},
        ParamCase{SoundBarStyle, 3, 4, 3}, ParamCase{IndexSpeed, 0, 0x00, 0},
        ParamCase{IndexSpeed, 1, 0x04, 1}, ParamCase{IndexSpeed, 0, 0x07, 1, false},
        ParamCase{StartupShutdown, 0, 0x04, 0}, ParamCase{StartupShutdown, 1, 0x00, 1},
        ParamCase{StartupShutdown, 0, 0x0B, 1, false}, ParamCase{StartupOverride, 0, 0x08, 0},
        ParamCase{StartupOverride, 1, 0x00, 1}, ParamCase{StartupOverride, 0, 0x04, 1, false},
        // Everything else is the value itself.
        ParamCase{Period, 15, 15, 15}, ParamCase{Brightness, 255, 255, 255},
        ParamCase{Source, 0x81, 0x81, 0x81}, ParamCase{NoParameter, 0, 0xC3, 0xC3, false},
        // Gain is a signed percentage: negative values travel as a signed byte.
        ParamCase{Gain, -100, 0x9C, -100}, ParamCase{Gain, 100, 100, 100}, ParamCase{Gain, -1, 0xFF, -1}));

TEST(ParameterDefaults, ApplyDefaultPerKind) {
    const std::vector<std::pair<int, int>> defaults{{SpeedStep, 5},      {MotorSpeed, 0},  {MotorPeriod, 0},
                                                    {MotorOffPeriod, 0}, {Motor, 0},       {Volume, 127},
                                                    {RelativeVolume, 7}, {RepeatCount, 1}, {Duration, 6},
                                                    {Gain, 50},          {Probability, 1}};
    for (auto [kind, value] : defaults) {
        ActionParameter p{33, kind};
        p.applyDefault();
        EXPECT_EQ(p.value, value) << "kind " << kind;
    }
    for (int kind : {int(NoParameter), int(Period), int(Source), int(Position)}) {
        ActionParameter p{33, kind};
        p.applyDefault();
        EXPECT_EQ(p.value, 33) << "kind " << kind << " has no default";
    }
}

// ---------------------------------------------------------------------------
// Whole records

using Bytes = std::vector<std::pair<int, uint8_t>>;  // (index, value); every other byte is 0

ActionRecord RecordOf(const Bytes& bytes) {
    ActionRecord r{};
    for (auto [i, b] : bytes) r[i] = b;
    return r;
}

struct RecordCase {
    const char* label;
    std::function<void(Action&)> build;
    Bytes bytes;
    // Turns the built action into the one decoding must give; null: the same.
    std::function<void(Action&)> decodedAs;
};

class RecordCodecTest : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordCodecTest, EncodesTheLayoutAndDecodesBack) {
    const RecordCase& c = GetParam();
    Action action;
    c.build(action);
    EXPECT_EQ(action.encode(), RecordOf(c.bytes));

    Action expected = action;
    if (c.decodedAs) c.decodedAs(expected);
    Action decoded;
    decoded.decode(RecordOf(c.bytes));
    EXPECT_EQ(decoded, expected);
}

const RecordCase RecordCases[] = {
    {"EmergencyStopOnB",
     [](Action& a) {
         a.setMotorAction(8);
         a.motorOutput = 1;
     },
     {{1, 0x02}}},
    {"EmergencyStopOnBoth",
     [](Action& a) {
         a.setMotorAction(8);
         a.motorOutput = 2;
     },
     {{1, 0x03}}},
    {"SetSpeedStopped",
     [](Action& a) {
         a.setMotorAction(3);
         a.motorParams[0].value = 7;
     },
     {{1, 0x71}}},
    {"SetSpeedFullReverseOnB",
     [](Action& a) {
         a.setMotorAction(3);
         a.motorOutput = 1;
         a.motorParams[0].value = 14;
     },
     {{1, 0x72}, {2, 15}}},
    {"IncreaseSpeedBiDi",
     [](Action& a) { a.setMotorAction(1); },  // SpeedStep default 5
     {{1, 0x41}, {2, 6}}},
    {"OscillateSharesTheMotorByte",
     [](Action& a) {
         a.setMotorAction(11);
         a.motorOutput = 2;
         a.motorParams[0].value = 0;
         a.motorParams[1].value = 3;
         a.motorParams[2].value = 5;
     },
     {{1, 0x93}, {2, 7}, {3, 0x53}}},
    {"SetSpeedTimedUsesTheWholeByte",
     [](Action& a) {
         a.setMotorAction(4);  // MotorSpeed 0, Duration 6
     },
     {{1, 0x81}, {2, 7}, {3, 6}},
     // Parameter 3 has no kind and takes the raw shared byte.
     [](Action& a) { a.motorParams[2].value = 6; }},
    {"ServoPosition",
     [](Action& a) {
         a.setMotorAction(16);
         a.motorParams[0].value = 12;
     },
     {{1, 0xF1}, {2, 12}}},
    {"AlternatingFlashersCarryTheirLights",
     [](Action& a) {
         a.lightAction = LightCombination;
         a.setLightEffect(30);  // Period 4, FadeFactor 9, DutyCycle 6
         a.lights[0] = a.lights[2] = 1;
         a.lightParams[4].value = 0x53;  // turn on for duration 5
     },
     {{4, 0x8B}, {7, 4}, {8, 9}, {9, 6}, {10, 0x05}, {11, 0x53}},
     // Parameter 4 (no kind) reads the lights byte that replaces it.
     [](Action& a) { a.lightParams[3].value = 0x05; }},
    {"CombinationDropsItsLights",
     [](Action& a) {
         a.lightAction = LightCombination;
         a.setLightEffect(24);  // Whelen: style 10, sequence 2, flashing speed 2
         a.lights.fill(1);
     },
     {{4, 0x85}, {7, 10}, {8, 2}, {9, 2}},
     [](Action& a) { a.lights = {}; }},
    {"IndividualWithoutLightsReadsAsNoLight",
     [](Action& a) {
         a.lightAction = LightIndividual;
         a.setLightEffect(0);
     },
     {{4, 0x01}},
     [](Action& a) { a = Action(); }},
    {"IndividualOnLightsAndMotorOutputs",
     [](Action& a) {
         a.lightAction = LightIndividual;
         a.setLightEffect(4);  // Broken Light: fault rate 2, fade 0, intensity 2
         a.lights[7] = 1;
         a.motorLights = {1, 1};
         a.lightParams[3].value = 0x02;  // turn off
     },
     {{4, 17}, {5, 0x80}, {6, 0x03}, {7, 2}, {9, 2}, {10, 0x02}}},
    {"MotorLightAloneIsIndividual",
     [](Action& a) {
         a.lightAction = LightIndividual;
         a.setLightEffect(19);  // Set Brightness 127
         a.motorLights[1] = 1;
     },
     {{4, 4}, {6, 0x02}, {7, 127}}},
    {"RunScriptNamesTheScriptInByte13",
     [](Action& a) {
         a.command = 9;
         a.scriptFile = 12;
         a.soundFile = 4;
     },
     {{0, 9}, {13, 12}},
     [](Action& a) { a.soundFile = 12; }},
    {"CommandCode",
     [](Action& a) { a.command = 1; },  // Restart
     {{0, 8}}},
    {"MotorIndexedPlaybackPacksFiveParameters",
     [](Action& a) {
         a.setSoundAction(8);
         a.soundParams[0].value = 1;  // Motor B
         a.soundParams[1].value = 2;  // VolumeModulation Medium
         a.soundParams[2].value = 1;  // IndexSpeed Current
         a.soundParams[3].value = 0;  // StartupShutdown On
         a.soundParams[4].value = 1;  // StartupOverride Off
     },
     {{12, 12}, {14, 0x05}, {15, 0x06}}},
    {"PlayOnce",
     [](Action& a) {
         a.setSoundAction(1);
         a.soundFile = 3;
         a.soundParams[0].value = 1;   // Restart
         a.soundParams[1].value = 15;  // -8 dB
     },
     {{12, 4}, {13, 3}, {14, 1}, {15, 8}},
     // Parameters without a kind take the raw bytes they share.
     [](Action& a) {
         a.soundParams[2].value = 1;
         a.soundParams[3].value = a.soundParams[4].value = 8;
     }},
    {"AllThreeParts",
     [](Action& a) {
         a.setMotorAction(7);
         a.motorOutput = 1;
         a.lightAction = LightIndividual;
         a.setLightEffect(10);  // Strobe +
         a.lights[1] = 1;
         a.setSoundAction(13);  // Set Volume 127
     },
     {{1, 0x12}, {4, 7}, {5, 0x02}, {7, 4}, {8, 4}, {9, 1}, {12, 3}, {15, 127}},
     [](Action& a) { a.soundParams[3].value = a.soundParams[4].value = 127; }},
};

INSTANTIATE_TEST_SUITE_P(Layout, RecordCodecTest, testing::ValuesIn(RecordCases),
                         [](const testing::TestParamInfo<RecordCase>& info) { return info.param.label; });

// Decoding of records the encoder never writes.
TEST(RecordDecode, ToleratesWhatTheEncoderNeverWrites) {
    Action a;
    a.decode(RecordOf({{1, 0x04}}));  // only bit 2: nibble 0 on motor A
    EXPECT_EQ(a.motorAction, 8);
    EXPECT_EQ(a.motorOutput, 0);

    a.decode(RecordOf({{0, 0x0A}, {12, 0x0E}}));  // unknown command and sound bytes
    EXPECT_EQ(a.command, 0);
    EXPECT_EQ(a.soundAction, 0);
    EXPECT_TRUE(a.isEmpty());

    // Unknown light effect codes keep the effect and the kinds the slot held.
    Action held;
    held.lightAction = LightIndividual;
    held.setLightEffect(5);
    held.decode(RecordOf({{4, 0x15}, {5, 0x01}, {7, 9}}));
    EXPECT_EQ(held.lightAction, LightIndividual);
    EXPECT_EQ(held.lightEffect, 5);
    EXPECT_EQ(held.lightParams[0].kind, Period);
    EXPECT_EQ(held.lightParams[0].value, 9);
    held.decode(RecordOf({{4, 0x80}}));  // combination code 0
    EXPECT_EQ(held.lightAction, LightCombination);
    EXPECT_EQ(held.lightEffect, 5);
    held.decode(RecordOf({{4, 0x91}}));  // combination code 17
    EXPECT_EQ(held.lightEffect, 5);

    // An empty motor part keeps the parameter values the slot held.
    Action motor;
    motor.setMotorAction(11);
    motor.motorParams[1].value = 9;
    motor.decode(ActionRecord{});
    EXPECT_EQ(motor.motorAction, 0);
    EXPECT_EQ(motor.motorParams[1].kind, NoParameter);
    EXPECT_EQ(motor.motorParams[1].value, 9);
}

TEST(RecordDecode, ZeroRecordIsEmpty) {
    Action a;
    a.command = 3;
    a.setMotorAction(2);
    a.setSoundAction(4);
    a.decode(ActionRecord{});
    EXPECT_TRUE(a.isEmpty());
}

// Any 16 bytes decode into codes every table knows, and encode again.
TEST(RecordDecode, AnyBytesGiveKnownCodes) {
    std::vector<ActionRecord> records;
    for (int b = 0; b < 256; ++b) {
        ActionRecord r;
        r.fill(static_cast<uint8_t>(b));
        records.push_back(r);
    }
    uint32_t x = 0x12345678;
    for (int n = 0; n < 50000; ++n) {
        ActionRecord r;
        for (uint8_t& b : r) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        records.push_back(r);
    }
    const std::vector<FileNameEntry> files{{0, L"horn"}};
    Action a;  // decoded in sequence: each record meets what the previous one left
    for (const ActionRecord& r : records) {
        a.decode(r);
        ASSERT_GE(a.command, 0);
        ASSERT_LE(a.command, 9);
        ASSERT_GE(a.motorAction, 0);
        ASSERT_LE(a.motorAction, 16);
        ASSERT_GE(a.motorOutput, 0);
        ASSERT_LE(a.motorOutput, 2);
        ASSERT_GE(a.lightAction, 0);
        ASSERT_LE(a.lightAction, 2);
        ASSERT_GE(a.lightEffect, 0);
        ASSERT_LE(a.lightEffect, 35);
        ASSERT_GE(a.soundAction, 0);
        ASSERT_LE(a.soundAction, 13);
        for (const auto* params : {&a.lightParams, &a.soundParams})
            for (const ActionParameter& p : *params) ASSERT_LE(p.kind, LastParameterKind);
        const std::wstring summary = actionSummary(files, a);
        ASSERT_FALSE(summary.empty());
        ASSERT_EQ(summary.find(L"Unknown"), std::wstring::npos);
        ASSERT_EQ(summary.find(L"Invalid"), std::wstring::npos);
        // Whatever was decoded encodes and reads back as the same codes.
        Action again;
        again.decode(a.encode());
        ASSERT_EQ(again.command, a.command);
        ASSERT_EQ(again.motorAction, a.motorAction);
        ASSERT_EQ(again.soundAction, a.soundAction);
    }
}

// Codes outside the tables encode without reading outside them.
TEST(RecordEncode, OutOfRangeCodesWriteUnknownCodes) {
    Action a;
    a.command = 12;
    a.motorAction = 17;
    a.lightAction = LightIndividual;
    a.lights[0] = 1;
    a.lightEffect = 25;  // not an Individual effect
    a.soundAction = -1;
    const ActionRecord r = a.encode();
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[4], 0);
    EXPECT_EQ(r[12], 0);

    Action c;
    c.lightAction = LightCombination;
    c.lightEffect = 3;  // not a Combination effect
    EXPECT_EQ(c.encode()[4], 0x80);
}

}  // namespace

// ---------------------------------------------------------------------------

// Every action the action editor can produce survives encoding and decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model/actionTable.h"
#include "model/vocabulary.h"

namespace {

// The values the editor offers for a parameter kind.
std::vector<int> EditorValues(int kind) {
    const ParameterValues v = parameterValues(kind);
    std::vector<int> values;
    if (v.control != ParameterControl::NoControl)
        for (int value = v.minimum; value <= v.maximum; ++value) values.push_back(value);
    return values;
}

std::string Describe(const Action& a) {
    return "command " + std::to_string(a.command) + ", motor " + std::to_string(a.motorAction) + "/" +
           std::to_string(a.motorOutput) + ", light " + std::to_string(a.lightAction) + "/" +
           std::to_string(a.lightEffect) + ", sound " + std::to_string(a.soundAction);
}

// Parameters compare by kind, and by value where the value means something: a
// kind is set, or the parameter holds the activation word. A parameter without
// a kind reads back the raw record byte it shares with another one.
template <size_t N>
void ExpectSameParameters(const std::array<ActionParameter, N>& expected,
                          const std::array<ActionParameter, N>& decoded, int activation, const char* part,
                          const std::string& what) {
    for (size_t i = 0; i < N; ++i) {
        EXPECT_EQ(decoded[i].kind, expected[i].kind) << what << ", " << part << " parameter " << i + 1;
        if (expected[i].kind != NoParameter || static_cast<int>(i) == activation) {
            EXPECT_EQ(decoded[i].value, expected[i].value) << what << ", " << part << " parameter " << i + 1;
        }
    }
}

void ExpectRoundTrip(const Action& action) {
    Action expected = action;
    // Byte 13 carries the script for command 9, and decoding gives it to both.
    // Other actions carry no script id: decoding leaves the slot's (here 0).
    if (expected.command == RunScriptCommand)
        expected.soundFile = expected.scriptFile;
    else
        expected.scriptFile = 0;
    // Only effect 30 of the combination effects carries its lights, and none
    // carries motor outputs as lights.
    if (expected.lightAction == LightCombination && expected.lightEffect != AlternatingFlashersEffect)
        expected.lights = {};
    if (expected.lightAction == LightCombination) expected.motorLights = {};

    Action decoded;
    decoded.decode(action.encode());
    const std::string what = Describe(action);
    EXPECT_EQ(decoded.command, expected.command) << what;
    EXPECT_EQ(decoded.motorAction, expected.motorAction) << what;
    EXPECT_EQ(decoded.motorOutput, expected.motorOutput) << what;
    EXPECT_EQ(decoded.lightAction, expected.lightAction) << what;
    EXPECT_EQ(decoded.lightEffect, expected.lightEffect) << what;
    EXPECT_EQ(decoded.lights, expected.lights) << what;
    EXPECT_EQ(decoded.motorLights, expected.motorLights) << what;
    EXPECT_EQ(decoded.soundAction, expected.soundAction) << what;
    EXPECT_EQ(decoded.soundFile, expected.soundFile) << what;
    EXPECT_EQ(decoded.scriptFile, expected.scriptFile) << what;
    ExpectSameParameters(expected.motorParams, decoded.motorParams, -1, "motor", what);
    ExpectSameParameters(expected.lightParams, decoded.lightParams, expected.activationParameter(), "light",
                         what);
    ExpectSameParameters(expected.soundParams, decoded.soundParams, -1, "sound", what);
}

// Runs `check` on the action as built and once for every editor value of every
// parameter that has a kind.
template <size_t N>
void ForEachParameterValue(Action& action, std::array<ActionParameter, N> Action::*params,
                           const std::function<void(const Action&)>& check) {
    check(action);
    for (size_t i = 0; i < N; ++i) {
        const int kind = (action.*params)[i].kind;
        const int original = (action.*params)[i].value;
        for (int value : EditorValues(kind)) {
            (action.*params)[i].value = value;
            check(action);
        }
        (action.*params)[i].value = original;
    }
}

// Activation words the editor writes: an activation, or "turn on for a duration"
// with one of the sixteen durations.
std::vector<int> ActivationWords() {
    std::vector<int> words{0, 1, 2};
    for (int duration = 0; duration < 16; ++duration)
        words.push_back(duration << 4 | ActivationTurnOnForDuration);
    return words;
}

TEST(ActionRoundTrip, EveryCommand) {
    for (int command = 1; command <= 9; ++command) {
        Action a;
        a.command = command;
        a.scriptFile = 7;
        a.soundFile = 3;  // the editor keeps the hidden audio file choice
        ExpectRoundTrip(a);
    }
}

TEST(ActionRoundTrip, EveryMotorActionOutputAndParameterValue) {
    for (int motorAction = 1; motorAction <= 16; ++motorAction)
        for (int output = 0; output <= 2; ++output) {
            Action a;
            a.setMotorAction(motorAction);
            a.motorOutput = output;
            ForEachParameterValue(a, &Action::motorParams, ExpectRoundTrip);
        }
}

TEST(ActionRoundTrip, EveryLightEffectAndParameterValue) {
    for (int effect = 0; effect <= 35; ++effect) {
        Action a;
        a.lightAction = effect < FirstCombinationEffect ? LightIndividual : LightCombination;
        a.setLightEffect(effect);
        if (a.lightAction == LightIndividual)
            a.lights[0] = 1;
        else
            a.lights.fill(1);
        ForEachParameterValue(a, &Action::lightParams, ExpectRoundTrip);
        if (int activation = a.activationParameter(); activation >= 0)
            for (int word : ActivationWords()) {
                a.lightParams[activation].value = word;
                ExpectRoundTrip(a);
            }
    }
}

TEST(ActionRoundTrip, EveryLightSelection) {
    for (int mask = 0; mask < 256; ++mask)
        for (int motorMask = 0; motorMask < 4; ++motorMask) {
            if (mask == 0 && motorMask == 0) continue;  // nothing selected: no light part
            Action a;
            a.lightAction = LightIndividual;
            a.setLightEffect(7);
            for (int i = 0; i < 8; ++i) a.lights[i] = (mask >> i) & 1;
            a.motorLights = {static_cast<uint8_t>(motorMask & 1), static_cast<uint8_t>(motorMask >> 1)};
            ExpectRoundTrip(a);
        }
    for (int mask = 0; mask < 256; ++mask) {
        Action a;
        a.lightAction = LightCombination;
        a.setLightEffect(AlternatingFlashersEffect);
        for (int i = 0; i < 8; ++i) a.lights[i] = (mask >> i) & 1;
        a.lightParams[4].value = 0x73;
        ExpectRoundTrip(a);
    }
}

TEST(ActionRoundTrip, EverySoundActionAndParameterValue) {
    for (int soundAction = 1; soundAction <= 13; ++soundAction) {
        Action a;
        a.setSoundAction(soundAction);
        a.soundFile = 5;
        ForEachParameterValue(a, &Action::soundParams, ExpectRoundTrip);
    }
    // The five packed parameters of motor indexed playback, in every combination.
    for (int combination = 0; combination < 64; ++combination) {
        Action a;
        a.setSoundAction(8);
        a.soundParams[0].value = combination & 1;
        a.soundParams[1].value = (combination >> 1) & 3;
        a.soundParams[2].value = (combination >> 3) & 1;
        a.soundParams[3].value = (combination >> 4) & 1;
        a.soundParams[4].value = (combination >> 5) & 1;
        ExpectRoundTrip(a);
    }
}

TEST(ActionRoundTrip, PartsDoNotDisturbEachOther) {
    for (int motorAction = 0; motorAction <= 16; ++motorAction)
        for (int soundAction = 0; soundAction <= 13; ++soundAction) {
            Action a;
            a.setMotorAction(motorAction);
            if (motorAction) a.motorOutput = motorAction % 3;
            for (ActionParameter& p : a.motorParams)
                if (std::vector<int> values = EditorValues(p.kind); !values.empty()) p.value = values.back();
            a.lightAction = LightIndividual;
            a.setLightEffect(4);
            a.lights[3] = 1;
            a.motorLights[0] = 1;
            a.lightParams[3].value = 0x93;
            a.setSoundAction(soundAction);
            a.soundFile = 42;
            for (ActionParameter& p : a.soundParams)
                if (std::vector<int> values = EditorValues(p.kind); !values.empty()) p.value = values.back();
            ExpectRoundTrip(a);
        }
}

// Actions as a loaded configuration holds them: records of every motor and
// sound action with the last value of each parameter, of every light effect,
// and records whose unused bytes are all set.
std::vector<ActionRecord> LoadedRecords() {
    std::vector<ActionRecord> records;
    for (int motorAction = 1; motorAction <= 16; ++motorAction) {
        Action a;
        a.setMotorAction(motorAction);
        a.motorOutput = motorAction % 3;
        for (ActionParameter& p : a.motorParams)
            if (std::vector<int> values = EditorValues(p.kind); !values.empty()) p.value = values.back();
        records.push_back(a.encode());
    }
    for (int soundAction = 1; soundAction <= 13; ++soundAction) {
        Action a;
        a.setSoundAction(soundAction);
        a.soundFile = 9;
        for (ActionParameter& p : a.soundParams)
            if (std::vector<int> values = EditorValues(p.kind); !values.empty()) p.value = values.back();
        records.push_back(a.encode());
    }
    for (int effect = 0; effect <= 35; ++effect) {
        Action a;
        a.lightAction = effect < FirstCombinationEffect ? LightIndividual : LightCombination;
        a.setLightEffect(effect);
        a.lights.fill(1);
        for (int i = 0; i < 4; ++i)
            if (std::vector<int> values = EditorValues(a.lightParams[i].kind); !values.empty())
                a.lightParams[i].value = values.back();
        records.push_back(a.encode());
    }
    // Every byte the codes leave free set: motor Set Speed Timed, sound Set Volume.
    ActionRecord full;
    full.fill(0xFF);
    full[0] = 0;
    full[1] = 0x83;  // Set Speed Timed on both motors
    full[4] = 0x81;  // Linear Sweep
    full[12] = 3;    // Set Volume
    records.push_back(full);
    return records;
}

// What the action editor does to a loaded action when the user picks another
// part: a part is set again only when its code changes, so the parameters the
// new part does not define keep what the record gave them.
void EditMotor(Action& a, int motorAction, int output) {
    if (a.motorAction != motorAction) a.setMotorAction(motorAction);
    a.motorOutput = output;
}

void EditLight(Action& a, int effect) {
    const int lightAction = effect < FirstCombinationEffect ? LightIndividual : LightCombination;
    if (a.lightAction != lightAction) {
        a.lightAction = lightAction;
        a.setLightEffect(lightAction == LightIndividual ? 0 : FirstCombinationEffect);
    }
    if (a.lightEffect != effect) a.setLightEffect(effect);
    if (a.lights == std::array<uint8_t, 8>{} && a.motorLights == std::array<uint8_t, 2>{}) a.lights[2] = 1;
}

void EditSound(Action& a, int soundAction) {
    if (a.soundAction != soundAction) a.setSoundAction(soundAction);
    a.soundFile = 4;
}

Action Loaded(const ActionRecord& record) {
    Action a;
    a.decode(record);
    a.command = 0;  // the editor's command choice
    return a;
}

// An edited action as the editor hands it on: its unused parameters cleared.
void ExpectEditedRoundTrip(const Action& action) {
    Action edited = action;
    edited.clearUnusedParameters();
    ExpectRoundTrip(edited);
}

TEST(ActionRoundTrip, ActionsEditedFromALoadedRecordOfAnotherAction) {
    for (const ActionRecord& record : LoadedRecords()) {
        for (int motorAction = 1; motorAction <= 16; ++motorAction) {
            Action a = Loaded(record);
            EditMotor(a, motorAction, motorAction % 3);
            ForEachParameterValue(a, &Action::motorParams, ExpectEditedRoundTrip);
        }
        for (int soundAction = 1; soundAction <= 13; ++soundAction) {
            Action a = Loaded(record);
            EditSound(a, soundAction);
            ForEachParameterValue(a, &Action::soundParams, ExpectEditedRoundTrip);
        }
        for (int effect = 0; effect <= 35; ++effect) {
            Action a = Loaded(record);
            EditLight(a, effect);
            ForEachParameterValue(a, &Action::lightParams, ExpectEditedRoundTrip);
        }
    }
}

// The two faults such edits used to bring, as the device would see them.
TEST(ActionRoundTrip, EditedParametersSharingAByteReachTheDeviceAlone) {
    // A loaded "Set Speed Timed" with Duration 6 ("5 sec") changed to 1 ("1 sec").
    Action timed;
    timed.setMotorAction(4);
    Action loaded = Loaded(timed.encode());
    ASSERT_EQ(loaded.motorParams[1].value, 6);
    loaded.motorParams[1].value = 1;
    EXPECT_EQ(loaded.encode()[3], 7) << "parameter 3 still holds the loaded byte";
    loaded.clearUnusedParameters();
    EXPECT_EQ(loaded.encode()[3], 1);

    // A loaded "Set Volume" (Volume 127 in byte 15) switched to Motor Indexed
    // Playback with Startup/Shutdown and Startup Override both "Off".
    Action setVolume;
    setVolume.setSoundAction(13);
    Action indexed = Loaded(setVolume.encode());
    EditSound(indexed, 8);
    EXPECT_EQ(indexed.soundParams[1].value, 0) << "Volume Modulation starts at an offered value";
    indexed.soundParams[3].value = 1;
    indexed.soundParams[4].value = 1;
    indexed.clearUnusedParameters();
    EXPECT_EQ(indexed.encode()[15], 0x00);

    // The same from "Play Once" (Relative Volume 7 kept as Volume Modulation),
    // and a Volume Modulation set beyond its two bits by a caller.
    Action playOnce;
    playOnce.setSoundAction(1);
    Action fromPlayOnce = Loaded(playOnce.encode());
    EditSound(fromPlayOnce, 8);
    fromPlayOnce.soundParams[3].value = 1;
    fromPlayOnce.soundParams[4].value = 1;
    fromPlayOnce.clearUnusedParameters();
    EXPECT_EQ(fromPlayOnce.encode()[15], 0x00);
    fromPlayOnce.soundParams[1].value = 7;
    EXPECT_EQ(fromPlayOnce.encode()[15], 0x03);

    // A loaded Set Speed at "-100%" switched to Set Servo Position.
    Action speed;
    speed.setMotorAction(3);
    speed.motorParams[0].value = 14;
    Action servo = Loaded(speed.encode());
    EditMotor(servo, 16, 0);
    EXPECT_EQ(servo.motorParams[0].value, 0) << "Position starts at an offered value";
}

// A record nobody edited goes back as the codec's decode and encode give it:
// a parameter without a kind keeps the byte it was decoded from, so byte 3 of
// the motor actions whose third parameter has no kind keeps its high bits, and
// a second round changes nothing.
TEST(ActionRoundTrip, UneditedRecordsKeepTheBytesTheirParametersCarry) {
    // Set Speed Timed (4), Pulse (10), Ramp Up (14), Ramp Down (15) with the
    // bytes a tool other than this program may write.
    for (uint8_t nibble : {8, 14, 12, 13})
        for (uint8_t byte3 : {0xB0, 0xDF, 0x06, 0xFF}) {
            ActionRecord record{};
            record[1] = static_cast<uint8_t>(nibble << 4 | 0x01);
            record[2] = 0x03;
            record[3] = byte3;
            Action a;
            a.decode(record);
            EXPECT_EQ(a.encode()[3], byte3) << "nibble " << int(nibble) << ", byte 3 " << int(byte3);
        }

    uint32_t seed = 12345;
    auto next = [&seed] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
    for (int i = 0; i < 20000; ++i) {
        ActionRecord record;
        for (uint8_t& b : record) b = next();
        // Half of the records with a known sound action, so its parameters are
        // decoded by kind.
        if (i % 2) record[12] = static_cast<uint8_t>(next() % 14);
        Action a;
        a.decode(record);
        const ActionRecord once = a.encode();
        // Bytes that only kind-less or whole-byte parameters share come back.
        if (record[1] & 0x0F) {
            EXPECT_EQ(once[3], record[3]) << i;
        }
        EXPECT_EQ(once[13], record[13]) << i;
        if (a.soundAction == 0) {
            EXPECT_EQ(once[14], record[14]) << i;
            EXPECT_EQ(once[15], record[15]) << i;
        }
        Action again;
        again.decode(once);
        ActionRecord twice = again.encode();
        // An Individual effect with nothing selected reads back as no light
        // action, whose effect and parameters the record does not carry.
        const bool nothingLit = a.lightAction == LightIndividual && once[5] == 0 && once[6] == 0;
        if (nothingLit) {
            EXPECT_EQ(again.lightAction, LightNone) << i;
            twice[4] = once[4];
            std::copy(once.begin() + 7, once.begin() + 12, twice.begin() + 7);
        }
        EXPECT_EQ(twice, once) << i;
    }
}

}  // namespace

// The file an action plays or runs: the sound actions that name a file
// (Random Playback included), a script command; nothing for the others.
TEST(ActionFileReference, NamesTheFileAnActionPlaysOrRuns) {
    for (int sound = 0; sound <= 13; ++sound) {
        Action a;
        a.setSoundAction(sound);
        a.soundFile = 5;
        const bool plays = (sound >= 1 && sound <= 7) || sound == 9 || sound == 10;
        EXPECT_EQ(a.fileReference(), plays ? 5 : -1) << sound;
    }
    Action script;
    script.command = RunScriptCommand;
    script.scriptFile = 12;
    script.soundFile = 5;
    EXPECT_EQ(script.fileReference(), 12);
    Action other;
    other.command = 1;
    other.soundFile = 5;
    EXPECT_EQ(other.fileReference(), -1);
}
