// Speed curve editor: the ordering rule and dragging the handles with the mouse.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <array>
#include <vector>

#include "guiTest.h"
#include "ui/speedCurve.h"

namespace {

// High is raised to at least 2, low is held at least 2 below high, and mid is kept between the
// quarter points of that range. For 0 to 255 these are 63.75 and 191.25, cut to 63 and 191. When
// low and high are just 2 apart, mid takes the one value between them, as 199 between 198 and 200.
TEST(SpeedCurveConstrain, Cases) {
    const struct {
        const char* name;
        std::array<unsigned, 3> in, out;
    } cases[] = {
        {"in order stays", {10, 100, 200}, {10, 100, 200}},
        {"high at the bottom stops at 2", {0, 128, 0}, {0, 1, 2}},
        {"low above high is pushed under it", {255, 128, 200}, {198, 199, 200}},
        {"low equal to high", {100, 100, 100}, {98, 99, 100}},
        {"mid above the upper quarter point", {0, 255, 255}, {0, 191, 255}},
        {"mid below the lower quarter point", {0, 0, 255}, {0, 63, 255}},
        {"narrow range", {100, 0, 104}, {100, 101, 104}},
    };
    for (const auto& c : cases) {
        unsigned low = c.in[0], mid = c.in[1], high = c.in[2];
        // Constrain changes its arguments in place, so it works on copies and the table keeps its
        // input.
        SpeedCurve::Constrain(low, mid, high);
        EXPECT_EQ((std::array<unsigned, 3>{low, mid, high}), c.out) << c.name;
    }
}

// The curve's x runs from 0 to 256, with mid at the halfway point 128. It has to pass through all
// three values exactly, not merely near mid as a control point would allow.
TEST(SpeedCurveConstrain, CurvePassesThroughTheThreeValues) {
    EXPECT_DOUBLE_EQ(SpeedCurve::CurveValue(10, 100, 200, 0), 10);
    EXPECT_DOUBLE_EQ(SpeedCurve::CurveValue(10, 100, 200, 128), 100);
    EXPECT_DOUBLE_EQ(SpeedCurve::CurveValue(10, 100, 200, 256), 200);
}

// Keeps every notification in order, so tests can check how often the owner was told as well as
// the last values.
struct RecordingOwner : SpeedCurveOwner {
    std::vector<std::array<unsigned, 3>> calls;
    void OnSpeedCurveChanged(unsigned low, unsigned mid, unsigned high) override {
        calls.push_back({low, mid, high});
    }
};

// A 256 x 256 curve in a shown frame, driven by mouse events in its coordinates.
class SpeedCurveDrag : public ::testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "curve");
        curve = new SpeedCurve(frame, &owner);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(curve, 0);
        frame->SetSizerAndFit(sizer);
        frame->Show();
        test::ProcessPendingEvents();
        // The coordinates in these tests assume one unit of curve per pixel. At another size they
        // would miss the handles, so a fatal failure here keeps the test body from running.
        ASSERT_EQ(curve->GetClientSize(), wxSize(256, 256));
        curve->Redraw();  // places the handles
    }
    void TearDown() override {
        // A test that fails in mid-drag leaves the mouse captured, and wxWidgets asserts when a
        // window is destroyed while holding the capture.
        if (curve->HasCapture()) curve->ReleaseMouse();
        frame->Destroy();
        test::ProcessPendingEvents(1);
    }
    // Delivers a hand-made mouse event synchronously, so results can be checked right after the
    // call. `down` remembers the button between calls, because a motion must report whether it is
    // held; the press itself counts as held, the release does not.
    void Send(wxEventType type, int x, int y) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetEventObject(curve);
        event.m_leftDown = type == wxEVT_LEFT_DOWN || (type == wxEVT_MOTION && down);
        if (type == wxEVT_LEFT_DOWN) down = true;
        if (type == wxEVT_LEFT_UP) down = false;
        curve->GetEventHandler()->ProcessEvent(event);
    }
    // Presses at (x, y), moves to (toX, toY) and releases there.
    void Drag(int x, int y, int toX, int toY) {
        // Moving to the start point first lets the handle there notice the pointer before the
        // button goes down.
        Send(wxEVT_MOTION, x, y);
        Send(wxEVT_LEFT_DOWN, x, y);
        Send(wxEVT_MOTION, toX, toY);
        Send(wxEVT_LEFT_UP, toX, toY);
    }
    std::array<unsigned, 3> Values() const { return {curve->GetLow(), curve->GetMid(), curve->GetHigh()}; }

    RecordingOwner owner;
    wxFrame* frame = nullptr;
    SpeedCurve* curve = nullptr;
    bool down = false;
};

// A value v lies at y = 256 - v * 256 / 255, cut to a whole pixel. For 128 that is 127.5, hence y
// 127 for the mid handle.
TEST_F(SpeedCurveDrag, StartsAtFullRangeWithHandlesOnTheCurveEnds) {
    EXPECT_EQ(Values(), (std::array<unsigned, 3>{0, 128, 255}));
    EXPECT_EQ(curve->LowHandle().centre, wxPoint(0, 256));
    EXPECT_EQ(curve->MidHandle().centre, wxPoint(128, 127));
    EXPECT_EQ(curve->HighHandle().centre, wxPoint(256, 0));
}

// The press at (250, 3) falls within the high handle's box around (256, 0). The owner must be told
// the constrained values, not the raw 0 from the pointer.
TEST_F(SpeedCurveDrag, HighDraggedToTheBottomStopsAtTwo) {
    Drag(250, 3, 250, 400);  // below the widget: the captured mouse clamps to 0
    EXPECT_EQ(Values(), (std::array<unsigned, 3>{0, 1, 2}));
    ASSERT_FALSE(owner.calls.empty());
    EXPECT_EQ(owner.calls.back(), (std::array<unsigned, 3>{0, 1, 2}));
    EXPECT_EQ(curve->HighHandle().state, CurveHandle::Idle);  // released away from it
}

