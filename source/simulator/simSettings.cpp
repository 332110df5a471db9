// Simulated Zolt: Read settings (0x03), Write settings (0x04), Read name
// (0x07) and Write name (0x09). The record layout follows the device's
// interface version: the extended layout carries the notch mapping and the IR
// and Bluetooth options and leaves the name to its own commands; the legacy
// layout carries the name inside the record and has no name commands.
#include <algorithm>
#include <cstring>

#include "device/protocol.h"
#include "simulator/simulatedZolt.h"

namespace sim {

SimSettings::SimSettings() {
    restoreDefaults();
}

void SimSettings::restoreDefaults() {
    brightness.fill(192);
    notchCount = 8;
    speedBoundaries = {0, 32, 64, 96, 128, 160, 192};
    irSensorMode = bleRadioMode = bleStopMotors = blePowerConnected = blePowerAdvertising = 0;
    bass = treble = 0;
    flags = 0x02 | (2 << 4) | 0x40;  // status light on, volume beep, IR lockout 2, level control
    for (int m = 0; m < 4; ++m) {
        const uint8_t group[6] = {0x04, 0, 127, 255, 0, 0};
        std::copy(group, group + 6, motors.begin() + 6 * m);
    }
    startupVolume = 160;
    brightnessAll = 192;
}

std::array<uint8_t, 24> DeviceName(const SimulatedZolt& zolt) {
    if (zolt.settings.name) return *zolt.settings.name;
    std::array<uint8_t, 24> name{};
    const std::string& configured = zolt.config.deviceName;
    std::memcpy(name.data(), configured.data(), std::min(configured.size(), name.size()));
    return name;
}

std::string DeviceNameText(const SimulatedZolt& zolt) {
    std::array<uint8_t, 24> name = DeviceName(zolt);
    size_t n = 0;
    while (n < name.size() && name[n]) ++n;
    return std::string(reinterpret_cast<const char*>(name.data()), n);
}

namespace {

void refuse(const Report& request, Report& answer) {
    answer[0] = static_cast<uint8_t>(request[0] & 0x7F);
}

void readSettings(SimulatedZolt& zolt, const Report&, Report& a, int) {
    const SimSettings& s = zolt.settings;
    std::copy(s.brightness.begin(), s.brightness.begin() + 6, a.begin() + 1);
    if (zolt.extendedSettings()) {
        a[7] = s.notchCount;
        std::copy(s.speedBoundaries.begin(), s.speedBoundaries.end(), a.begin() + 8);
        // Bytes 15 to 25 are not part of the record; the firmware leaves its
        // scratch values there.
        for (int i = 15; i <= 25; ++i) a[i] = static_cast<uint8_t>(0xA0 + i);
        a[26] = s.irSensorMode;
        a[27] = s.bleRadioMode;
        a[28] = s.bleStopMotors;
        a[29] = s.blePowerConnected;
        a[30] = s.blePowerAdvertising;
    } else {
        std::array<uint8_t, 24> name = DeviceName(zolt);
        std::copy(name.begin(), name.end(), a.begin() + 7);
    }
    std::copy(s.brightness.begin() + 6, s.brightness.end(), a.begin() + 31);
    a[35] = s.bass;
    a[36] = s.treble;
    a[37] = s.flags;
    std::copy(s.motors.begin(), s.motors.end(), a.begin() + 38);
    a[62] = s.startupVolume;
    a[63] = s.brightnessAll;
}

void writeSettings(SimulatedZolt& zolt, const Report& q, Report&, int) {
    SimSettings& s = zolt.settings;
    if (zolt.extendedSettings()) {
        s.notchCount = q[1];
        std::copy(q.begin() + 2, q.begin() + 9, s.speedBoundaries.begin());
        s.irSensorMode = q[20];
        s.bleRadioMode = q[21];
        s.bleStopMotors = q[22];
        s.blePowerConnected = q[23];
        s.blePowerAdvertising = q[24];
    } else {
        std::array<uint8_t, 24> name{};
        std::copy(q.begin() + 1, q.begin() + 25, name.begin());
        s.name = name;
    }
    s.bass = q[25];
    s.treble = q[26];
    s.flags = q[27];
    std::copy(q.begin() + 28, q.begin() + 52, s.motors.begin());
    s.startupVolume = q[52];
    s.brightnessAll = q[53];
    std::copy(q.begin() + 54, q.begin() + 64, s.brightness.begin());
    ++s.writes;
}

void readName(SimulatedZolt& zolt, const Report& request, Report& answer, int) {
    if (!zolt.extendedSettings()) return refuse(request, answer);
    std::array<uint8_t, 24> name = DeviceName(zolt);
    std::copy(name.begin(), name.end(), answer.begin() + 1);
}

void writeName(SimulatedZolt& zolt, const Report& request, Report& answer, int) {
    if (!zolt.extendedSettings()) return refuse(request, answer);
    std::array<uint8_t, 24> name{};
    std::copy(request.begin() + 1, request.begin() + 25, name.begin());
    zolt.settings.name = name;
}

}  // namespace

void RegisterSettingsCommands(CommandTable& table) {
    table.add(Cmd::ReadSettings, readSettings);
    table.add(Cmd::WriteSettings, writeSettings);
    table.add(Cmd::ReadName, readName);
    table.add(Cmd::WriteName, writeName);
}

}  // namespace sim
