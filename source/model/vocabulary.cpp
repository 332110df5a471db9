/*
 * Translates the numeric codes of actions, effects and parameters into the texts shown to the
 * user. Most tables are indexed directly by code and read through Lookup, which supplies a
 * fallback text for codes outside them. Parameters take a second path: parameterControl sorts a
 * kind into a sort of control, ValueTexts lists its choices, and parameterValues joins both with
 * the range of values. actionSummary draws on the same names to describe a whole action, with file
 * names supplied by the caller. The position of a text in its table is its meaning, so entries
 * cannot be sorted or removed without changing what stored codes say.
 */
#include "model/vocabulary.h"

#include <array>

namespace {

// Both ends are checked before the table is read, so a negative or too large code from a damaged
// configuration gets the fallback. A null entry marks a gap inside the range and gets the fallback
// too. An empty text is a valid entry and is returned as it is.
template <size_t N>
std::wstring Lookup(const std::array<const wchar_t*, N>& table, int code, const wchar_t* fallback) {
    if (code < 0 || code >= static_cast<int>(N) || table[code] == nullptr) return fallback;
    return table[code];
}

// Builds a string from each entry without a null check, so it suits only tables without gaps; the
// event table, with its null at 14, must not go through it.
template <size_t N>
std::vector<std::wstring> List(const std::array<const wchar_t*, N>& table) {
    return std::vector<std::wstring>(table.begin(), table.end());
}

// Index 14 is the free slot between the remote events and the start-up actions.
constexpr std::array<const wchar_t*, 23> EventNames{L"Left + Right Button",
                                                    L"Left Button",
                                                    L"Right Button",
                                                    L"Left Wheel Increment",
                                                    L"Left Wheel Decrement",
                                                    L"Right Wheel Increment",
                                                    L"Right Wheel Decrement",
                                                    L"Left Joystick Forward",
                                                    L"Left Joystick Reverse",
                                                    L"Right Joystick Forward",
                                                    L"Right Joystick Reverse",
                                                    L"Left Joystick Center",
                                                    L"Right Joystick Center",
                                                    L"EV3 Beacon Button",
                                                    nullptr,
                                                    L"Startup Action 1",
                                                    L"Startup Action 2",
                                                    L"Startup Action 3",
                                                    L"Startup Action 4",
                                                    L"Startup Action 5",
                                                    L"Startup Action 6",
                                                    L"Startup Action 7",
                                                    L"Startup Action 8"};

// The command code is the index here and in the descriptions below, so a new command needs an
// entry at the same place in both. The fixed array size makes a surplus entry a compile error,
// while a forgotten one becomes null and shows the fallback text.
constexpr std::array<const wchar_t*, 10> CommandNames{
    L"None",      L"Restart",        L"All Off",       L"Motors Off",   L"Lights Off",
    L"Audio Off", L"Toggle Lockout", L"Enter Lockout", L"Exit Lockout", L"Run Script"};
constexpr std::array<const wchar_t*, 10> CommandDescriptions{L"",
                                                             L"Stop all activity and apply startup actions.",
                                                             L"Stop all activity.",
                                                             L"Stop all motors.",
                                                             L"Turn all lights off.",
                                                             L"Stop all audio playback.",
                                                             L"Toggle lockout mode.",
                                                             L"Enter lockout mode.",
                                                             L"Exit lockout mode.",
                                                             L"Runs the specified script file."};

// An output code can also stand for both motors, as value 2. The table below is for choosing one
// motor and ends at 1, so the two are not interchangeable.
constexpr std::array<const wchar_t*, 3> MotorOutputNames{L"Motor A", L"Motor B", L"Motors A and B"};
constexpr std::array<const wchar_t*, 2> MotorNames{L"A", L"B"};

// Codes 1 and 2 step through both directions, while 5 and 6 are the plain speed steps, whose
// decrease ends at stopped. The similar names make it easy to mix up the pairs.
constexpr std::array<const wchar_t*, 17> MotorActionNames{L"None",
                                                          L"Increase Speed (bi-di)",
                                                          L"Decrease Speed (bi-di)",
                                                          L"Set Speed",
                                                          L"Set Speed Timed",
                                                          L"Increase Speed",
                                                          L"Decrease Speed",
                                                          L"Stop",
                                                          L"Emergency Stop",
                                                          L"Change Direction",
                                                          L"Sound Modulated",
                                                          L"Oscillate",
                                                          L"Oscillate (bi-di)",
                                                          L"Oscillate (bi-di) Wait",
                                                          L"Random",
                                                          L"Random (bi-di)",
                                                          L"Set Servo Position"};
// Runs parallel to the names above. Some entries merely repeat the name; the empty first one
// belongs to the code for no action, and Lookup returns it as valid.
constexpr std::array<const wchar_t*, 17> MotorActionDescriptions{
    L"",
    L"Increase forward speed/decrease reverse speed.",
    L"Decrease forward speed/increase reverse speed.",
    L"Set motor speed to the specified value.",
    L"Set Speed Timed",
    L"Increase speed one step.",
    L"Decrease speed one step (to stopped).",
    L"Decelerate the motor to stopped.",
    L"Immediately stop the motor.",
    L"Reverse motor direction (motor must be stopped).",
    L"Sound Modulated",
    L"Oscillate",
    L"Oscillate (bi-di)",
    L"Oscillate (bi-di) Wait",
    L"Random",
    L"Random (bi-di)",
    L"Set servo motor position."};

// The light action says how the selected lights are used; which effect they show is a separate
// code with its own table.
constexpr std::array<const wchar_t*, 3> LightActionNames{L"None", L"Individual", L"Combination"};
constexpr std::array<const wchar_t*, 3> LightActionDescriptions{
    L"", L"Applies an effect to each of the selected lights.",
    L"Applies a coordinated effect across multiple lights."};

// Index 0 is a real effect, not a "None" entry as in the action tables, so an effect code of 0
// does not mean that there is no light action; that is told by lightAction alone. Effects for
// individual lights and for combinations share this one numbering.
constexpr std::array<const wchar_t*, 36> LightEffectNames{L"On/Off",
                                                          L"Random Flicker",
                                                          L"Random Blink",
                                                          L"Lighthouse",
                                                          L"Broken Light",
                                                          L"Engine Glow",
                                                          L"Photon Torpedo",
                                                          L"Laser Pulse",
                                                          L"50% Flasher +",
                                                          L"50% Flasher -",
                                                          L"Strobe +",
                                                          L"Strobe -",
                                                          L"Gyralite +",
                                                          L"Gyralite -",
                                                          L"Sound Modulated",
                                                          L"Speed Modulated",
                                                          L"Status Indicator",
                                                          L"Increase Brightness",
                                                          L"Decrease Brightness",
                                                          L"Set Brightness",
                                                          L"Linear Sweep",
                                                          L"Bargraph Sweep",
                                                          L"Bi-Directional Sweep",
                                                          L"Twinsonic Flashers",
                                                          L"Whelen Flashers",
                                                          L"Times Square",
                                                          L"Noise",
                                                          L"Twinkling Stars",
                                                          L"Traffic Lights",
                                                          L"Sound Bar",
                                                          L"Alternating Flashers",
                                                          L"Lava Lamp",
                                                          L"Laser Cannon",
                                                          L"Dragster",
                                                          L"Runway",
                                                          L"Formula 1"};
// Each text belongs to the name at the same index, 0 to 35. The positive and negative phases are
// separate effects, so 8 and 9 differ only in phase, as do 10 and 11, and 12 and 13.
constexpr std::array<const wchar_t*, 36> LightEffectDescriptions{
    L"Turn light on or off.",
    L"Random flickering light.",
    L"Random blinking light.",
    L"Rotating lighthouse beacon.",
    L"Flickering faulty light.",
    L"Pulsing engine glow.",
    L"Gradual brighteness increase to a single pulse.",
    L"Single pulse.",
    L"50% duty cycle flasher (positive phase).",
    L"50% duty cycle flasher (negative phase).",
    L"Strobe light flasher (positive phase).",
    L"Strobe light flasher (negative phase).",
    L"Fading MARS/Gyralite flasher (positive phase).",
    L"Fading MARS/Gyralite flasher (negative phase).",
    L"Sound modulated brightness.",
    L"Speed Modulated brightness.",
    L"Qel event and status indicator.",
    L"Increase brightness one step.",
    L"Decrease brightness one step.",
    L"Set brightness to specefied level.",
    L"Linear sequential sweep.",
    L"Linear bargraph sweep.",
    L"Linear 'Knight Rider' style bi-directional sweep.",
    L"Emergency vehicle with Twinsonic-type lightbars.",
    L"Emergency vehicle with Whelen-type strobe LED lightbars.",
    L"Animated neon lights for advertising.",
    L"Random patterns.",
    L"Simulated twinkling star field.",
    L"Simulated traffic lights for two-way intersection.",
    L"Bargraph modulated by sound plaback.",
    L"Alternating flashing lights (odd lights +, even lights -).",
    L"Lava lamp.",
    L"Single linear sweep.",
    L"Dragster starter signal lights.",
    L"Airport runway approach lights.",
    L"Formula 1 style starter lights."};

// actionSummary tests these codes as bare numbers, 1 to 7 and 9, to decide whether a file name
// follows. A change in the order here has to be made there as well.
constexpr std::array<const wchar_t*, 14> SoundActionNames{L"None",
                                                          L"Play Once",
                                                          L"Play Continuously",
                                                          L"Play Multiple Times",
                                                          L"Play For Duration",
                                                          L"Speed Modulated Amplitude",
                                                          L"Gated Playback",
                                                          L"Speed Modulated Pitch",
                                                          L"Motor Indexed Playback",
                                                          L"Random Playback",
                                                          L"Stop Playback",
                                                          L"Increase Volume",
                                                          L"Decrease Volume",
                                                          L"Set Volume"};
// Parallel to the names above, index 0 to 13, with an empty text for no action.
constexpr std::array<const wchar_t*, 14> SoundActionDescriptions{
    L"",
    L"Play file a single time.",
    L"Play continuously, retrigger to stop.",
    L"Play file the specified number of times.",
    L"Play continuously for the specified duration.",
    L"Play continuously, volume modulated by speed.",
    L"Speed proportional delay between repeated playback.",
    L"Continuous playback, pitch modulated by speed.",
    L"File playback indexed by motor speed.",
    L"Play continuously, at random intervals.",
    L"Stop playback of selected file.",
    L"Increase master volume one step.",
    L"Decrease master volume one step.",
    L"Set master volume."};

// Labels of kinds 0..45.
constexpr std::array<const wchar_t*, LastParameterKind + 1> ParameterLabels{
    L"",                    // 0
    L"Speed Step:",         // SpeedStep
    L"Motor Speed:",        // MotorSpeed
    L"Motor Period:",       // MotorPeriod
    L"Motor Off Period:",   // MotorOffPeriod
    L"Options:",            // Options
    L"Flicker On:",         // FlickerOn
    L"Fade Time:",          // FadeTime
    L"Fade Factor:",        // FadeFactor
    L"Period:",             // Period
    L"Period:",             // ShortPeriod
    L"Duty Cycle:",         // DutyCycle
    L"Size:",               // Size
    L"Brightness:",         // Brightness
    L"Volume:",             // Volume
    L"Relative Volume:",    // RelativeVolume
    L"Repeat Count:",       // RepeatCount
    L"Duration:",           // Duration
    L"Motor:",              // Motor
    L"Gain:",               // Gain
    L"Probability:",        // Probability
    L"Style:",              // SoundBarStyle
    L"Style:",              // TwinsonicStyle
    L"Style:",              // WhelenStyle
    L"Style:",              // TrafficStyle
    L"Style:",              // DragsterStyle
    L"Style:",              // StarterStyle
    L"Flash Rate:",         // RunwayFlashRate
    L"Brightness:",         // BrightnessLevel
    L"Sequence:",           // Sequence
    L"Sequence Time:",      // SequenceTime
    L"Flashing Speed:",     // FlashingSpeed
    L"Flash Rate:",         // StarterFlashRate
    L"Burst Count:",        // BurstCount
    L"Sweep Style:",        // SweepStyle
    L"Retrigger:",          // Retrigger
    L"Fault Rate:",         // FaultRate
    L"Fault Intensity:",    // FaultIntensity
    L"Source:",             // Source
    L"Motor Activity:",     // MotorActivity
    L"Invert:",             // Invert
    L"Index Speed:",        // IndexSpeed
    L"Startup/Shutdown:",   // StartupShutdown
    L"Startup Override:",   // StartupOverride
    L"Volume Modulation:",  // VolumeModulation
    L"Position:",           // Position
};

using Texts = std::vector<std::wstring>;

// Both motor period kinds share these 16 texts. The vector is built when the program starts, so
// static initialisers of other source files must not ask for motor periods: the order among source
// files is not fixed.
const Texts MotorPeriods{L"0.25 sec", L"0.5 sec", L"0.75 sec", L"1 sec", L"1.25 sec", L"1.5 sec",
                         L"2 sec",    L"2.5 sec", L"3 sec",    L"4 sec", L"5 sec",    L"10 sec",
                         L"15 sec",   L"20 sec",  L"30 sec",   L"60 sec"};

// Value texts of the choice and check list kinds.
Texts ValueTexts(int kind) {
    // The index of a text is the parameter's stored value, or its bit number in a check list.
    // parameterValues derives the largest value from the length of the list, so adding a text at
    // the end also widens the accepted range.
    switch (kind) {
        case SpeedStep:
            // Eleven texts, values 0 to 10. The last two are not percentages, so the number cannot
            // be worked out from the value.
            return {L"1% (100 steps)",      L"2% (50 steps)",
                    L"3% (33 steps)",       L"5% (20 steps)",
                    L"6% (16 steps)",       L"10% (10 steps)",
                    L"20% (5 steps)",       L"25% (4 steps)",
                    L"33% (3 steps)",       L"Power Functions (7 steps)",
                    L"15 degrees (6 steps)"};
        case MotorSpeed:
            // The list mirrors around "Stopped" at 7: value v and 14 - v are the same speed in
            // opposite directions, for example 1 for 75% and 13 for -75%.
            return {L"100%", L"75%",  L"67%",  L"50%",  L"33%",  L"25%",  L"10%",  L"Stopped",
                    L"-10%", L"-25%", L"-33%", L"-50%", L"-67%", L"-75%", L"-100%"};
        case MotorPeriod:
        case MotorOffPeriod:
            return MotorPeriods;
        case Options:
            // After "None", values 1 to 4 are the plain motor directions and 5 to 8 the odd ones
            // in the same order, so adding 4 leads from one group to the other.
            return {L"None",           L"Motor A Fwd",     L"Motor A Rev",     L"Motor B Fwd",
                    L"Motor B Rev",    L"Odd Motor A Fwd", L"Odd Motor A Rev", L"Odd Motor B Fwd",
                    L"Odd Motor B Rev"};
        case FlickerOn:
            return {L"No", L"Yes"};
        case FadeTime:
            // Sixteen texts, values 0 to 15, with uneven distances between the times. Value 0
            // switches the fade off, and 8 stands for 1 sec.
            return {L"No Fade", L"50 ms",   L"0.1 sec", L"0.2 sec", L"0.4 sec", L"0.5 sec",
                    L"0.6 sec", L"0.8 sec", L"1 sec",   L"1.5 sec", L"2 sec",   L"2.5 sec",
                    L"3 sec",   L"4 sec",   L"5 sec",   L"10 sec"};
        case FadeFactor:
            // Sixteen texts like the fade times, and again 0 means no fade. The factor goes past
            // 100%, which is value 12, up to 400% at 15.
            return {L"No Fade", L"1%",  L"5%",  L"10%", L"15%",  L"20%",  L"25%",  L"30%",
                    L"40%",     L"50%", L"75%", L"90%", L"100%", L"150%", L"200%", L"400%"};
        case Period:
            // This kind and the next share the label "Period:" but not the numbering: 1 sec is
            // value 4 here and 10 in the shorter list. A value must not be carried from one kind
            // to the other unchanged.
            return {L"0.1 sec", L"0.25 sec", L"0.5 sec", L"0.75 sec", L"1 sec", L"1.25 sec",
                    L"1.5 sec", L"1.75 sec", L"2 sec",   L"2.5 sec",  L"3 sec", L"4 sec",
                    L"5 sec",   L"8 sec",    L"10 sec",  L"20 sec"};
        case ShortPeriod:
            return {L"0.05 sec", L"0.1 sec",  L"0.2 sec", L"0.3 sec", L"0.4 sec", L"0.5 sec",
                    L"0.6 sec",  L"0.7 sec",  L"0.8 sec", L"0.9 sec", L"1 sec",   L"1.25 sec",
                    L"1.5 sec",  L"1.75 sec", L"2 sec",   L"3 sec"};
        case DutyCycle:
            // Nineteen texts, values 0 to 18, finer towards both ends. 50% is value 9, in the
            // middle of the list.
            return {L"1%",  L"2%",  L"5%",  L"10%", L"15%", L"20%", L"25%", L"30%", L"40%", L"50%",
                    L"60%", L"70%", L"75%", L"80%", L"85%", L"90%", L"95%", L"98%", L"99%"};
        case Size:
            // The list counts down, so the number of lights is 8 minus the value: 0 is eight
            // lights and 4 is four.
            return {L"8 lights", L"7 lights", L"6 lights", L"5 lights", L"4 lights"};
        case RelativeVolume:
            // The level in dB is 7 minus the value: 0 gives +7 dB, 7 gives no change and 15 gives
            // -8 dB.
            return {L"+7 dB", L"+6 dB", L"+5 dB", L"+4 dB", L"+3 dB", L"+2 dB", L"+1 dB", L"0",
                    L"-1 dB", L"-2 dB", L"-3 dB", L"-4 dB", L"-5 dB", L"-6 dB", L"-7 dB", L"-8 dB"};
        case Duration:
            // Much like the activation durations further down, but not the same: value 11 is 40
            // sec here and 45 sec there, so the two lists cannot be merged.
            return {L"0.5 sec", L"1 sec",  L"1.5 sec", L"2 sec",  L"3 sec",  L"4 sec",  L"5 sec", L"10 sec",
                    L"15 sec",  L"20 sec", L"30 sec",  L"40 sec", L"60 sec", L"90 sec", L"2 min", L"5 min"};
        case Motor:
            // The names come from the motor table, so this choice reads the same as the other
            // places where a motor is named.
            return {motorName(0), motorName(1)};
        case Probability:
            return {L"Rare", L"Occasional", L"Often", L"Very Often"};
        case SoundBarStyle:
            return {L"Left to Right", L"Right to Left", L"In to Out", L"Out to In"};
        case TwinsonicStyle:
            return {L"Single", L"Dual", L"Aero", L"Combo"};
        case WhelenStyle:
            // Eleven texts, values 0 to 10, with "Random" as the last.
            return {L"Signal Alert",
                    L"Signal Alert Steady",
                    L"Comet Flash",
                    L"Action Flash 50",
                    L"Action Flash 150",
                    L"Modu Flash",
                    L"Single Flash",
                    L"Double Flash",
                    L"Triple Flash",
                    L"Warning",
                    L"Random"};
        case TrafficStyle:
            // For the first three styles the pedestrian form is 4 further on: 0 and 4, 1 and 5, 2
            // and 6. The international styles have it right behind them, 8 and 9, 10 and 11.
            // Values 3 and 7 are the two flashing red and yellow variants.
            return {L"Standard",
                    L"Flashing Green",
                    L"European",
                    L"Flashing red(NS)/yellow(EW)",
                    L"Standard + Pedestrian",
                    L"Flashing green + Pedestrian",
                    L"European + Pedestrian",
                    L"Flashing red(EW)/yellow(NS)",
                    L"International",
                    L"International + Pedestrian",
                    L"International 2",
                    L"International 2 + Pedestrian"};
        case DragsterStyle:
            return {L"Standard", L"Pro 0.5 Seconds", L"Pro 0.4 Seconds"};
        case StarterStyle:
            return {L"Race Start Countdown", L"Training Countdown", L"Race Break / Caution",
                    L"Training Start",       L"Training Break",     L"Training End"};
        case RunwayFlashRate:
            return {L"Steady", L"Slow", L"Medium", L"Fast"};
        case BrightnessLevel:
            // Runs from bright to dim, so a greater value is darker, the reverse of the fault
            // intensity list, where 3 is the maximum.
            return {L"Maximum", L"Medium", L"Low", L"Minimum"};
        case Sequence:
            return {L"Solid", L"Left/Right", L"In/Out"};
        case SequenceTime:
            return {L"Slow (60 sec)", L"Medium (45 sec)", L"Fast (30 sec)", L"Very Fast (20 sec)"};
        case FlashingSpeed:
            // The same four speed words appear for the kind below, but without rates; the two
            // lists stay separate because their texts differ.
            return {L"Slow (60 fpm)", L"Medium (90 fpm)", L"Fast (120 fpm)", L"Very Fast (150 fpm)"};
        case StarterFlashRate:
            return {L"Slow", L"Medium", L"Fast", L"Very Fast"};
        case BurstCount:
            return {L"1 pulse", L"2 pulses", L"3 pulses", L"4 pulses"};
        case SweepStyle:
            return {L"Left to Right", L"Right to Left"};
        case Retrigger:
            return {L"Toggle", L"Restart"};
        case FaultRate:
            return {L"Rare (5%)", L"Occasionally (10%)", L"Often (25%)", L"Very Often (50%)"};
        case FaultIntensity:
            return {L"Subtle", L"Moderate", L"Severe", L"Maximum"};
        case Source:
            // A check list: several entries may apply at once, and entry n is bit n. USB Connected
            // with BLE Connected is 1 + 32 = 33.
            return {L"USB Connected",  L"USB Activity",  L"IR Activity",  L"IR Lockout Mode",
                    L"Audio Playback", L"BLE Connected", L"BLE Activity", L"File Activity"};
        case MotorActivity:
            // Also a check list, with four bits: both directions of motor A are 1 + 2 = 3, and all
            // four entries give 15.
            return {L"Motor A Forward", L"Motor A Reverse", L"Motor B Forward", L"Motor B Reverse"};
        case Invert:
            // Here 0 is "Off". The startup kinds below start with "On", so their 0 means the
            // opposite; do not treat these as one common on/off list.
            return {L"Off", L"On"};
        case IndexSpeed:
            return {L"Target", L"Current"};
        case StartupShutdown:
            // "On" comes first, so a value of 0 leaves this switched on.
            return {L"On", L"Off"};
        case StartupOverride:
            return {L"On", L"Off"};
        case VolumeModulation:
            return {L"Off", L"Light", L"Medium", L"Heavy"};
        case Position:
            // The angle is the value times 15 minus 90: 0 is -90 degrees, 6 is the centre and 12
            // is 90 degrees.
            return {L"-90 Degrees", L"-75 Degrees", L"-60 Degrees", L"-45 Degrees", L"-30 Degrees",
                    L"-15 Degrees", L"0 Degrees",   L"15 Degrees",  L"30 Degrees",  L"45 Degrees",
                    L"60 Degrees",  L"75 Degrees",  L"90 Degrees"};
        default:
            // Kinds set by a slider or a number field end up here, as do unknown ones. A new kind
            // that is a choice needs its own case above, or parameterValues would get an empty
            // list and a maximum of -1.
            return {};
    }
}

// The index is the activation code, 0 for toggling up to 3 for a timed switch-on; the duration
// table below is indexed by a separate code.
constexpr std::array<const wchar_t*, 4> ActivationNames{L"Toggle", L"Turn On", L"Turn Off",
                                                        L"Turn On for Duration"};
constexpr std::array<const wchar_t*, 16> ActivationDurationNames{
    L"0.5 sec", L"1.0 sec", L"1.5 sec", L"2.0 sec", L"3.0 sec", L"4.0 sec", L"5.0 sec", L"10 sec",
    L"15 sec",  L"20 sec",  L"30 sec",  L"45 sec",  L"60 sec",  L"90 sec",  L"2 min",   L"5 min"};

constexpr int EmptyFileId = 255;

std::wstring FileName(std::span<const FileNameEntry> files, int id) {
    // The id for no file is never searched for, so an entry that happens to carry 255 cannot be
    // named. Otherwise the first entry with the id wins, and an id without an entry gives the same
    // text as no file.
    if (id != EmptyFileId)
        for (const FileNameEntry& file : files)
            if (file.id == id) return file.name;
    return L"invalid";
}

}  // namespace

