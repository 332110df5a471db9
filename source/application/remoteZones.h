// The live areas of the two remote pictures (240 x 240 pixels): which areas a
// point of a picture hits, the cursor they call for, the remote button codes a
// click presses and the wheel or joystick a right click configures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The remote a picture shows: the speed remote (its page shows events 0 to 6)
// or the dual joystick remote (events 7 to 13).
enum class RemoteKind { Speed, Joystick };

// The wheel or joystick a quick configuration is for.
enum class RemoteTarget { LeftWheel, RightWheel, LeftJoystick, RightJoystick };

enum class RemoteCursor { Arrow, Hand, Cross };

// Zones 0 to 9 are the buttons a click presses on the Zolt, zones 10 to 13
// the wheels and joysticks a right click configures.
constexpr int RemoteZoneCount = 14;
using RemoteZones = std::array<bool, RemoteZoneCount>;

// The zones of the remote's picture that contain the point.
RemoteZones HitTestRemote(RemoteKind remote, int x, int y);

// Hand over an increment or forward zone, else cross over a decrement,
// reverse or button zone, else the arrow.
RemoteCursor CursorOverZones(const RemoteZones& zones);

// The remote button codes a click on the zones sends, each OR'd with the
// channel (0..3), in zone order.
std::vector<uint8_t> ClickCodes(const RemoteZones& zones, int channel);

// The wheel or joystick a right click on the zones configures, if any.
std::optional<RemoteTarget> ConfigureTarget(const RemoteZones& zones);

// A zone's area in the picture; a joystick zone's first one (the stick also
// shows on the picture's right half).
struct RemoteZoneArea {
    int x, y, width, height;
};
RemoteZoneArea ZoneArea(int zone);

// The button zones of the remote the keyboard steps through, in reading order.
std::vector<int> KeyboardZones(RemoteKind remote);
