// The remote pictures' live areas without the pictures: what a point hits,
// the cursor it calls for, the codes a click sends and the wheel or joystick a
// right click configures.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "application/remoteZones.h"

namespace {

struct ZoneCase {
    RemoteKind remote;
    int x, y;
    int channel;
    std::vector<uint8_t> codes;
    RemoteCursor cursor;
    std::optional<RemoteTarget> target;
};

TEST(RemoteZones, PointsHitTheirZones) {
    using enum RemoteCursor;
    const RemoteKind S = RemoteKind::Speed, J = RemoteKind::Joystick;
    const ZoneCase cases[] = {
        {S, 40, 40, 3, {12 | 3}, Hand, RemoteTarget::LeftWheel},  // upper half of the left wheel
        {S, 40, 80, 3, {16 | 3}, Cross, RemoteTarget::LeftWheel},
        {S, 60, 120, 0, {4}, Cross, std::nullopt},  // left button
        {S, 170, 130, 1, {8 | 1}, Cross, std::nullopt},
        {S, 150, 100, 2, {24 | 2}, Cross, RemoteTarget::RightWheel},
        {S, 200, 40, 0, {20}, Hand, RemoteTarget::RightWheel},
        {S, 5, 5, 0, {}, Arrow, std::nullopt},
        // Edges: the first row and column are inside, the ones after the last outside.
        {S, 30, 36, 0, {12}, Hand, RemoteTarget::LeftWheel},
        {S, 95, 68, 0, {12}, Hand, RemoteTarget::LeftWheel},
        {S, 30, 69, 0, {16}, Cross, RemoteTarget::LeftWheel},
        {S, 96, 40, 0, {}, Arrow, std::nullopt},
        {S, 30, 102, 0, {}, Arrow, std::nullopt},
        {S, 73, 120, 0, {}, Arrow, std::nullopt},
        // The joystick remote: each zone has two rectangles.
        {J, 80, 78, 2, {36 | 2}, Hand, RemoteTarget::RightJoystick},
        {J, 40, 76, 0, {28}, Hand, RemoteTarget::LeftJoystick},
        {J, 160, 100, 1, {32 | 1}, Cross, RemoteTarget::LeftJoystick},
        {J, 200, 110, 0, {40}, Cross, RemoteTarget::RightJoystick},
        {J, 40, 100, 0, {32}, Cross, RemoteTarget::LeftJoystick},
        {J, 40, 40, 0, {}, Arrow, std::nullopt},
        // A point of one remote's zone hits nothing on the other remote.
        {J, 40, 40, 0, {}, Arrow, std::nullopt},
        {S, 200, 110, 0, {}, Arrow, std::nullopt},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.remote == S ? "speed" : "joystick") << " at " << c.x << "," << c.y);
        const RemoteZones zones = HitTestRemote(c.remote, c.x, c.y);
        EXPECT_EQ(ClickCodes(zones, c.channel), c.codes);
        EXPECT_EQ(CursorOverZones(zones), c.cursor);
        EXPECT_EQ(ConfigureTarget(zones), c.target);
    }
}

// The keyboard steps through every button zone of a remote once, and a key
// press in the middle of a zone's area presses that zone's button only.
TEST(RemoteZones, KeyboardZonesPressTheirOwnButton) {
    for (RemoteKind remote : {RemoteKind::Speed, RemoteKind::Joystick}) {
        const std::vector<int> zones = KeyboardZones(remote);
        int buttons = 0;
        for (int zone = 0; zone < 10; ++zone) {
            const RemoteZoneArea area = ZoneArea(zone);
            const RemoteZones hit = HitTestRemote(remote, area.x, area.y);
            if (!hit[zone]) continue;  // the other remote's zone
            ++buttons;
            EXPECT_EQ(std::count(zones.begin(), zones.end(), zone), 1) << zone;
        }
        EXPECT_EQ(static_cast<int>(zones.size()), buttons);
        for (int zone : zones) {
            const RemoteZoneArea a = ZoneArea(zone);
            const RemoteZones hit = HitTestRemote(remote, a.x + a.width / 2, a.y + a.height / 2);
            for (int other = 0; other < 10; ++other)
                EXPECT_EQ(hit[other], other == zone) << zone << " " << other;
        }
    }
}

}  // namespace
