// Texts of the action codes, parameter values and the action summary.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/actionTable.h"
#include "model/vocabulary.h"

namespace {

// One lookup with its expected text. The function's name is kept as a string beside the pointer
// because the failure message cannot get it from the pointer.
struct NameCase {
    const char* function;
    // Every function in the table must have exactly this signature, so that one test body can
    // serve them all.
    std::wstring (*name)(int);
    int code;
    const wchar_t* expected;
};

class NameTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameTest, GivesTheTextOrTheFallback) {
    const NameCase& c = GetParam();
    EXPECT_EQ(c.name(c.code), c.expected) << c.function << "(" << c.code << ")";
}

// Most rows sit at the edges of a code range, where a table that is one entry too short or too
// long shows. Event codes have a gap: 13 is valid, 14 is not, and 15 to 22 are the startup
// actions. The fallback differs by function, and code 0 may have an empty description, which is
// not the same as an unknown code.
INSTANTIATE_TEST_SUITE_P(
    Tables, NameTest,
    testing::Values(NameCase{"eventName", eventName, 0, L"Left + Right Button"},
                    NameCase{"eventName", eventName, 13, L"EV3 Beacon Button"},
                    NameCase{"eventName", eventName, 14, L"Invalid Event"},
                    NameCase{"eventName", eventName, 15, L"Startup Action 1"},
                    NameCase{"eventName", eventName, 22, L"Startup Action 8"},
                    NameCase{"eventName", eventName, 23, L"Invalid Event"},
                    NameCase{"eventName", eventName, -1, L"Invalid Event"},
                    NameCase{"commandName", commandName, 0, L"None"},
                    NameCase{"commandName", commandName, 9, L"Run Script"},
                    NameCase{"commandName", commandName, 10, L"Unknown Command"},
                    NameCase{"commandDescription", commandDescription, 0, L""},
                    NameCase{"commandDescription", commandDescription, 1,
                             L"Stop all activity and apply startup actions."},
                    NameCase{"commandDescription", commandDescription, -3, L"Unknown Command"},
                    NameCase{"motorOutputName", motorOutputName, 2, L"Motors A and B"},
                    NameCase{"motorOutputName", motorOutputName, 3, L"Invalid Motor Output"},
                    NameCase{"motorName", motorName, 1, L"B"},
                    NameCase{"motorName", motorName, 2, L"Invalid Motor"},
                    NameCase{"motorActionName", motorActionName, 8, L"Emergency Stop"},
                    NameCase{"motorActionName", motorActionName, 16, L"Set Servo Position"},
                    NameCase{"motorActionName", motorActionName, 17, L"Unknown Motor Action"},
                    NameCase{"motorActionDescription", motorActionDescription, 4, L"Set Speed Timed"},
                    NameCase{"motorActionDescription", motorActionDescription, 9,
                             L"Reverse motor direction (motor must be stopped)."},
                    NameCase{"motorActionDescription", motorActionDescription, 99, L"Unknown Motor Action"},
                    NameCase{"lightActionName", lightActionName, 2, L"Combination"},
                    NameCase{"lightActionName", lightActionName, 3, L"Invalid Light Action"},
                    NameCase{"lightActionDescription", lightActionDescription, 1,
                             L"Applies an effect to each of the selected lights."},
                    NameCase{"lightActionDescription", lightActionDescription, -1, L"Invalid Light Action"},
                    NameCase{"lightEffectName", lightEffectName, 0, L"On/Off"},
                    NameCase{"lightEffectName", lightEffectName, 19, L"Set Brightness"},
                    NameCase{"lightEffectName", lightEffectName, 20, L"Linear Sweep"},
                    NameCase{"lightEffectName", lightEffectName, 35, L"Formula 1"},
                    NameCase{"lightEffectName", lightEffectName, 36, L"Invalid Light Effect"},
                    NameCase{"lightEffectDescription", lightEffectDescription, 22,
                             L"Linear 'Knight Rider' style bi-directional sweep."},
                    NameCase{"lightEffectDescription", lightEffectDescription, 30,
                             L"Alternating flashing lights (odd lights +, even lights -)."},
                    NameCase{"lightEffectDescription", lightEffectDescription, 36, L"Invalid Light Effect"},
                    NameCase{"soundActionName", soundActionName, 13, L"Set Volume"},
                    NameCase{"soundActionName", soundActionName, 14, L"Unknown"},
                    NameCase{"soundActionDescription", soundActionDescription, 0, L""},
                    NameCase{"soundActionDescription", soundActionDescription, 10,
                             L"Stop playback of selected file."},
                    NameCase{"soundActionDescription", soundActionDescription, 14, L"Unknown sound effect."},
                    NameCase{"parameterLabel", parameterLabel, 0, L""},
                    NameCase{"parameterLabel", parameterLabel, SpeedStep, L"Speed Step:"},
                    NameCase{"parameterLabel", parameterLabel, Position, L"Position:"},
                    NameCase{"parameterLabel", parameterLabel, 46, L"Unknown Parameter"},
                    NameCase{"activationName", activationName, 3, L"Turn On for Duration"},
                    NameCase{"activationDurationName", activationDurationName, 11, L"45 sec"}));

