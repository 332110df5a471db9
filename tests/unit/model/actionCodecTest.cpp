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
