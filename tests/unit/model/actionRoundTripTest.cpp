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