std::wstring eventName(int eventIndex) {
    // Code 14 lies inside the table but has no name, so it gives the fallback just as 23 or -1
    // does.
    return Lookup(EventNames, eventIndex, L"Invalid Event");
}

std::wstring commandName(int command) {
    // Code 0 gives "None", not the fallback, so callers that want no text for an unset command
    // have to test for 0 themselves, as actionSummary does.
    return Lookup(CommandNames, command, L"Unknown Command");
}
std::wstring commandDescription(int command) {
    return Lookup(CommandDescriptions, command, L"Unknown Command");
}

std::wstring motorOutputName(int output) {
    // Accepts 0 to 2, with 2 for both motors; the function below treats 2 as invalid.
    return Lookup(MotorOutputNames, output, L"Invalid Motor Output");
}
std::wstring motorName(int motor) {
    return Lookup(MotorNames, motor, L"Invalid Motor");
}

std::wstring motorActionName(int motorAction) {
    // The name and the description share their fallback, so an unknown code shows the same words
    // in both places.
    return Lookup(MotorActionNames, motorAction, L"Unknown Motor Action");
}
std::wstring motorActionDescription(int motorAction) {
    return Lookup(MotorActionDescriptions, motorAction, L"Unknown Motor Action");
}

std::wstring lightActionName(int lightAction) {
    return Lookup(LightActionNames, lightAction, L"Invalid Light Action");
}
std::wstring lightActionDescription(int lightAction) {
    return Lookup(LightActionDescriptions, lightAction, L"Invalid Light Action");
}

