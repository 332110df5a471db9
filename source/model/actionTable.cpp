/*
 * Converts actions between the byte records of the device and of files and the fields the user
 * edits, and keeps the table of all actions. Model codes are indexes into the code tables, and the
 * device's own codes are the entries found there. Choosing a motor action, light effect or sound
 * action gives each parameter a kind, and that kind then decides how ActionParameter encodes,
 * decodes and limits its value. Kinds therefore have to be set before a parameter byte is decoded.
 * CanonicalSlots fixes the order in which the table is read from and written to a file.
 */
#include "model/actionTable.h"

#include <algorithm>

#include "base/bigEndian.h"
#include "model/vocabulary.h"

namespace {

// Keeps the low eight bits, so 256 becomes 0 and -1 becomes 255.
uint8_t Byte(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// Device codes of the model codes. Model code = index.
constexpr std::array<uint8_t, 10> CommandCodes{0, 8, 1, 5, 6, 7, 4, 2, 3, 9};
// Motor actions 1..16 (index 0 unused: action 0 writes nothing).
constexpr std::array<uint8_t, 17> MotorActionNibbles{0, 4, 5, 7, 8, 2, 3, 1, 0, 6, 14, 9, 10, 11, 12, 13, 15};
// Individual light effects 0..19.
constexpr std::array<uint8_t, 20> IndividualEffectCodes{1, 11, 12, 16, 17, 15, 13, 14, 5, 6,
                                                        7, 8,  9,  10, 19, 20, 18, 2,  3, 4};
// Entry 0 stands for no sound action. Model code 5 is sent as 10, and decoding 10 finds index 5
// again.
constexpr std::array<uint8_t, 14> SoundActionCodes{0, 4, 5, 6, 7, 10, 9, 8, 12, 13, 11, 1, 2, 3};

// The model code whose device code is `code`, searching from model code `first`;
// -1 when none has it.
template <size_t N>
int ModelCode(const std::array<uint8_t, N>& codes, int code, size_t first) {
    // The first match wins, so the starting index matters. MotorActionNibbles has 0 at index 0 and
    // at index 8: a search from 1 turns nibble 0 into action 8, while a search from 0 would give
    // action 0, which means no action.
    for (size_t i = first; i < N; ++i)
        if (codes[i] == code) return static_cast<int>(i);
    return -1;
}

// Parameter kinds of motor actions 0..16.
constexpr std::array<std::array<int32_t, 3>, 17> MotorActionKinds{{
    {NoParameter, NoParameter, NoParameter},    // 0
    {SpeedStep, NoParameter, NoParameter},      // 1
    {SpeedStep, NoParameter, NoParameter},      // 2
    {MotorSpeed, NoParameter, NoParameter},     // 3
    {MotorSpeed, Duration, NoParameter},        // 4
    {SpeedStep, NoParameter, NoParameter},      // 5
    {SpeedStep, NoParameter, NoParameter},      // 6
    {NoParameter, NoParameter, NoParameter},    // 7
    {NoParameter, NoParameter, NoParameter},    // 8
    {NoParameter, NoParameter, NoParameter},    // 9
    {MotorSpeed, MotorPeriod, NoParameter},     // 10
    {MotorSpeed, MotorPeriod, MotorOffPeriod},  // 11
    {MotorSpeed, MotorPeriod, MotorOffPeriod},  // 12
    {MotorSpeed, MotorPeriod, MotorOffPeriod},  // 13
    {MotorSpeed, MotorPeriod, NoParameter},     // 14
    {MotorSpeed, MotorPeriod, NoParameter},     // 15
    {Position, NoParameter, NoParameter},       // 16
}};

// The default kind makes an empty {} in LightEffectParams an unused parameter, which
// setLightEffect skips without touching its value.
struct KindValue {
    int32_t kind = NoParameter;
    int32_t value = 0;
};

// Kinds and start values of light parameters 1..4 of effects 0..35.
constexpr std::array<std::array<KindValue, 4>, 36> LightEffectParams{{
    {{{Options, 0}, {FadeTime, 0}, {FlickerOn, 0}, {}}},                  // 0
    {{{ShortPeriod, 1}, {FadeFactor, 6}, {}, {}}},                        // 1
    {{{ShortPeriod, 2}, {FadeFactor, 3}, {}, {}}},                        // 2
    {{{Period, 10}, {}, {}, {}}},                                         // 3
    {{{FaultRate, 2}, {FadeTime, 0}, {FaultIntensity, 2}, {}}},           // 4
    {{{Period, 8}, {FadeFactor, 10}, {}, {}}},                            // 5
    {{{ShortPeriod, 10}, {}, {}, {}}},                                    // 6
    {{{ShortPeriod, 1}, {}, {}, {}}},                                     // 7
    {{{Period, 4}, {FadeFactor, 3}, {}, {}}},                             // 8
    {{{Period, 4}, {FadeFactor, 3}, {}, {}}},                             // 9
    {{{Period, 4}, {DutyCycle, 4}, {BurstCount, 1}, {}}},                 // 10
    {{{Period, 4}, {DutyCycle, 4}, {BurstCount, 1}, {}}},                 // 11
    {{{Period, 4}, {FadeFactor, 9}, {}, {}}},                             // 12
    {{{Period, 4}, {FadeFactor, 9}, {}, {}}},                             // 13
    {{{FadeTime, 2}, {}, {Invert, 0}, {}}},                               // 14
    {{{FadeTime, 2}, {MotorActivity, 0}, {Invert, 0}, {}}},               // 15
    {{{Source, 1}, {MotorActivity, 0}, {Invert, 0}, {}}},                 // 16
    {{{}, {}, {}, {}}},                                                   // 17
    {{{}, {}, {}, {}}},                                                   // 18
    {{{Brightness, 127}, {}, {}, {}}},                                    // 19
    {{{Period, 2}, {FadeFactor, 6}, {Size, 0}, {SweepStyle, 1}}},         // 20
    {{{Period, 4}, {FadeFactor, 3}, {Size, 0}, {SweepStyle, 1}}},         // 21
    {{{Period, 6}, {FadeFactor, 6}, {Size, 0}, {}}},                      // 22
    {{{TwinsonicStyle, 2}, {Sequence, 1}, {FlashingSpeed, 2}, {}}},       // 23
    {{{WhelenStyle, 10}, {Sequence, 2}, {FlashingSpeed, 2}, {}}},         // 24
    {{{ShortPeriod, 1}, {FadeFactor, 10}, {}, {}}},                       // 25
    {{{ShortPeriod, 1}, {FadeFactor, 9}, {}, {}}},                        // 26
    {{{Period, 8}, {FadeFactor, 15}, {}, {}}},                            // 27
    {{{TrafficStyle, 4}, {FadeFactor, 6}, {SequenceTime, 1}, {}}},        // 28
    {{{SoundBarStyle, 0}, {FadeFactor, 6}, {Size, 0}, {}}},               // 29
    {{{Period, 4}, {FadeFactor, 9}, {DutyCycle, 6}, {}}},                 // 30
    {{{Period, 4}, {Size, 0}, {}, {}}},                                   // 31
    {{{FlashingSpeed, 3}, {FadeFactor, 6}, {Size, 4}, {SweepStyle, 1}}},  // 32
    {{{DragsterStyle, 0}, {FadeFactor, 3}, {}, {}}},                      // 33
    {{{RunwayFlashRate, 2}, {FadeFactor, 3}, {BrightnessLevel, 0}, {}}},  // 34
    {{{StarterStyle, 0}, {FadeFactor, 3}, {StarterFlashRate, 1}, {}}},    // 35
}};

// Parameter kinds of sound actions 0..13.
constexpr std::array<std::array<int32_t, 5>, 14> SoundActionKinds{{
    {},                                                                       // 0
    {Retrigger, RelativeVolume, NoParameter, NoParameter, NoParameter},       // 1
    {NoParameter, RelativeVolume, NoParameter, NoParameter, NoParameter},     // 2
    {RepeatCount, RelativeVolume, NoParameter, NoParameter, NoParameter},     // 3
    {Duration, RelativeVolume, NoParameter, NoParameter, NoParameter},        // 4
    {Motor, Gain, NoParameter, NoParameter, NoParameter},                     // 5
    {Motor, Gain, NoParameter, NoParameter, NoParameter},                     // 6
    {Motor, Gain, NoParameter, NoParameter, NoParameter},                     // 7
    {Motor, VolumeModulation, IndexSpeed, StartupShutdown, StartupOverride},  // 8
    {Probability, NoParameter, NoParameter, NoParameter, NoParameter},        // 9
    {},                                                                       // 10
    {},                                                                       // 11
    {},                                                                       // 12
    {NoParameter, Volume, NoParameter, NoParameter, NoParameter},             // 13
}};

// This sound action has five parameters packed into two bytes, so encode treats it apart from the
// others.
constexpr int MotorIndexedPlayback = 8;

// Light i becomes bit i, and any nonzero entry counts as on: lights 0 and 3 give 0x09.
uint8_t LightMask(const std::array<uint8_t, 8>& lights) {
    uint8_t mask = 0;
    for (int i = 0; i < 8; ++i)
        if (lights[i]) mask |= static_cast<uint8_t>(1 << i);
    return mask;
}

// The reverse of LightMask. All eight entries are written, so lights missing from the mask are
// switched off.
void SetLights(std::array<uint8_t, 8>& lights, uint8_t mask) {
    for (int i = 0; i < 8; ++i) lights[i] = (mask >> i) & 1;
}

// Values count even where a parameter has no kind, so a leftover value in an unused parameter
// makes two actions differ until clearUnusedParameters zeroes it.
template <size_t N>
bool SameValues(const std::array<ActionParameter, N>& a, const std::array<ActionParameter, N>& b) {
    for (size_t i = 0; i < N; ++i)
        if (a[i].value != b[i].value) return false;
    return true;
}

// Same action as far as the device and the user are concerned: every member
// except the parameter kinds, which follow from the codes.
bool SameAction(const Action& a, const Action& b) {
    return a.command == b.command && a.motorAction == b.motorAction && a.motorOutput == b.motorOutput &&
           SameValues(a.motorParams, b.motorParams) && a.lightAction == b.lightAction &&
           a.lightEffect == b.lightEffect && a.lights == b.lights && a.motorLights == b.motorLights &&
           SameValues(a.lightParams, b.lightParams) && a.soundAction == b.soundAction &&
           a.soundFile == b.soundFile && a.scriptFile == b.scriptFile &&
           SameValues(a.soundParams, b.soundParams);
}

}  // namespace

// ---------------------------------------------------------------------------
// ActionParameter

uint8_t ActionParameter::encode() const {
    const int v = value;
    switch (kind) {
        case SpeedStep:
            return Byte(v + 1);
        // Value 7 is the middle of the scale and is sent as 0. Below it the byte counts down, so 0
        // gives 7 and 6 gives 1; above it the byte is one higher, so 8 gives 9 and 14 gives 15.
        // Byte 8 is not produced, but decode accepts it as 7 too.
        case MotorSpeed:
            if (v < 7) return Byte(7 - v);
            if (v == 7) return 0;
            return Byte(v + 1);
        // Takes the high four bits of a byte whose low four hold a MotorPeriod: an off period of 3
        // gives 0x30, and with a period of 5 the byte is 0x35. The shift is done unsigned so that
        // a negative value does not make it undefined.
        case MotorOffPeriod:
            return Byte(static_cast<int>(static_cast<unsigned>(v) << 4));
        // Two descending runs: 0 to 7 are sent as 7 to 0, and 8 to 15 as 15 to 8. The mapping is
        // its own inverse, so decode uses the same two formulas.
        case RelativeVolume:
            return Byte(v <= 7 ? 7 - v : 23 - v);
        case Motor:
        case VolumeModulation:
            // Two bits of a byte shared with other fields: a larger value must
            // not spill into its neighbours.
            return Byte(v & 0x03);
        case SoundBarStyle:
            return Byte(v + 1);
        case IndexSpeed:
            return v != 0 ? 0x04 : 0x00;
        // Inverted compared with IndexSpeed: value 0 sets the bit. StartupOverride does the same
        // with bit 3, so the two can share a byte with the two bits of VolumeModulation.
        case StartupShutdown:
            return v == 0 ? 0x04 : 0x00;
        case StartupOverride:
            return v == 0 ? 0x08 : 0x00;
        default:
            return Byte(v);  // MotorPeriod and the rest
    }
}

// The kind must already be set. For kinds with a limited code range, a byte outside it leaves the
// value alone: a SpeedStep byte of 12 keeps the default of 5 that setMotorAction has just applied.
void ActionParameter::decode(uint8_t byte) {
    const int b = byte;
    switch (kind) {
        case SpeedStep:
            if (b <= 1)
                value = 0;
            else if (b <= 11)
                value = b - 1;
            break;
        case MotorSpeed:
            if (b >= 1 && b <= 7)
                value = 7 - b;
            else if (b == 0 || b == 8)
                value = 7;
            else if (b <= 15)
                value = b - 1;
            break;
        case MotorPeriod:
            value = b & 0x0F;
            break;
        case MotorOffPeriod:
            value = (b >> 4) & 0x0F;
            break;
        // Bytes above 15 match neither run and leave the value as it was.
        case RelativeVolume:
            if (b <= 7)
                value = 7 - b;
            else if (b <= 15)
                value = 23 - b;
            break;
        case Motor:
        case VolumeModulation:
            value = b & 0x03;
            break;
        case SoundBarStyle:
            value = b - 1;
            break;
        case Gain:
            // A signed percentage (-100..100) travels as a signed byte.
            value = static_cast<int8_t>(byte);
            break;
        case IndexSpeed:
            value = (b & 0x04) ? 1 : 0;
            break;
        case StartupShutdown:
            value = (b & 0x04) ? 0 : 1;
            break;
        case StartupOverride:
            value = (b & 0x08) ? 0 : 1;
            break;
        // A parameter without a kind lands here as well and keeps the raw byte, which the default
        // case of encode gives back unchanged.
        default:
            value = b;
            break;
    }
}

void ActionParameter::applyDefault() {
    switch (kind) {
        case SpeedStep:
            value = 5;
            break;
        case MotorSpeed:
        case MotorPeriod:
        case MotorOffPeriod:
        case Motor:
            value = 0;
            break;
        case Volume:
            value = 127;
            break;
        case RelativeVolume:
            value = 7;
            break;
        case RepeatCount:
            value = 1;
            break;
        case Duration:
            value = 6;
            break;
        case Gain:
            value = 50;
            break;
        case Probability:
            value = 1;
            break;
        // Other kinds keep the value they had, and so does a parameter without a kind. The setters
        // call keepInRange next, which corrects a value that the new kind does not allow.
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Action

void Action::reset() {
    command = 0;
    motorAction = 0;
    motorOutput = 0;
    motorParams = {};
    lightAction = 0;
    lightEffect = 0;
    lights = {};
    motorLights = {};
    lightParams = {};
    soundAction = 0;
    soundFile = 0;
    scriptFile = 0;
    soundParams = {};
    // Light effect 0 is a real effect with three parameters, so an empty action needs the kinds
    // that setLightEffect(0) would give.
    lightParams[0].kind = Options;
    lightParams[1].kind = FadeTime;
    lightParams[2].kind = FlickerOn;
}

void ActionParameter::keepInRange() {
    if (kind == NoParameter) return;
    const ParameterValues range = parameterValues(kind);
    if (range.control == ParameterControl::NoControl) return;
    // A value outside the range goes to the minimum, not to the nearest limit: with a range of 1
    // to 10, 12 becomes 1.
    if (value < range.minimum || value > range.maximum) value = range.minimum;
}

// Sets the kinds first, because both the default and the range check depend on them. Action 4 gets
// MotorSpeed and Duration, with defaults 0 and 6, and no third parameter. A code outside 1 to 16
// is stored as given but leaves all three parameters without a kind.
void Action::setMotorAction(int code) {
    motorAction = code;
    for (int i = 0; i < 3; ++i) {
        motorParams[i].kind = code >= 1 && code <= 16 ? MotorActionKinds[code][i] : NoParameter;
        motorParams[i].applyDefault();
        motorParams[i].keepInRange();
    }
}

void Action::setLightEffect(int code) {
    lightEffect = code;
    // Clearing all kinds first covers an unknown code, which returns early, and the fifth
    // parameter, which the table does not describe.
    for (ActionParameter& p : lightParams) p.kind = NoParameter;
    if (code < 0 || code >= static_cast<int>(LightEffectParams.size())) return;
    for (int i = 0; i < 4; ++i) {
        const KindValue& kv = LightEffectParams[code][i];
        if (kv.kind == NoParameter) continue;
        lightParams[i].kind = kv.kind;
        // Start values come from the table and not from applyDefault, because the same kind starts
        // differently per effect: FadeFactor is 6 for effect 1 and 3 for effect 2.
        lightParams[i].value = kv.value;
    }
}

void Action::setSoundAction(int code) {
    soundAction = code;
    const bool known = code >= 0 && code < static_cast<int>(SoundActionKinds.size());
    for (int i = 0; i < 5; ++i) {
        soundParams[i].kind = known ? SoundActionKinds[code][i] : NoParameter;
        if (i < 3) soundParams[i].applyDefault();
        soundParams[i].keepInRange();
    }
    // Choosing a sound action also forgets the file, so a caller must set soundFile after this
    // call, as decode does.
    soundFile = 0;
}

// To be called after an edit and before encode. A parameter without a kind still holds the raw
// byte it was decoded from, and encode would write that byte back or merge it into a shared one.
void Action::clearUnusedParameters() {
    for (ActionParameter& p : motorParams)
        if (p.kind == NoParameter) p.value = 0;
    // The activation parameter has no kind of its own either, but its value is in use, so it is
    // spared.
    const int activation = activationParameter();
    for (int i = 0; i < static_cast<int>(lightParams.size()); ++i)
        if (lightParams[i].kind == NoParameter && i != activation) lightParams[i].value = 0;
    for (ActionParameter& p : soundParams)
        if (p.kind == NoParameter) p.value = 0;
}

// Looks only at the four action codes. Lights, outputs, files or parameter values left behind do
// not make an action count as used.
bool Action::isEmpty() const {
    return command == 0 && motorAction == 0 && lightAction == 0 && soundAction == 0;
}

// Gives the index in lightParams of the activation value, or -1 when the effect has none. Index 3
// travels in byte 10 of the record. The alternating flashers need that byte for their light mask,
// so their activation value moves to index 4, byte 11.
int Action::activationParameter() const {
    if (lightAction == LightIndividual && lightEffect >= 0 && lightEffect <= 16) return 3;
    if (lightAction == LightCombination && lightEffect == AlternatingFlashersEffect) return 4;
    return -1;
}

void Action::decode(const ActionRecord& b) {
    // Special command.
    command = 0;
    // The search starts at 1 because entry 0 means no command. An unknown code gives -1, which max
    // turns into no command.
    if (b[0] != 0) command = std::max(0, ModelCode(CommandCodes, b[0], 1));
    // Byte 13 holds the script's file for this command and the sound file otherwise. encode makes
    // the same choice by command.
    if (b[0] == CommandCodes[RunScriptCommand]) scriptFile = b[13];

    // Motor part.
    motorAction = 0;
    for (ActionParameter& p : motorParams) p.kind = NoParameter;
    motorOutput = 0;
    // The low four bits tell whether there is a motor part at all. They have to, since nibble 0 is
    // a real action: 0x01 is action 8 on the first output, while 0x40 has no output bit and is
    // read as no motor action.
    if (b[1] & 0x0F) {
        const bool a = b[1] & 0x01, bOut = b[1] & 0x02;
        // 0 is the first output, 1 the second and 2 both: 0x43 gives action 1 on both outputs.
        motorOutput = a && bOut ? 2 : bOut ? 1 : 0;
        // Every nibble is a motor action; nibble 0 is Emergency Stop.
        setMotorAction(ModelCode(MotorActionNibbles, b[1] >> 4, 1));
        motorParams[0].decode(b[2]);
        // Byte 3 is decoded by two parameters, each taking its own bits: 0x35 gives a period of 5
        // and an off period of 3. In action 4 the third parameter has no kind and keeps the whole
        // byte. If the duration were changed from 6 to 9 without clearing it, encode would write 9
        // | 6, which is 15.
        motorParams[1].decode(b[3]);
        motorParams[2].decode(b[3]);
    }

    // Light part.
    lights = {};
    motorLights = {};
    // Bit 7 of byte 4 marks a combination effect, even with no light chosen. An individual effect
    // counts only when byte 5 or 6 names a light, since its code alone does not show that it is in
    // use.
    lightAction = (b[4] & 0x80) ? LightCombination : (b[5] != 0 || b[6] != 0) ? LightIndividual : LightNone;
    if (lightAction != LightNone) {
        SetLights(lights, b[5]);
        motorLights[0] = b[6] & 0x01;
        motorLights[1] = (b[6] >> 1) & 0x01;
        const int code = b[4] & 0x7F;
        if (lightAction == LightCombination) {
            if (code >= 1 && code <= 16) {
                // Combination codes 1 to 16 follow the individual effects in the model as 20 to
                // 35: byte 0x85 has code 5 and gives effect 24.
                setLightEffect(code + 19);
                if (lightEffect == AlternatingFlashersEffect) SetLights(lights, b[10]);
            }
        } else {
            // Searches from 0, because entry 0 is a real effect here, with device code 1.
            const int effect = ModelCode(IndividualEffectCodes, code, 0);
            if (effect >= 0) setLightEffect(effect);
        }
        // Must follow setLightEffect, whose kinds decide how the bytes are read and whose start
        // values these bytes replace.
        for (int i = 0; i < 5; ++i) lightParams[i].decode(b[7 + i]);
    }

    // Sound part.
    setSoundAction(0);
    if (b[12] != 0) {
        // An unknown code gives -1 and leaves the sound action at 0, as set just before.
        const int sound = ModelCode(SoundActionCodes, b[12], 1);
        if (sound > 0) setSoundAction(sound);
    }
    // Set after setSoundAction, which would otherwise reset it to 0.
    soundFile = b[13];
    // Several parameters read the same byte and each picks its bits. For sound action 8, byte 14
    // at 0x06 gives Motor 2 and IndexSpeed 1; byte 15 at 0x09 gives VolumeModulation 1,
    // StartupShutdown 1 and StartupOverride 0.
    soundParams[0].decode(b[14]);
    soundParams[2].decode(b[14]);
    soundParams[1].decode(b[15]);
    soundParams[3].decode(b[15]);
    soundParams[4].decode(b[15]);
}

// Parts that are not in use leave their bytes as they are, for example bytes 4 to 6 without a
// light action, so the record has to come in zeroed.
void Action::encode(ActionRecord& b) const {
    if (command >= 0 && command < static_cast<int>(CommandCodes.size())) b[0] = CommandCodes[command];

    if (motorAction >= 1 && motorAction <= 16) {
        uint8_t outputs = 0;
        // At least one output bit must be set, or decode takes the motor part as absent. Outputs
        // 0, 1 and 2 give 0x01, 0x02 and 0x03.
        if (motorOutput == 0 || motorOutput == 2) outputs |= 0x01;
        if (motorOutput == 1 || motorOutput == 2) outputs |= 0x02;
        b[1] = static_cast<uint8_t>(MotorActionNibbles[motorAction] << 4) | outputs;
    }
    b[2] = motorParams[0].encode();
    // Parameters 2 and 3 share byte 3. A parameter without a kind carries the
    // whole byte it was decoded from, so an unedited record keeps every bit;
    // an edited action has cleared it first (clearUnusedParameters).
    b[3] = motorParams[2].encode() | motorParams[1].encode();

    // Written before the light part, because the alternating flashers then replace byte 10 with
    // their light mask.
    for (int i = 0; i < 5; ++i) b[7 + i] = lightParams[i].encode();
    if (lightAction == LightCombination) {
        // An effect code outside the combination range is written as code 0,
        // which a decoder treats as unknown.
        const bool known = lightEffect >= 20 && lightEffect <= 35;
        b[4] = static_cast<uint8_t>(0x80 | (known ? lightEffect - 19 : 0));
        if (lightEffect == AlternatingFlashersEffect) b[10] = LightMask(lights);
    } else if (lightAction == LightIndividual) {
        b[5] = LightMask(lights);
        b[6] = static_cast<uint8_t>((motorLights[0] ? 0x01 : 0) | (motorLights[1] ? 0x02 : 0));
        if (lightEffect >= 0 && lightEffect < static_cast<int>(IndividualEffectCodes.size()))
            b[4] = IndividualEffectCodes[lightEffect];
    }

    if (soundAction >= 0 && soundAction < static_cast<int>(SoundActionCodes.size()))
        b[12] = SoundActionCodes[soundAction];
    b[13] = Byte(command == RunScriptCommand ? scriptFile : soundFile);
    // Only this action merges its parameters. With the others, parameters 3 to 5 have no kind and
    // may hold a whole raw byte, which would spoil bytes 14 and 15 if it were merged in. Here
    // Motor 2 and IndexSpeed 1 give 0x06.
    if (soundAction == MotorIndexedPlayback) {
        b[14] = soundParams[2].encode() | soundParams[0].encode();
        b[15] = soundParams[4].encode() | soundParams[3].encode() | soundParams[1].encode();
    } else {
        b[14] = soundParams[0].encode();
        b[15] = soundParams[1].encode();
    }
}

// ---------------------------------------------------------------------------
// Slots

const std::array<SlotAddress, UsedActionSlots>& CanonicalSlots() {
    // Built once on the first call and then shared by reference, so callers can loop over it
    // cheaply.
    static const std::array<SlotAddress, UsedActionSlots> slots = [] {
        std::array<SlotAddress, UsedActionSlots> s{};
        int n = 0;
        // This order is the order of records in a file, since readFromFile and writeToFile both
        // walk this list. Changing it would put the actions of existing files into the wrong
        // slots.
        for (int row = 0; row < ActionRows; ++row)
            for (int event = 0; event < RemoteEvents; ++event)
                s[n++] = {row, event, static_cast<uint8_t>(event), static_cast<uint8_t>(row)};
        // Startup actions are kept in row 0 from slot 15 on. Their address bytes fall into two
        // groups: the first action gets 0x0F and 0, the fourth 0x0F and 3, and the fifth starts
        // again with 0x10 and 0.
        for (int k = 1; k <= StartupActions; ++k)
            s[n++] = {0, 14 + k, static_cast<uint8_t>(k <= 4 ? 0x0F : 0x10),
                      static_cast<uint8_t>(k <= 4 ? k - 1 : k - 5)};
        return s;
    }();
    return slots;
}

// ---------------------------------------------------------------------------
// ActionTable

void ActionTable::reset() {
    for (auto& row : actions)
        for (Action& a : row) a.reset();
}

// Reads one record per canonical slot, with no slot number in between, so the position in the file
// alone decides where an action goes. Slots outside the list keep their contents.
void ActionTable::readFromFile(ByteReader& reader) {
    for (const SlotAddress& slot : CanonicalSlots()) {
        ActionRecord record{};
        reader.readBytes(record.data(), record.size());
        at(slot.row, slot.slot).decode(record);
    }
}

void ActionTable::writeToFile(ByteWriter& writer) const {
    for (const SlotAddress& slot : CanonicalSlots()) {
        const ActionRecord record = at(slot.row, slot.slot).encode();
        writer.writeBytes(record.data(), record.size());
    }
}

bool ActionTable::hasRemoteActions(int remoteKind, int channel) const {
    if (remoteKind != 0 && remoteKind != 1) return false;
    int firstRow = channel, lastRow = channel;
    // Channel 5 means all rows, so it is handled before the range check.
    if (channel == 5) {
        firstRow = 0;
        lastRow = ActionRows - 1;
    } else if (channel < 0 || channel >= ActionRows) {
        return false;
    }
    // Each row holds seven events per kind of remote: 0 to 6 for kind 0 and 7 to 13 for kind 1.
    const int firstEvent = remoteKind == 0 ? 0 : 7;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int event = firstEvent; event < firstEvent + 7; ++event)
            if (!at(row, event).isEmpty()) return true;
    return false;
}

// Compares every slot of the table, not just the canonical ones that go into a file.
bool ActionTable::equals(const ActionTable& other) const {
    for (int row = 0; row < ActionRows; ++row)
        for (int slot = 0; slot < ActionSlots; ++slot)
            if (!SameAction(at(row, slot), other.at(row, slot))) return false;
    return true;
}

// Gives the file the action uses, or -1 for none. A command takes precedence: Run Script gives its
// script, and any other command gives -1 even if a sound action is set. Without a command, sound
// action 3 with file 7 gives 7, while sound action 8 gives -1.
int Action::fileReference() const {
    if (command == RunScriptCommand) return scriptFile;
    if (command != 0) return -1;
    const bool playsFile = (soundAction >= 1 && soundAction <= 7) || soundAction == 9 || soundAction == 10;
    return playsFile ? soundFile : -1;
}

void ActionTable::clearFileReferences(int fileId) {
    for (const SlotAddress& slot : CanonicalSlots()) {
        Action& a = at(slot.row, slot.slot);
        const bool usesFile = (a.soundAction >= 1 && a.soundAction <= 7) || a.soundAction == 10;
        if (!usesFile || a.soundFile != fileId) continue;
        // Only the sound part is dropped; the motor and light parts of the same action stay.
        a.soundAction = 0;
        for (ActionParameter& p : a.soundParams) p.kind = NoParameter;
        a.soundFile = 0;
    }
}
