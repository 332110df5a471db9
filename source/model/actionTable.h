// The action table: what each remote event and start-up slot of a Zolt does,
// the in-memory Action and its 16-byte record form.
#pragma once

#include <array>
#include <cstdint>

class ByteReader;
class ByteWriter;

// The kind of an action parameter; 0 means the parameter is not used.
// (Kind 0 is not called "None": X11 headers define None as a macro.)
enum ParameterKind : int32_t {
    NoParameter = 0,
    SpeedStep = 1,
    MotorSpeed = 2,
    MotorPeriod = 3,
    MotorOffPeriod = 4,
    Options = 5,
    FlickerOn = 6,
    FadeTime = 7,
    FadeFactor = 8,
    Period = 9,
    ShortPeriod = 10,
    DutyCycle = 11,
    Size = 12,
    Brightness = 13,
    Volume = 14,
    RelativeVolume = 15,
    RepeatCount = 16,
    Duration = 17,
    Motor = 18,
    Gain = 19,
    Probability = 20,
    SoundBarStyle = 21,
    TwinsonicStyle = 22,
    WhelenStyle = 23,
    TrafficStyle = 24,
    DragsterStyle = 25,
    StarterStyle = 26,
    RunwayFlashRate = 27,
    BrightnessLevel = 28,
    Sequence = 29,
    SequenceTime = 30,
    FlashingSpeed = 31,
    StarterFlashRate = 32,
    BurstCount = 33,
    SweepStyle = 34,
    Retrigger = 35,
    FaultRate = 36,
    FaultIntensity = 37,
    Source = 38,
    MotorActivity = 39,
    Invert = 40,
    IndexSpeed = 41,
    StartupShutdown = 42,
    StartupOverride = 43,
    VolumeModulation = 44,
    Position = 45,
};
constexpr int LastParameterKind = Position;

using ActionRecord = std::array<uint8_t, 16>;

struct ActionParameter {
    int32_t value = 0;
    int32_t kind = 0;

    // The record byte of the value, by kind.
    uint8_t encode() const;
    // Takes the value from a record byte, by kind. Bytes above the defined
    // range of SpeedStep, MotorSpeed and RelativeVolume keep the value.
    void decode(uint8_t byte);
    // Sets the kind's default value; kinds without a default keep the value.
    void applyDefault();
    // A value outside what the editor offers for the kind (a value left from
    // the parameter's previous kind) becomes the kind's first value.
    void keepInRange();

    friend bool operator==(const ActionParameter&, const ActionParameter&) = default;
};

// Light actions.
constexpr int LightNone = 0;
constexpr int LightIndividual = 1;   // effects 0..19, applied to each selected light
constexpr int LightCombination = 2;  // effects 20..35, coordinated over several lights
constexpr int FirstCombinationEffect = 20;
constexpr int AlternatingFlashersEffect = 30;  // the combination effect that carries its lights
constexpr int RunScriptCommand = 9;

// Activation word (light parameter 4 of Individual effects 0..16, parameter 5 of
// effect 30): bits 0-1 activation, bits 4-7 duration index.
constexpr int ActivationTurnOnForDuration = 3;

struct Action {
    int32_t command = 0;
    int32_t motorAction = 0;
    int32_t motorOutput = 0;  // 0 motor A, 1 motor B, 2 both
    std::array<ActionParameter, 3> motorParams{};
    int32_t lightAction = 0;
    int32_t lightEffect = 0;
    std::array<uint8_t, 8> lights{};
    std::array<uint8_t, 2> motorLights{};
    std::array<ActionParameter, 5> lightParams{};
    int32_t soundAction = 0;
    int32_t soundFile = 0;
    int32_t scriptFile = 0;
    std::array<ActionParameter, 5> soundParams{};

    Action() { reset(); }
    void reset();
    // Setting a motor or sound action gives its parameters their kinds and
    // defaults, and values the editor offers for their kinds.
    void setMotorAction(int code);
    void setLightEffect(int code);
    void setSoundAction(int code);
    // Decodes a record into this action. Parts the record leaves open (an
    // unknown light effect code, an empty motor part) keep what this action held.
    void decode(const ActionRecord& record);
    // Encodes into the record, which the caller passes zeroed.
    void encode(ActionRecord& record) const;
    ActionRecord encode() const {
        ActionRecord record{};
        encode(record);
        return record;
    }
    bool isEmpty() const;
    // The id of the file this action plays (a sound action that names one)
    // or runs as a script; -1 when it names none.
    int fileReference() const;

    // A parameter without a kind holds the raw record byte it was decoded
    // from, which encoding writes back unchanged. An action someone edited
    // drops those stale bytes before it is encoded: every parameter without a
    // kind gets the value 0, except the light parameter holding the
    // activation word.
    void clearUnusedParameters();

    // Index of the light parameter that holds the activation word, or -1 when
    // the current light effect has none.
    int activationParameter() const;

    friend bool operator==(const Action&, const Action&) = default;
};

constexpr int ActionRows = 4;
constexpr int ActionSlots = 23;
constexpr int RemoteEvents = 14;   // events 0..13 of each row
constexpr int StartupActions = 8;  // row 0, slots 15..22
constexpr int UsedActionSlots = 64;
constexpr int FirstStartupSlot = 15;

// One used slot in canonical order: its place in the table and its address on
// the Zolt (event byte, channel byte).
struct SlotAddress {
    int row;
    int slot;
    uint8_t eventByte;
    uint8_t channelByte;
};

// The 64 used slots in canonical order: rows 0 to 3 with events 0 to 13 each,
// then start-up actions 1 to 8.
const std::array<SlotAddress, UsedActionSlots>& CanonicalSlots();

class ActionTable {
  public:
    ActionTable() { reset(); }

    std::array<std::array<Action, ActionSlots>, ActionRows> actions;

    Action& at(int row, int slot) { return actions[row][slot]; }
    const Action& at(int row, int slot) const { return actions[row][slot]; }
    // Start-up action k = 1..8.
    Action& startup(int k) { return actions[0][14 + k]; }
    const Action& startup(int k) const { return actions[0][14 + k]; }

    void reset();
    // 64 records of 16 bytes in canonical order. A short read leaves zero bytes,
    // which decode to empty actions.
    void readFromFile(ByteReader& reader);
    void writeToFile(ByteWriter& writer) const;
    // remoteKind 0 speed (events 0..6), 1 joystick (7..13); channel 0..3 or 5 for all.
    bool hasRemoteActions(int remoteKind, int channel) const;
    // Same actions in all 92 slots; parameter kinds are not compared.
    bool equals(const ActionTable& other) const;
    // Removes the sound part of every used slot that plays, or stops, this file.
    void clearFileReferences(int fileId);
};