std::wstring lightEffectName(int effect) {
    // Valid for 0 to 35. The caller has to know from the light action whether an effect applies,
    // since 0 already names one.
    return Lookup(LightEffectNames, effect, L"Invalid Light Effect");
}
std::wstring lightEffectDescription(int effect) {
    return Lookup(LightEffectDescriptions, effect, L"Invalid Light Effect");
}

std::wstring soundActionName(int soundAction) {
    // The fallbacks of name and description differ here, so a comparison with one of them does not
    // fit the other.
    return Lookup(SoundActionNames, soundAction, L"Unknown");
}
std::wstring soundActionDescription(int soundAction) {
    return Lookup(SoundActionDescriptions, soundAction, L"Unknown sound effect.");
}

std::wstring parameterLabel(int kind) {
    // Kind 0 has an empty label, which is a valid entry; only a kind below 0 or above
    // LastParameterKind gives the fallback.
    return Lookup(ParameterLabels, kind, L"Unknown Parameter");
}

ParameterControl parameterControl(int kind) {
    // The special kinds are listed, and the rest of the known range is a choice. A new kind raised
    // into that range becomes a choice unless it gets a case here.
    switch (kind) {
        case NoParameter:
            return ParameterControl::NoControl;
        case Brightness:
        case Volume:
            return ParameterControl::Slider;
        case RepeatCount:
        case Gain:
            return ParameterControl::SpinControl;
        case Source:
        case MotorActivity:
            return ParameterControl::CheckList;
        default:
            return kind > NoParameter && kind <= LastParameterKind ? ParameterControl::Choice
                                                                   : ParameterControl::NoControl;
    }
}

