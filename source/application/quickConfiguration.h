// Ready-made configurations of a wheel or joystick: the presets the popup
// menu of a remote picture offers and the actions each writes.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "application/remoteZones.h"
#include "model/actionTable.h"

// The values are the ids of the popup menu's items.
enum class QuickPreset {
    VolumeControl = 1,
    BrightnessControl = 2,
    MotorABiDirectional = 3,
    MotorBBiDirectional = 4,
    MotorAOneWay = 5,
    MotorBOneWay = 6,
    MotorASetSpeed = 7,
    MotorBSetSpeed = 8,
};

int QuickPresetMenuId(QuickPreset preset);
// The preset of a menu item id; nothing for any other id.
std::optional<QuickPreset> QuickPresetOfMenuId(int id);

// The popup menu's title for a target ("Configure Left Wheel as...").
const char* QuickConfigureTitle(RemoteTarget target);
// The presets a target offers, in menu order, and their labels.
std::vector<QuickPreset> QuickPresetsFor(RemoteTarget target);
const char* QuickPresetLabel(QuickPreset preset);

// The three actions of a preset: increment or forward, decrement or reverse,
// centre (joysticks only; empty where the preset has none).
std::array<Action, 3> QuickConfiguration(QuickPreset preset);

// Writes a preset's actions into the target's events: a wheel's increment and
// decrement in the speed channel's row, a joystick's forward, reverse and
// centre in the joystick channel's row.
void ApplyQuickConfiguration(ActionTable& table, RemoteTarget target, QuickPreset preset, int speedChannel,
                             int joystickChannel);
