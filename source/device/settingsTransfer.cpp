/*
 * Moves the settings block and the name between a Zolt and its two configurations: reads fill
 * deviceConfig, writes take from workingConfig. Interface versions with extended settings carry
 * the name in commands of its own, while the others carry it inside the settings block, so each
 * function first asks Icd::HasExtendedSettings. ReadName ends by copying the whole of deviceConfig
 * over workingConfig, so on an extended device ReadSettings has to run first for the working copy
 * to receive fresh settings.
 */
#include "device/settingsTransfer.h"

#include <algorithm>

#include "device/protocol.h"
#include "device/zolt.h"
#include "model/zoltConfig.h"

namespace {

// Reads a byte as two's complement: 0xFE becomes -2. Bass and treble levels need this, and low()
// turns -2 back into 0xFE when they are written.
int signedByte(uint8_t b) {
    return static_cast<int8_t>(b);
}
uint8_t low(int value) {
    return static_cast<uint8_t>(value);
}

}  // namespace

// Refuses in service mode before anything is sent. A failed transfer returns before the first
// assignment, so deviceConfig then keeps its earlier contents.
ResultCode ReadSettings(Zolt& zolt) {
    if (zolt.status.serviceMode()) return Result::UnknownError;
    CommandPacket packet(zolt.deviceIndex, Cmd::ReadSettings);
    ResultCode result = Transact(packet);
    if (result != Result::Success) return result;

    // Offsets here are those of the reply and differ from the request in WriteSettings: bass is
    // byte 35 here but byte 25 there.
    const auto& r = packet.response;
    ZoltConfig& c = zolt.deviceConfig;
    for (int i = 0; i < 6; ++i) c.startupBrightness[i] = r[1 + i];
    if (Icd::HasExtendedSettings(zolt.status.icd())) {
        c.notchCount = r[7];
        for (int i = 0; i < SpeedBoundaryCount; ++i) c.speedBoundaries[i] = r[8 + i];
        c.irSensorMode = r[26];
        c.bleRadioMode = r[27];
        c.bleStopMotorsOnDisconnect = r[28] != 0;
        c.blePowerConnected = r[29];
        c.blePowerAdvertising = r[30];
    } else {
        // This layout has the name where the extended one has notches and speed boundaries, so
        // those fields keep their old values.
        std::copy(r.begin() + 7, r.begin() + 7 + ZoltNameLength, c.name.begin());
    }
    // The brightness values come in two runs: channels 0 to 5 in bytes 1 to 6, channels 6 to 9 in
    // bytes 31 to 34.
    for (int i = 0; i < 4; ++i) c.startupBrightness[6 + i] = r[31 + i];
    c.bassLevel = signedByte(r[35]);
    c.trebleLevel = signedByte(r[36]);
    c.setFlagsByte(r[37]);
    for (int m = 0; m < MotorCount; ++m) c.motors[m].decode(r.data() + 38 + 6 * m);
    c.startupVolume = r[62];
    c.startupBrightnessAll = r[63];
    return result;
}

ResultCode ReadName(Zolt& zolt) {
    if (zolt.status.serviceMode()) return Result::UnknownError;
    ResultCode result;
    if (!Icd::HasExtendedSettings(zolt.status.icd())) {
        result = ReadSettings(zolt);
    } else {
        CommandPacket packet(zolt.deviceIndex, Cmd::ReadName);
        result = Transact(packet);
        if (result == Result::Success)
            std::copy(packet.response.begin() + 1, packet.response.begin() + 1 + ZoltNameLength,
                      zolt.deviceConfig.name.begin());
    }
    // Edits not yet written are lost here, since the copy replaces the whole working configuration
    // and not just the name. After a failure both it and filesChanged stay as they were.
    if (result == Result::Success) {
        // The working copy now lists the device's files again: an erase owed
        // to an earlier "Remove All" or import would delete them unseen.
        CopyConfig(zolt.workingConfig, zolt.deviceConfig);
        zolt.filesChanged = false;
    }
    return result;
}

ResultCode WriteName(Zolt& zolt) {
    // Success without sending: on these versions WriteSettings carries the name.
    if (!Icd::HasExtendedSettings(zolt.status.icd())) return Result::Success;
    CommandPacket packet(zolt.deviceIndex, Cmd::WriteName);
    packet.append(zolt.workingConfig.name.data(), ZoltNameLength);
    return Transact(packet);
}

ResultCode WriteSettings(Zolt& zolt) {
    const ZoltConfig& c = zolt.workingConfig;
    CommandPacket packet(zolt.deviceIndex, Cmd::WriteSettings);
    auto& q = packet.request;
    if (Icd::HasExtendedSettings(zolt.status.icd())) {
        q[1] = low(c.notchCount);
        for (int i = 0; i < SpeedBoundaryCount; ++i) q[2 + i] = low(c.speedBoundaries[i]);
        // Bytes 9 to 19 stay zero.
        q[20] = low(c.irSensorMode);
        q[21] = low(c.bleRadioMode);
        q[22] = c.bleStopMotorsOnDisconnect ? 1 : 0;
        q[23] = low(c.blePowerConnected);
        q[24] = low(c.blePowerAdvertising);
    } else {
        std::copy(c.name.begin(), c.name.end(), q.begin() + 1);
    }
    q[25] = low(c.bassLevel);
    q[26] = low(c.trebleLevel);
    q[27] = c.flagsByte();
    for (int m = 0; m < MotorCount; ++m) c.motors[m].encode(q.data() + 28 + 6 * m);
    q[52] = low(c.startupVolume);
    q[53] = low(c.startupBrightnessAll);
    for (int i = 0; i < LightChannels; ++i) q[54 + i] = low(c.startupBrightness[i]);
    // The bytes above were stored by index, which does not move the write cursor as append does,
    // so it is set by hand.
    packet.writeCursor = 64;

    ResultCode result = Transact(packet);
    // Only after the device accepted the block does deviceConfig take the new settings, so a
    // failed write leaves the two configurations different.
    if (result == Result::Success) zolt.deviceConfig.copySettingsFrom(zolt.workingConfig);
    return result;
}