ParameterValues parameterValues(int kind) {
    ParameterValues values;
    // The control decides how the range is found: fixed limits for sliders and number fields, and
    // the length of the text list for the other two.
    values.control = parameterControl(kind);
    switch (values.control) {
        case ParameterControl::NoControl:
            break;
        case ParameterControl::Slider:
            values.maximum = 255;
            break;
        case ParameterControl::SpinControl:
            // Gain runs from -100 to 100, while the only other number field, the repeat count,
            // runs from 1, so zero repeats are outside its range.
            values.minimum = kind == Gain ? -100 : 1;
            values.maximum = 100;
            break;
        case ParameterControl::Choice:
            values.texts = ValueTexts(kind);
            // Values count from 0, so the largest is one less than the number of texts: 11 speed
            // steps give 10.
            values.maximum = static_cast<int>(values.texts.size()) - 1;
            break;
        case ParameterControl::CheckList:
            values.texts = ValueTexts(kind);
            // The value is a set of bits, so the maximum has all of them set: 8 sources give 255
            // and 4 motor activities give 15.
            values.maximum = (1 << values.texts.size()) - 1;
            break;
    }
    return values;
}

std::wstring activationName(int activation) {
    // An unknown code gives an empty text here, unlike the lookups above, which return visible
    // words.
    return Lookup(ActivationNames, activation, L"");
}
std::wstring activationDurationName(int durationIndex) {
    return Lookup(ActivationDurationNames, durationIndex, L"");
}
std::vector<std::wstring> activationNames() {
    // Gives the complete list in code order, so an index chosen from it is the activation code.
    return List(ActivationNames);
}
std::vector<std::wstring> activationDurationNames() {
    return List(ActivationDurationNames);
}

