// Configurations for the tests.
#pragma once

#include "model/zoltConfig.h"

namespace test {

// A configuration with a distinct value in every settings field.
inline void FillSettings(ZoltConfig& c) {
    c.setName("Garage Zolt");
    c.bassLevel = -20;
    c.trebleLevel = 7;
    c.statusLedOn = true;
    c.volumeBeep = true;
    c.autoLevelControl = true;
    c.powerDownMode = 3;
    c.irLockoutMode = 1;
    c.startupVolume = 200;
    c.startupBrightnessAll = 0;
    // Gives 11, 22, 33 and so on, so that two swapped channels show up.
    for (int i = 0; i < LightChannels; ++i) c.startupBrightness[i] = 11 * (i + 1);
    c.notchCount = 5;
    // The boundaries rise in steps of ten from 10.
    for (int i = 0; i < SpeedBoundaryCount; ++i) c.speedBoundaries[i] = 10 * (i + 1);
    c.irSensorMode = 2;
    c.bleRadioMode = 3;
    c.bleStopMotorsOnDisconnect = true;
    c.blePowerConnected = 4;
    c.blePowerAdvertising = 1;
    for (int m = 0; m < MotorCount; ++m) {
        MotorConfig& motor = c.motors[m];
        // The two low bits of m set these flags: motor 1 has only the first, motor 2 only the
        // second and motor 3 both.
        motor.invertDirection = m & 1;
        motor.torqueCompensation = m & 2;
        motor.powerFunctionsMode = m == 0;
        motor.minSpeed = 5 + m;
        motor.midSpeed = 100 + m;
        // Maximum and deceleration fall as m grows while the others rise: motor 1 gets 6, 101,
        // 249, 4 and 14.
        motor.maxSpeed = 250 - m;
        motor.acceleration = 3 + m;
        motor.deceleration = 15 - m;
    }
}

}  // namespace test