TEST(ParameterLabels, SharedLabels) {
    // Relies on the style kinds having consecutive values. A kind with another label placed
    // between these two would fail here.
    for (int kind = SoundBarStyle; kind <= StarterStyle; ++kind)
        EXPECT_EQ(parameterLabel(kind), L"Style:") << kind;
    // Different kinds may carry the same label, so a label cannot be used to find the kind it
    // belongs to.
    EXPECT_EQ(parameterLabel(Period), L"Period:");
    EXPECT_EQ(parameterLabel(ShortPeriod), L"Period:");
    EXPECT_EQ(parameterLabel(Brightness), L"Brightness:");
    EXPECT_EQ(parameterLabel(BrightnessLevel), L"Brightness:");
    EXPECT_EQ(parameterLabel(RunwayFlashRate), L"Flash Rate:");
    EXPECT_EQ(parameterLabel(StarterFlashRate), L"Flash Rate:");
}

TEST(ParameterValuesTest, EveryKindHasALabelAndAControl) {
    // Kind 0 stands for no parameter and is checked with the out-of-range kinds below.
    for (int kind = 1; kind <= LastParameterKind; ++kind) {
        const std::wstring label = parameterLabel(kind);
        EXPECT_FALSE(label.empty()) << kind;
        // The fallback "Unknown Parameter" is not empty either, but it has no colon, so this is
        // the check that catches a kind without a label of its own.
        EXPECT_EQ(label.back(), L':') << kind;
        const ParameterValues v = parameterValues(kind);
        EXPECT_NE(v.control, ParameterControl::NoControl) << kind;
        // The control can be asked for in two ways, and the answers must agree for every kind.
        EXPECT_EQ(v.control, parameterControl(kind)) << kind;
        if (v.control == ParameterControl::Choice || v.control == ParameterControl::CheckList) {
            // A list with fewer than two entries would offer no choice. The shortest ones, such as
            // the motors A and B, have exactly two.
            EXPECT_GE(v.texts.size(), 2u) << kind;
            for (const std::wstring& text : v.texts) EXPECT_FALSE(text.empty()) << kind;
        } else {
            // Sliders and spin controls are described by their range alone.
            EXPECT_TRUE(v.texts.empty()) << kind;
        }
    }
    // The kinds just outside the range on both sides, and 0, must give an empty description and
    // not read past a table.
    for (int kind : {0, LastParameterKind + 1, -1}) {
        EXPECT_EQ(parameterValues(kind).control, ParameterControl::NoControl) << kind;
        EXPECT_TRUE(parameterValues(kind).texts.empty()) << kind;
    }
}

// The expected control, range and end texts of one kind. For a choice the value is a position in
// the list, so 16 durations give the range 0 to 15.
struct ValuesCase {
    int kind;
    ParameterControl control;
    int minimum, maximum;
    const wchar_t* first;  // first and last text (null for slider and spin)
    const wchar_t* last;
};

class ParameterValuesCaseTest : public testing::TestWithParam<ValuesCase> {};