TEST_F(SpeedCurveDrag, MidStaysBetweenTheQuarterPoints) {
    Drag(128, 127, 128, -50);
    EXPECT_EQ(curve->GetMid(), 191u);
    // The first drag moved mid to 191, so the handle has to be placed anew before its centre can
    // serve as the start of the second drag.
    curve->Redraw();
    Drag(128, curve->MidHandle().centre.y, 128, 300);
    EXPECT_EQ(curve->GetMid(), 63u);
    EXPECT_EQ(curve->GetLow(), 0u);
    EXPECT_EQ(curve->GetHigh(), 255u);
}

// Height 0 asks for 255, but high stays at 200: the dragged handle gives way, low stops at 198 and
// mid is pushed to 199.
TEST_F(SpeedCurveDrag, LowDraggedAboveHighEndsJustUnderIt) {
    curve->SetValues(100, 150, 200);
    Drag(2, curve->LowHandle().centre.y, 2, 0);
    EXPECT_EQ(Values(), (std::array<unsigned, 3>{198, 199, 200}));
}

TEST_F(SpeedCurveDrag, DragFollowsThePointerHeight) {
    Send(wxEVT_MOTION, 128, 127);
    Send(wxEVT_LEFT_DOWN, 128, 127);
    EXPECT_EQ(curve->MidHandle().state, CurveHandle::Dragging);
    Send(wxEVT_MOTION, 128, 100);  // (256 - 100) * 255 / 256 = 155.4
    EXPECT_EQ(curve->GetMid(), 155u);
    Send(wxEVT_MOTION, 300, 128);  // sideways does not matter while dragging
    // (256 - 128) * 255 / 256 = 127.5, cut to 127.
    EXPECT_EQ(curve->GetMid(), 127u);
    Send(wxEVT_LEFT_UP, 300, 128);
    // The release at x 300 is outside the handle's box, so the state goes to Idle and not back to
    // Hover.
    EXPECT_EQ(curve->MidHandle().state, CurveHandle::Idle);
}

// Picking up takes two motions with the button held: the one that enters the box sets Hover and
// leaves the value alone, the next sets Dragging. The value is checked after a further motion at
// the same place.
TEST_F(SpeedCurveDrag, HandleIsPickedUpWhenTheHeldPointerCrossesIt) {
    Send(wxEVT_MOTION, 60, 200);
    Send(wxEVT_LEFT_DOWN, 60, 200);  // pressed away from every handle
    Send(wxEVT_MOTION, 125, 130);    // enters the mid handle's box
    EXPECT_EQ(curve->MidHandle().state, CurveHandle::Hover);
    EXPECT_EQ(curve->GetMid(), 128u);
    Send(wxEVT_MOTION, 125, 64);  // next event drags it
    EXPECT_EQ(curve->MidHandle().state, CurveHandle::Dragging);
    Send(wxEVT_MOTION, 125, 64);
    EXPECT_EQ(curve->GetMid(), 191u);  // (256 - 64) * 255 / 256 = 191.25
    Send(wxEVT_LEFT_UP, 125, 64);
}

TEST_F(SpeedCurveDrag, HoverWithoutButtonChangesNothing) {
    Send(wxEVT_MOTION, 130, 125);
    EXPECT_EQ(curve->MidHandle().state, CurveHandle::Hover);
    Send(wxEVT_MOTION, 138, 125);  // x 138 is outside the box [118, 138)
    EXPECT_EQ(curve->MidHandle().state, CurveHandle::Idle);
    EXPECT_EQ(Values(), (std::array<unsigned, 3>{0, 128, 255}));
    EXPECT_EQ(owner.calls.size(), 2u);  // told after every mouse event, changed or not
}

// SetValues neither orders the values nor tells the owner. The next mouse event does order them,
// even a motion away from every handle: low 200 drops to 98 under high 100, and mid goes to 99.
TEST_F(SpeedCurveDrag, SetValuesShowsValuesAsGivenUntilTheNextMouseEvent) {
    curve->SetValues(200, 10, 100);
    EXPECT_EQ(Values(), (std::array<unsigned, 3>{200, 10, 100}));
    EXPECT_TRUE(owner.calls.empty());
    Send(wxEVT_MOTION, 60, 60);
    EXPECT_EQ(Values(), (std::array<unsigned, 3>{98, 99, 100}));
}

TEST_F(SpeedCurveDrag, LostCaptureEndsTheDrag) {
    Send(wxEVT_MOTION, 128, 127);
    Send(wxEVT_LEFT_DOWN, 128, 127);
    EXPECT_EQ(curve->MidHandle().state, CurveHandle::Dragging);
    // A window that is told of a lost capture no longer holds it, so a capture still held is given
    // up before the event is sent by hand.
    if (curve->HasCapture()) curve->ReleaseMouse();
    wxMouseCaptureLostEvent lost(curve->GetId());
    lost.SetEventObject(curve);
    curve->GetEventHandler()->ProcessEvent(lost);
    EXPECT_EQ(curve->MidHandle().state, CurveHandle::Hover);
    Send(wxEVT_MOTION, 128, 10);
    // The button still counts as held in this fixture. A drag still under way would have carried
    // mid up to its limit of 191.
    EXPECT_EQ(curve->GetMid(), 128u);  // no longer dragged
}

}  // namespace
