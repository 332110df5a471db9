// Immediate commands against a simulated Zolt: the request bytes it receives
// for a remote button, an action or a file tried out, and a script run and
// stopped.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "device/commandChannel.h"
#include "device/immediateCommand.h"
#include "device/protocol.h"
#include "device/zolt.h"
#include "model/actionTable.h"
#include "support/simFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The leading bytes of a request; every byte after them must be zero.
void ExpectRequest(const sim::Report& sent, const Bytes& leading, const char* what) {
    // The loop runs over the whole report and not just the leading bytes, so a stray value behind
    // them fails as well.
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], i < leading.size() ? leading[i] : 0) << what << ", byte " << i;
}

class ImmediateCommand : public test::SimTest {
  protected:
    // The device member is initialised before this body runs, so it is already on the bus when
    // discovery looks for it.
    ImmediateCommand() {
        EXPECT_EQ(DiscoverDevices(), 1);
        test::Place(zolt);
    }
    sim::SimulatedZolt& device = bus.addDevice();
    Zolt zolt;
};

TEST_F(ImmediateCommand, EachCommandSendsItsRequest) {
    Action light;
    light.lightAction = LightIndividual;
    light.setLightEffect(17);
    light.lights.fill(1);
    const ActionRecord lightRecord = light.encode();
    Bytes lightRequest{Cmd::ExecuteAction};
    // The encoded record follows the command byte unchanged.
    lightRequest.insert(lightRequest.end(), lightRecord.begin(), lightRecord.end());

    // The channel sits in the low two bits of the button code: 12 | 3 is 15 and 36 | 2 is 38. The
    // sends are wrapped in functions so that each runs only after the loop has cleared the log.
    const struct {
        const char* what;
        std::function<ResultCode()> send;
        Bytes request;
    } cases[] = {
        {"remote button 12 on channel 3", [&] { return PressRemoteButton(zolt, 12 | 3); }, {0x15, 15}},
        {"joystick forward on channel 2", [&] { return PressRemoteButton(zolt, 36 | 2); }, {0x15, 38}},
        // Play Once, restarting, the file 7 at its own volume.
        {"play file 7",
         [&] { return PlayFileNow(zolt, 7); },
         {0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 7, 0x01, 0x00}},
        {"an action's record", [&] { return ExecuteActionNow(zolt, light); }, lightRequest},
    };
    for (const auto& c : cases) {
        device.requests.clear();
        EXPECT_EQ(c.send(), Result::Success) << c.what;
        ASSERT_EQ(device.requests.size(), 1u) << c.what;
        ExpectRequest(device.requests[0].bytes, c.request, c.what);
    }
}

// ToggleScript asks for the run state first and decides from the answer: with no script running it
// starts the given one, and with script 2 running it sends 0xFF, which stops it. That is why each
// call costs two requests.
TEST_F(ImmediateCommand, ScriptRunsThenStops) {
    device.flash.store(2, "Blink", {'L', '1'}, 0x1080);
    bool started = false;
    EXPECT_EQ(ToggleScript(zolt, 2, started), Result::Success);
    EXPECT_TRUE(started);
    EXPECT_EQ(device.runningScript, 2);
    ASSERT_EQ(device.requests.size(), 2u);
    ExpectRequest(device.requests[0].bytes, {Cmd::ReadRunState}, "run state");
    ExpectRequest(device.requests[1].bytes, {Cmd::RunScript, 2}, "run");

    device.requests.clear();
    EXPECT_EQ(ToggleScript(zolt, 2, started), Result::Success);
    EXPECT_FALSE(started);
    EXPECT_EQ(device.runningScript, -1);
    ASSERT_EQ(device.requests.size(), 2u);
    ExpectRequest(device.requests[1].bytes, {Cmd::RunScript, 0xFF}, "stop");
}

TEST_F(ImmediateCommand, AFailedExchangeGivesItsResult) {
    // The fault stays on for all three calls. The test asks only that a failure is reported, not
    // which one.
    device.faults.wrongEcho = true;
    bool started = false;
    EXPECT_NE(PressRemoteButton(zolt, 4), Result::Success);
    EXPECT_NE(PlayFileNow(zolt, 1), Result::Success);
    EXPECT_NE(ToggleScript(zolt, 1, started), Result::Success);
    // A virtual Zolt has no device index: nothing goes anywhere.
    device.faults.wrongEcho = false;
    // The failed calls above may have left requests in the log, so it has to be emptied before the
    // offline call is judged.
    device.requests.clear();
    Zolt offline;
    EXPECT_NE(PressRemoteButton(offline, 4), Result::Success);
    EXPECT_TRUE(device.requests.empty());
}

}  // namespace