TEST_P(ParameterValuesCaseTest, ListOrRange) {
    const ValuesCase& c = GetParam();
    const ParameterValues v = parameterValues(c.kind);
    EXPECT_EQ(v.control, c.control);
    EXPECT_EQ(v.minimum, c.minimum);
    EXPECT_EQ(v.maximum, c.maximum);
    // A null first text marks a slider or spin row, and the last text is then not looked at. List
    // rows must therefore fill in both.
    if (c.first) {
        // Ends the test on an empty list, because front() and back() below need at least one
        // element.
        ASSERT_FALSE(v.texts.empty());
        EXPECT_EQ(v.texts.front(), c.first);
        EXPECT_EQ(v.texts.back(), c.last);
    }
}

using PC = ParameterControl;
// Checking both ends of a list shows entries that are missing or added there. Not every range
// starts at 0: the repeat count starts at 1 and the gain at -100. For the check lists the maximum
// is not the last position but the largest value that can be stored.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParameterValuesCaseTest,
    testing::Values(ValuesCase{SpeedStep, PC::Choice, 0, 10, L"1% (100 steps)", L"15 degrees (6 steps)"},
                    ValuesCase{MotorSpeed, PC::Choice, 0, 14, L"100%", L"-100%"},
                    ValuesCase{MotorPeriod, PC::Choice, 0, 15, L"0.25 sec", L"60 sec"},
                    ValuesCase{MotorOffPeriod, PC::Choice, 0, 15, L"0.25 sec", L"60 sec"},
                    ValuesCase{Options, PC::Choice, 0, 8, L"None", L"Odd Motor B Rev"},
                    ValuesCase{Period, PC::Choice, 0, 15, L"0.1 sec", L"20 sec"},
                    ValuesCase{ShortPeriod, PC::Choice, 0, 15, L"0.05 sec", L"3 sec"},
                    ValuesCase{DutyCycle, PC::Choice, 0, 18, L"1%", L"99%"},
                    ValuesCase{Size, PC::Choice, 0, 4, L"8 lights", L"4 lights"},
                    ValuesCase{Brightness, PC::Slider, 0, 255, nullptr, nullptr},
                    ValuesCase{Volume, PC::Slider, 0, 255, nullptr, nullptr},
                    ValuesCase{RelativeVolume, PC::Choice, 0, 15, L"+7 dB", L"-8 dB"},
                    ValuesCase{RepeatCount, PC::SpinControl, 1, 100, nullptr, nullptr},
                    ValuesCase{Duration, PC::Choice, 0, 15, L"0.5 sec", L"5 min"},
                    ValuesCase{Motor, PC::Choice, 0, 1, L"A", L"B"},
                    ValuesCase{Gain, PC::SpinControl, -100, 100, nullptr, nullptr},
                    ValuesCase{WhelenStyle, PC::Choice, 0, 10, L"Signal Alert", L"Random"},
                    ValuesCase{TrafficStyle, PC::Choice, 0, 11, L"Standard", L"International 2 + Pedestrian"},
                    ValuesCase{StarterStyle, PC::Choice, 0, 5, L"Race Start Countdown", L"Training End"},
                    ValuesCase{Source, PC::CheckList, 0, 255, L"USB Connected", L"File Activity"},
                    ValuesCase{MotorActivity, PC::CheckList, 0, 15, L"Motor A Forward", L"Motor B Reverse"},
                    ValuesCase{StartupShutdown, PC::Choice, 0, 1, L"On", L"Off"},
                    ValuesCase{VolumeModulation, PC::Choice, 0, 3, L"Off", L"Heavy"},
                    ValuesCase{Position, PC::Choice, 0, 12, L"-90 Degrees", L"90 Degrees"}));

