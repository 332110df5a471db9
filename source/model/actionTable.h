// The action table: what each remote event and start-up slot of a Zolt does,
// the in-memory Action and its 16-byte record form.
#pragma once

#include <array>
#include <cstdint>

#include "device/protocol.h"

class ConfigFileReader;
class ConfigFileWriter;

// The kind of an action parameter; 0 means the parameter is not used.
enum ParameterKind : int32_t {
    None = 0,
    SpeedStep = 1,
    MotorSpeed = 2,
    MotorPeriod = 3,
    MotorOffPeriod = 4,
    Options = 5,
    FlickerOn = 6,
    // The remaining kinds (up to 38, Source) are listed in actionTable.cpp's
    // tables and in the vocabulary.
};

using ActionRecord = std::array<uint8_t, 16>;

struct ActionParameter {
    int32_t value = 0;
    int32_t kind = 0;

    uint8_t encode() const;
    void decode(uint8_t byte);
    void applyDefault();
};

struct Action {
    int32_t command = 0;
    int32_t motorAction = 0;
    int32_t motorOutput = 0;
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
    void setMotorAction(int code);
    void setLightEffect(int code);
    void setSoundAction(int code);
    void decode(const ActionRecord& record);
    void encode(ActionRecord& record) const;
    bool isEmpty() const;
};

constexpr int ActionRows = 4;
constexpr int ActionSlots = 23;
constexpr int RemoteEvents = 14;    // events 0..13 of each row
constexpr int StartupActions = 8;   // row 0, slots 15..22
constexpr int UsedActionSlots = 64;

// One used slot in canonical order: its place in the table and its address on
// the Zolt (event byte, channel byte).
struct SlotAddress {
    int row;
    int slot;
    uint8_t eventByte;
    uint8_t channelByte;
};

// The 64 used slots in canonical order.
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
    ResultCode readFromZolt(int deviceIndex);
    ResultCode writeToZolt(int deviceIndex) const;
    void readFromFile(ConfigFileReader& reader);
    void writeToFile(ConfigFileWriter& writer) const;
    // remoteKind 0 speed (events 0..6), 1 joystick (7..13); channel 0..3 or 5 for all.
    bool hasRemoteActions(int remoteKind, int channel) const;
    bool equals(const ActionTable& other) const;
    void clearFileReferences(int fileId);
};
