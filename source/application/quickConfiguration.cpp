/*
 * Turns a choice in the popup menu of a wheel or joystick into entries of the action table. A menu
 * id is first checked and cast to a preset, the preset is expanded into three actions, and these
 * are copied over the target's events in the row of the matching channel. The functions keep no
 * state between calls, and the table handed to the last one is the only thing changed. The third
 * action matters to joysticks alone, so a wheel drops it.
 */
#include "application/quickConfiguration.h"

int QuickPresetMenuId(QuickPreset preset) {
    return static_cast<int>(preset);
}

// The range test works because the enumerators run without gaps from 1 to 8: id 0 or 9 gives
// nothing, id 5 gives MotorAOneWay. A preset added at either end must also move the bound used
// here.
std::optional<QuickPreset> QuickPresetOfMenuId(int id) {
    if (id < QuickPresetMenuId(QuickPreset::VolumeControl) ||
        id > QuickPresetMenuId(QuickPreset::MotorBSetSpeed))
        return std::nullopt;
    return static_cast<QuickPreset>(id);
}

const char* QuickConfigureTitle(RemoteTarget target) {
    switch (target) {
        case RemoteTarget::LeftWheel:
            return "Configure Left Wheel as...";
        case RemoteTarget::RightWheel:
            return "Configure Right Wheel as...";
        case RemoteTarget::LeftJoystick:
            return "Configure Left Joystick as...";
        case RemoteTarget::RightJoystick:
            return "Configure Right Joystick as...";
    }
    return "";
}

// The order of each list is the order on the menu, not that of the ids: a wheel shows the one-way
// presets (5, 6) before the bi-directional ones (3, 4). Any target that is not a wheel gets the
// joystick list.
std::vector<QuickPreset> QuickPresetsFor(RemoteTarget target) {
    if (target == RemoteTarget::LeftWheel || target == RemoteTarget::RightWheel)
        return {QuickPreset::VolumeControl,       QuickPreset::BrightnessControl,
                QuickPreset::MotorAOneWay,        QuickPreset::MotorBOneWay,
                QuickPreset::MotorABiDirectional, QuickPreset::MotorBBiDirectional};
    return {QuickPreset::VolumeControl, QuickPreset::BrightnessControl, QuickPreset::MotorASetSpeed,
            QuickPreset::MotorBSetSpeed};
}

const char* QuickPresetLabel(QuickPreset preset) {
    switch (preset) {
        case QuickPreset::VolumeControl:
            return "Volume Control";
        case QuickPreset::BrightnessControl:
            return "Brightness Control";
        case QuickPreset::MotorABiDirectional:
            return "Motor A Speed Control (bi-dir)";
        case QuickPreset::MotorBBiDirectional:
            return "Motor B Speed Control (bi-dir)";
        case QuickPreset::MotorAOneWay:
            return "Motor A Speed Control (one way)";
        case QuickPreset::MotorBOneWay:
            return "Motor B Speed Control (one way)";
        case QuickPreset::MotorASetSpeed:
            return "Motor A Set Speed";
        case QuickPreset::MotorBSetSpeed:
            return "Motor B Set Speed";
    }
    return "";
}

std::array<Action, 3> QuickConfiguration(QuickPreset preset) {
    std::array<Action, 3> actions;  // each starts reset: empty
    // Output 0 is motor A and output 1 is motor B throughout the cases below.
    auto motor = [](Action& a, int output, int motorAction) {
        a.setMotorAction(motorAction);
        a.motorOutput = output;
    };
    // Both directions get the same step; the motor action, not a sign on the step, decides whether
    // the speed goes up or down.
    constexpr int SpeedStep = 2;
    switch (preset) {
        case QuickPreset::VolumeControl:
            actions[0].setSoundAction(11);  // Increase Volume
            actions[1].setSoundAction(12);  // Decrease Volume
            break;
        case QuickPreset::BrightnessControl:
            // Only the first two actions are filled; the third stays empty, as with volume.
            for (int i = 0; i < 2; ++i) {
                actions[i].lightAction = LightIndividual;
                actions[i].setLightEffect(i == 0 ? 17 : 18);  // Increase / Decrease Brightness
                actions[i].lights.fill(1);
            }
            break;
        case QuickPreset::MotorABiDirectional:
        case QuickPreset::MotorBBiDirectional: {
            const int output = preset == QuickPreset::MotorABiDirectional ? 0 : 1;
            motor(actions[0], output, 1);  // Increase Speed (bi-di)
            motor(actions[1], output, 2);  // Decrease Speed (bi-di)
            actions[0].motorParams[0].value = actions[1].motorParams[0].value = SpeedStep;
            break;
        }
        case QuickPreset::MotorAOneWay:
        case QuickPreset::MotorBOneWay: {
            const int output = preset == QuickPreset::MotorAOneWay ? 0 : 1;
            motor(actions[0], output, 5);  // Increase Speed
            motor(actions[1], output, 6);  // Decrease Speed
            actions[0].motorParams[0].value = actions[1].motorParams[0].value = SpeedStep;
            break;
        }
        case QuickPreset::MotorASetSpeed:
        case QuickPreset::MotorBSetSpeed: {
            const int output = preset == QuickPreset::MotorASetSpeed ? 0 : 1;
            motor(actions[0], output, 3);         // Set Speed
            // The parameter is a code, not a percentage: 0 stands for full speed forward and 14
            // for full speed in reverse.
            actions[0].motorParams[0].value = 0;  // 100%
            motor(actions[1], output, 3);
            actions[1].motorParams[0].value = 14;  // -100%
            motor(actions[2], output, 7);          // Stop
            break;
        }
    }
    // Done after the switch so that it sees the final kind and parameters of each action, the
    // empty ones included.
    for (Action& a : actions) a.clearUnusedParameters();
    return actions;
}

// The target picks which channel counts: wheels ignore joystickChannel, joysticks ignore
// speedChannel. Existing actions are overwritten without asking.
void ApplyQuickConfiguration(ActionTable& table, RemoteTarget target, QuickPreset preset, int speedChannel,
                             int joystickChannel) {
    const std::array<Action, 3> actions = QuickConfiguration(preset);
    switch (target) {
        case RemoteTarget::LeftWheel:
        case RemoteTarget::RightWheel: {
            // The left wheel takes slots 3 and 4, the right wheel 5 and 6.
            const int increment = target == RemoteTarget::LeftWheel ? 3 : 5;
            table.at(speedChannel, increment) = actions[0];
            table.at(speedChannel, increment + 1) = actions[1];
            break;
        }
        case RemoteTarget::LeftJoystick:
        case RemoteTarget::RightJoystick: {
            const bool left = target == RemoteTarget::LeftJoystick;
            table.at(joystickChannel, left ? 7 : 9) = actions[0];
            table.at(joystickChannel, left ? 8 : 10) = actions[1];
            // Centre slots lie apart from the forward and reverse pairs: left uses 7, 8 and 11,
            // right uses 9, 10 and 12. Volume and brightness have an empty third action, so
            // applying them to a joystick clears whatever its centre event did before.
            table.at(joystickChannel, left ? 11 : 12) = actions[2];
            break;
        }
    }
}