// The values the model gives a parameter when an action or effect is chosen are
// values the editor can show.
TEST(ParameterValuesTest, DefaultsLieInTheirKindsRange) {
    auto check = [](const ActionParameter& p, const std::string& where) {
        // Parameter slots that an action leaves unused have no kind, and so no range to compare
        // with.
        if (p.kind == NoParameter) return;
        const ParameterValues v = parameterValues(p.kind);
        EXPECT_GE(p.value, v.minimum) << where << " kind " << p.kind;
        EXPECT_LE(p.value, v.maximum) << where << " kind " << p.kind;
    };
    // 16 is the last motor action with a name, as the name table above shows with 17 being
    // unknown. The loops below end at 35 and 13 for the same reason. New codes are covered only
    // once these limits are raised.
    for (int m = 0; m <= 16; ++m) {
        // A new action for each code, so that no parameter left by the previous code is checked in
        // its place.
        Action a;
        a.setMotorAction(m);
        for (const ActionParameter& p : a.motorParams) check(p, "motor action " + std::to_string(m));
    }
    for (int e = 0; e <= 35; ++e) {
        Action a;
        a.setLightEffect(e);
        for (const ActionParameter& p : a.lightParams) check(p, "light effect " + std::to_string(e));
    }
    for (int s = 0; s <= 13; ++s) {
        Action a;
        a.setSoundAction(s);
        for (const ActionParameter& p : a.soundParams) check(p, "sound action " + std::to_string(s));
    }
}

TEST(ActivationLists, DifferFromTheDurationKind) {
    const std::vector<std::wstring> activations = activationNames();
    // The sizes are asserted before indexing, here and for the durations below, since a short list
    // would be read past its end.
    ASSERT_EQ(activations.size(), 4u);
    EXPECT_EQ(activations[0], L"Toggle");
    EXPECT_EQ(activations[2], L"Turn Off");

    const std::vector<std::wstring> durations = activationDurationNames();
    const std::vector<std::wstring> kindDurations = parameterValues(Duration).texts;
    ASSERT_EQ(durations.size(), 16u);
    ASSERT_EQ(kindDurations.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        // The six positions where the two lists word a duration differently. The comparison works
        // both ways: the other ten must be equal, so making the lists the same or changing one
        // text in only one of them fails.
        const bool differs = i == 1 || (i >= 3 && i <= 6) || i == 11;
        EXPECT_EQ(durations[i] != kindDurations[i], differs) << i;
        EXPECT_EQ(activationDurationName(i), durations[i]);
    }
    EXPECT_EQ(durations[1], L"1.0 sec");
    EXPECT_EQ(durations[15], L"5 min");
    // Codes just past the end give an empty text here, unlike the "Invalid" and "Unknown" texts of
    // the other name functions.
    EXPECT_EQ(activationName(4), L"");
    EXPECT_EQ(activationDurationName(16), L"");
}

// ---------------------------------------------------------------------------
// Summary

const std::vector<FileNameEntry> Files{
    {255, L""}, {3, L"horn"}, {12, L"intro"}, {255, L""}, {3, L"second horn"}};

struct SummaryCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* label;
    // Receives a newly constructed action, so a case sets only the fields that matter to it.
    std::function<void(Action&)> build;
    const wchar_t* expected;
};

class SummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTest, OneLinePerPart) {
    Action a;
    GetParam().build(a);
    EXPECT_EQ(actionSummary(Files, a), GetParam().expected);
}

