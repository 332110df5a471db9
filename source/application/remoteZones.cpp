/*
 * Turns a point of a remote's picture into one flag per zone, then reads the flags as a cursor,
 * click codes or a right-click target. The result does not say which remote it was for;
 * HitTestRemote has already skipped the other remote's rows. Zones overlap on purpose: a point on
 * a wheel sets a button zone and the wheel's own zone, so the readers split the table at
 * FirstConfigureZone.
 */
#include "application/remoteZones.h"

namespace {

struct Rect {
    int x, y, width, height;
    // The right and bottom edges are outside, so zones that touch never both match: y = 69 on a
    // wheel is decrement only.
    bool contains(int px, int py) const { return x <= px && px < x + width && y <= py && py < y + height; }
};

enum class ZoneKind { Button, Increment, Decrement, Wheel };

struct HotZone {
    RemoteKind remote;
    Rect rects[2];
    int rectCount;
    ZoneKind kind;
    uint8_t clickCode;
};

constexpr RemoteKind Speed = RemoteKind::Speed;
constexpr RemoteKind Joystick = RemoteKind::Joystick;

// The row number is the zone number. Rows 10 to 13 follow the order of RemoteTarget, and click
// codes are multiples of 4, which leaves the low two bits for the channel.
constexpr HotZone HotZoneTable[RemoteZoneCount] = {
    {Speed, {{53, 116, 20, 20}}, 1, ZoneKind::Button, 4},                           // left button
    {Speed, {{167, 116, 20, 20}}, 1, ZoneKind::Button, 8},                          // right button
    {Speed, {{30, 36, 66, 33}}, 1, ZoneKind::Increment, 12},                        // left wheel increment
    {Speed, {{30, 69, 66, 33}}, 1, ZoneKind::Decrement, 16},                        // left wheel decrement
    {Speed, {{145, 36, 66, 33}}, 1, ZoneKind::Increment, 20},                       // right wheel increment
    {Speed, {{145, 69, 66, 33}}, 1, ZoneKind::Decrement, 24},                       // right wheel decrement
    {Joystick, {{36, 74, 20, 15}, {156, 64, 16, 28}}, 2, ZoneKind::Increment, 28},  // left forward
    {Joystick, {{36, 89, 20, 15}, {156, 92, 16, 28}}, 2, ZoneKind::Decrement, 32},  // left reverse
    {Joystick, {{76, 74, 20, 15}, {195, 64, 16, 28}}, 2, ZoneKind::Increment, 36},  // right forward
    {Joystick, {{76, 89, 20, 15}, {195, 92, 16, 28}}, 2, ZoneKind::Decrement, 40},  // right reverse
    {Speed, {{30, 36, 66, 66}}, 1, ZoneKind::Wheel, 0},                             // left wheel
    {Speed, {{145, 36, 66, 66}}, 1, ZoneKind::Wheel, 0},                            // right wheel
    {Joystick, {{36, 74, 20, 30}, {156, 64, 16, 56}}, 2, ZoneKind::Wheel, 0},       // left joystick
    {Joystick, {{76, 74, 20, 30}, {195, 64, 16, 56}}, 2, ZoneKind::Wheel, 0},       // right joystick
};
constexpr int FirstConfigureZone = 10;

}  // namespace

RemoteZones HitTestRemote(RemoteKind remote, int x, int y) {
    RemoteZones zones{};
    for (int zone = 0; zone < RemoteZoneCount; ++zone) {
        const HotZone& z = HotZoneTable[zone];
        if (z.remote != remote) continue;
        for (int r = 0; r < z.rectCount; ++r)
            if (z.rects[r].contains(x, y)) zones[zone] = true;
    }
    return zones;
}

RemoteCursor CursorOverZones(const RemoteZones& zones) {
    bool hand = false, cross = false;
    // Stops before the wheel zones, which would otherwise count as cross.
    for (int zone = 0; zone < FirstConfigureZone; ++zone) {
        if (!zones[zone]) continue;
        if (HotZoneTable[zone].kind == ZoneKind::Increment)
            hand = true;
        else
            cross = true;
    }
    return hand ? RemoteCursor::Hand : cross ? RemoteCursor::Cross : RemoteCursor::Arrow;
}

std::vector<uint8_t> ClickCodes(const RemoteZones& zones, int channel) {
    std::vector<uint8_t> codes;
    // Zone 3 on channel 2 gives 16 | 2 = 18; a channel above 3 would change the button's bits.
    for (int zone = 0; zone < FirstConfigureZone; ++zone)
        if (zones[zone]) codes.push_back(static_cast<uint8_t>(HotZoneTable[zone].clickCode | channel));
    return codes;
}

std::optional<RemoteTarget> ConfigureTarget(const RemoteZones& zones) {
    std::optional<RemoteTarget> target;
    // Zone 12 gives 12 - 10 = 2, LeftJoystick.
    for (int zone = FirstConfigureZone; zone < RemoteZoneCount; ++zone)
        if (zones[zone]) target = static_cast<RemoteTarget>(zone - FirstConfigureZone);
    return target;
}

// The zone is not checked and must be 0 to 13.
RemoteZoneArea ZoneArea(int zone) {
    const Rect& r = HotZoneTable[zone].rects[0];
    return {r.x, r.y, r.width, r.height};
}

std::vector<int> KeyboardZones(RemoteKind remote) {
    if (remote == RemoteKind::Speed) return {2, 4, 3, 5, 0, 1};
    return {6, 8, 7, 9};
}