// Builds up to three lines, for motor, light and sound, joined by line feeds with none at the end.
// An example: "Motor A: Set Speed", then "Light 1,3,A: Strobe +", then "Play Once: " with the
// file's name.
std::wstring actionSummary(std::span<const FileNameEntry> files, const Action& action) {
    std::wstring text;
    if (action.command != 0) {
        text = commandName(action.command);
        if (action.command == RunScriptCommand) text += L": " + FileName(files, action.scriptFile);
        // A command stands alone: motor, light and sound settings in the same action are left out
        // of the text.
        return text;
    }
    if (action.motorAction != 0)
        text += motorOutputName(action.motorOutput) + L": " + motorActionName(action.motorAction);
    if (action.lightAction != 0) {
        // The separator is added only if a motor line came before, so an action with just lights
        // does not begin with an empty line.
        if (!text.empty()) text += L"\n";
        text += L"Light ";
        std::wstring selected;
        // Adds the comma in front of each item but the first. Lights 1 and 3 with motor light A
        // become "1,3,A".
        auto add = [&selected](const std::wstring& item) {
            if (!selected.empty()) selected += L",";
            selected += item;
        };
        // The array counts from 0 and the shown lights from 1, so element 0 appears as light 1.
        for (int i = 0; i < 8; ++i)
            if (action.lights[i]) add(std::to_wstring(i + 1));
        if (action.motorLights[0]) add(L"A");
        if (action.motorLights[1]) add(L"B");
        text += selected + L": " + lightEffectName(action.lightEffect);
    }
    if (action.soundAction != 0) {
        if (!text.empty()) text += L"\n";
        text += soundActionName(action.soundAction);
        // Codes 8 and 10 to 13 are shown by name alone, so their stored soundFile is not looked up
        // and cannot show as "invalid".
        const bool namesFile =
            (action.soundAction >= 1 && action.soundAction <= 7) || action.soundAction == 9;
        if (namesFile) text += L": " + FileName(files, action.soundFile);
    }
    // Reached with an empty text only if the command and all three action codes are 0.
    if (text.empty()) text = L"No Action";
    return text;
}