// Each case pins one rule of the summary: which parts appear, in what order, and when a file is
// named. The expected texts depend on the file list above, where id 3 occurs twice and id 255
// marks empty records.
const SummaryCase SummaryCases[] = {
    {"Empty", [](Action&) {}, L"No Action"},
    {"AllParts",
     [](Action& a) {
         a.setMotorAction(3);
         a.lightAction = LightIndividual;
         a.setLightEffect(10);
         // Lights are stored from 0 but shown from 1, and the motor lights follow as letters:
         // indexes 0 and 1 with motor light 0 give "1,2,A".
         a.lights[0] = a.lights[1] = 1;
         a.motorLights[0] = 1;
         a.setSoundAction(1);
         // Two entries have id 3. The first one found gives the name, so the text is "horn" and
         // not "second horn".
         a.soundFile = 3;
     },
     L"Motor A: Set Speed\nLight 1,2,A: Strobe +\nPlay Once: horn"},
    {"CommandHidesOtherParts",
     [](Action& a) {
         // A command other than 0 takes the place of the whole summary, so the motor action set
         // after it must leave no line.
         a.command = 3;
         a.setMotorAction(8);
         a.motorOutput = 2;
     },
     L"Motors Off"},
    {"RunScript",
     [](Action& a) {
         a.command = 9;
         a.scriptFile = 12;
     },
     L"Run Script: intro"},
    {"RunScriptInvalid",
     [](Action& a) {
         a.command = 9;
         // No entry has id 40. The summary says so with "invalid" and does not leave the name out.
         a.scriptFile = 40;
     },
     L"Run Script: invalid"},
    {"LightWithoutSelection",
     [](Action& a) {
         // With no light selected the list is empty, which leaves the space in front of the colon
         // in the expected text.
         a.lightAction = LightIndividual;
         a.setLightEffect(0);
     },
     L"Light : On/Off"},
    {"MotorLightsOnly",
     [](Action& a) {
         a.lightAction = LightIndividual;
         a.setLightEffect(19);
         // Without numbered lights the list starts with the letters, and no comma may come before
         // them.
         a.motorLights = {1, 1};
     },
     L"Light A,B: Set Brightness"},
    {"CombinationAfterMotor",
     [](Action& a) {
         a.setMotorAction(16);
         a.motorOutput = 1;
         a.lightAction = LightCombination;
         a.setLightEffect(28);
         // All eight lights are listed one by one, not shortened to a range. There is no sound
         // part, so the text ends without a line break.
         a.lights.fill(1);
     },
     L"Motor B: Set Servo Position\nLight 1,2,3,4,5,6,7,8: Traffic Lights"},
    {"StopPlaybackNamesNoFile",
     [](Action& a) {
         a.setSoundAction(10);
         // The file is set and valid, yet this action does not show it: whether a file is named
         // depends on the sound action, not on the field being filled.
         a.soundFile = 3;
     },
     L"Stop Playback"},
    {"RandomPlaybackNamesItsFile",
     [](Action& a) {
         a.setSoundAction(9);
         a.soundFile = 3;
     },
     L"Random Playback: horn"},
    {"MotorIndexedPlaybackNamesNoFile", [](Action& a) { a.setSoundAction(8); }, L"Motor Indexed Playback"},
    {"EmptyRecordIdIsInvalid",
     [](Action& a) {
         a.setSoundAction(7);
         // The list does contain entries with id 255, but they are empty records. A plain search
         // by id would find one and show an empty name instead of "invalid".
         a.soundFile = 255;
     },
     L"Speed Modulated Pitch: invalid"},
    {"UnheldIdIsInvalid",
     [](Action& a) {
         a.setSoundAction(2);
         // The list has an entry at position 4 but none with id 4, so this also fails if the
         // lookup goes by position.
         a.soundFile = 4;
     },
     L"Play Continuously: invalid"},
};

// Uses the labels as test names in place of running numbers, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Cases, SummaryTest, testing::ValuesIn(SummaryCases),
                         [](const testing::TestParamInfo<SummaryCase>& info) { return info.param.label; });

TEST(FileNamesTest, AdaptsRecordsWithFixedWidthNames) {
    // A local type with just an id and a name shows that FileNames() asks nothing more of a
    // record.
    struct Record {
        int id = 255;
        std::array<uint8_t, 32> name{};
    };
    std::array<Record, 3> records;
    records[1].id = 7;
    // Copies the four letters without a terminator. The zeros the array was initialised with end
    // the name.
    std::memcpy(records[1].name.data(), "beep", 4);
    records[2].id = 9;
    records[2].name.fill('x');  // all 32 bytes used, no terminating zero
    // In UTF-8 the byte 0xE9 must be followed by continuation bytes, and 'x' is not one, so
    // decoding fails and the fallback applies. In Latin-1 the byte is U+00E9.
    records[2].name[0] = 0xE9;  // not UTF-8: read as Latin-1

    const std::vector<FileNameEntry> names = FileNames(records);
    // The empty record stays in the result with id 255, so entries and records keep the same
    // positions.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].id, 255);
    EXPECT_EQ(names[1].name, L"beep");
    // One accented letter and 31 x make 32 characters: the full width is used, and reading stops
    // at the end of the array although no zero is there.
    EXPECT_EQ(names[2].name, L"\u00e9" + std::wstring(31, L'x'));

    Action a;
    a.setSoundAction(1);
    a.soundFile = 7;
    // Passes the adapted list on to the summary, which must find the name by the record's id 7 and
    // not by its position 1.
    EXPECT_EQ(actionSummary(names, a), L"Play Once: beep");
}

}  // namespace
