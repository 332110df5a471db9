// The Motor Configuration page against a simulated Zolt: motor switching,
// identical motors, the speed fields' limits, the speed curve in both
// directions, and what a save stores on the device.
#include <wx/spinctrl.h>

#include <array>

#include "appTestSupport.h"
#include "simulator/simSettings.h"

namespace {

using test::Check;
using test::Choose;
using test::Type;

// The arguments are positional, and three of them are bool and five int, so a swapped pair still
// compiles and just makes a different motor. Nothing is range-checked or ordered here, which the
// test of disordered speeds relies on.
MotorConfig motor(bool invert, bool torque, bool pf, int low, int mid, int high, int acc, int dec) {
    MotorConfig m;
    m.invertDirection = invert;
    m.torqueCompensation = torque;
    m.powerFunctionsMode = pf;
    m.minSpeed = low;
    m.midSpeed = mid;
    m.maxSpeed = high;
    m.acceleration = acc;
    m.deceleration = dec;
    return m;
}

// Decodes the simulated device's own bytes, not the window's copies, so it sees a change only
// after a save. Each motor takes 6 bytes: index 0 starts at byte 0, index 1 at byte 6.
MotorConfig storedOnDevice(sim::SimulatedZolt& device, int index) {
    MotorConfig m;
    m.decode(device.settings.motors.data() + 6 * index);
    return m;
}

class MotorPage : public test::MainWindowTest {
  protected:
    // A device whose motors A and B differ.
    sim::SimulatedZolt& addDevice(MotorConfig a, MotorConfig b) {
        // Call this before the window opens, so that the page loads these motors and not the
        // simulator's defaults.
        sim::SimulatedZolt& device = bus.addDevice();
        a.encode(device.settings.motors.data());
        b.encode(device.settings.motors.data() + 6);
        return device;
    }

    QELUIApp& OpenOnMotorPage() {
        QELUIApp& f = Open();
        f.m_notebook->SetSelection(static_cast<size_t>(f.m_notebook->FindPage(f.m_motorPage)));
        test::ProcessPendingEvents();
        return f;
    }

    // Reads the controls themselves, in the parameter order of motor(). Comparing it with
    // Working() tells a field that shows the wrong value from an edit that never reached the
    // configuration.
    MotorConfig Shown() const {
        return motor(frame->m_invertDirectionCheck->GetValue(), frame->m_torqueCompensationCheck->GetValue(),
                     frame->m_pfCompatibilityCheck->GetValue(), frame->m_minSpeedSpin->GetValue(),
                     frame->m_midSpeedSpin->GetValue(), frame->m_maxSpeedSpin->GetValue(),
                     frame->m_accelerationSpin->GetValue(), frame->m_decelerationSpin->GetValue());
    }
    // Lower and upper bound of the minimum, the midpoint and the maximum field, in that order.
    std::array<int, 6> Ranges() const {
        return {frame->m_minSpeedSpin->GetMin(), frame->m_minSpeedSpin->GetMax(),
                frame->m_midSpeedSpin->GetMin(), frame->m_midSpeedSpin->GetMax(),
                frame->m_maxSpeedSpin->GetMin(), frame->m_maxSpeedSpin->GetMax()};
    }
    std::array<unsigned, 3> Curve() const {
        SpeedCurve* c = frame->Motor().SpeedCurveWidget();
        return {c->GetLow(), c->GetMid(), c->GetHigh()};
    }
    // A reference into the window's unsaved configuration, with index 0 for motor A and 1 for B.
    // It needs an open window.
    MotorConfig& Working(int index) {
        return frame->CurrentZolt().workingConfig.motors[static_cast<size_t>(index)];
    }

    // The two motors differ in every field, so showing or storing the wrong one fails whichever
    // field is compared.
    const MotorConfig a = motor(true, false, true, 10, 100, 200, 3, 4);
    const MotorConfig b = motor(false, true, false, 20, 120, 240, 7, 1);
};

TEST_F(MotorPage, ShowsMotorAOfTheDeviceWithItsCurveAndLimits) {
    addDevice(a, b);
    QELUIApp& f = OpenOnMotorPage();
    EXPECT_EQ(f.Motor().CurrentMotor(), 0);
    EXPECT_TRUE(f.m_motorARadio->GetValue());
    EXPECT_EQ(Shown(), a);
    EXPECT_FALSE(f.m_identicalMotorsCheck->GetValue());
    EXPECT_TRUE(f.m_motorARadio->IsEnabled() && f.m_motorBRadio->IsEnabled() && f.m_motorLabel->IsEnabled());
    EXPECT_EQ(Curve(), (std::array<unsigned, 3>{10, 100, 200}));
    // Each bound stops one short of the neighbouring speed. With 10, 100 and 200 the minimum ends
    // at 99, the midpoint runs from 11 to 199 and the maximum starts at 101.
    EXPECT_EQ(Ranges(), (std::array<int, 6>{0, 99, 11, 199, 101, 255}));
}

TEST_F(MotorPage, EditingAThenSelectingBKeepsTheEditOfA) {
    addDevice(a, b);
    QELUIApp& f = OpenOnMotorPage();
    Type(f.m_accelerationSpin, 12);
    Check(f.m_torqueCompensationCheck, true);
    Choose(f.m_motorBRadio);

    EXPECT_EQ(f.Motor().CurrentMotor(), 1);
    MotorConfig editedA = a;
    editedA.acceleration = 12;
    editedA.torqueCompensation = true;
    EXPECT_EQ(Working(0), editedA) << "A is stored before B is shown";
    EXPECT_EQ(Working(1), b);
    EXPECT_EQ(Shown(), b);
    EXPECT_EQ(Curve(), (std::array<unsigned, 3>{20, 120, 240}));
    EXPECT_EQ(Ranges(), (std::array<int, 6>{0, 119, 21, 239, 121, 255}));

    Choose(f.m_motorARadio);
    EXPECT_EQ(Shown(), editedA);
}

TEST_F(MotorPage, IdenticalMotorsDisableTheChoiceAndEveryEditChangesBoth) {
    addDevice(a, a);
    QELUIApp& f = OpenOnMotorPage();
    EXPECT_TRUE(f.m_identicalMotorsCheck->GetValue());
    EXPECT_FALSE(f.m_motorARadio->IsEnabled());
    EXPECT_FALSE(f.m_motorBRadio->IsEnabled());
    EXPECT_FALSE(f.m_motorLabel->IsEnabled());

    // Each new value differs from the one in a (deceleration 4, inverted, maximum 200), so an edit
    // that reaches only one motor shows up in the comparisons below.
    Type(f.m_decelerationSpin, 9);
    Check(f.m_invertDirectionCheck, false);
    Type(f.m_maxSpeedSpin, 230, true);
    MotorConfig edited = a;
    edited.deceleration = 9;
    edited.invertDirection = false;
    edited.maxSpeed = 230;
    EXPECT_EQ(Working(0), edited);
    EXPECT_EQ(Working(1), edited);

    // Unchecked, the motors part ways: an edit changes the shown one only.
    Check(f.m_identicalMotorsCheck, false);
    EXPECT_TRUE(f.m_motorARadio->IsEnabled() && f.m_motorBRadio->IsEnabled() && f.m_motorLabel->IsEnabled());
    // Motor A is still the shown one, so its acceleration becomes 1 while B keeps 3.
    Type(f.m_accelerationSpin, 1);
    EXPECT_EQ(Working(0).acceleration, 1);
    EXPECT_EQ(Working(1).acceleration, a.acceleration);
}

TEST_F(MotorPage, CheckingIdenticalCopiesTheShownMotorOntoTheOther) {
    addDevice(a, b);
    QELUIApp& f = OpenOnMotorPage();
    // B is selected first to prove the direction of the copy: taking A as the source regardless of
    // the selection would leave a in both motors.
    Choose(f.m_motorBRadio);
    Check(f.m_identicalMotorsCheck, true);
    EXPECT_EQ(Working(0), b);
    EXPECT_EQ(Working(1), b);
    EXPECT_FALSE(f.m_motorARadio->IsEnabled());
}

TEST_F(MotorPage, SpeedFieldsKeepMinimumBelowMidpointBelowMaximum) {
    addDevice(a, b);
    QELUIApp& f = OpenOnMotorPage();
    // The minimum cannot reach the midpoint: its upper bound is midpoint - 1.
    EXPECT_EQ(f.m_minSpeedSpin->GetMax(), 99);
    // The spin control cuts a value set by code to its range, so 100 becomes 99. The field is then
    // put back to 10, the minimum expected in the curve below.
    f.m_minSpeedSpin->SetValue(100);
    EXPECT_EQ(f.m_minSpeedSpin->GetValue(), 99);
    f.m_minSpeedSpin->SetValue(10);

    // A typed midpoint moves the curve and the neighbours' limits.
    Type(f.m_midSpeedSpin, 150);
    EXPECT_EQ(Curve(), (std::array<unsigned, 3>{10, 150, 200}));
    // Only the neighbours' bounds follow the new midpoint, to 149 and 151. The midpoint's own
    // range depends on the minimum and maximum, which have not changed.
    EXPECT_EQ(Ranges(), (std::array<int, 6>{0, 149, 11, 199, 151, 255}));
    EXPECT_EQ(Working(0).midSpeed, 150);

    // Enter in a speed field does the same.
    Type(f.m_minSpeedSpin, 40, true);
    EXPECT_EQ(Curve(), (std::array<unsigned, 3>{40, 150, 200}));
    EXPECT_EQ(f.m_midSpeedSpin->GetMin(), 41);
    EXPECT_EQ(Working(0).minSpeed, 40);
}

TEST_F(MotorPage, DisorderedDeviceValuesStayWithinAByte) {
    const struct {
        const char* name;
        int low, mid, high;
    } cases[] = {
        {"minimum above midpoint", 200, 100, 255},
        {"all zero", 0, 0, 0},
        {"midpoint at the top", 0, 255, 255},
    };
    // The plain rule of one below or above the neighbour breaks down for these rows: a midpoint of
    // 0 would give the minimum an upper bound of -1, and a midpoint of 255 would start the maximum
    // at 256.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MotorConfig odd = motor(false, false, true, c.low, c.mid, c.high, 0, 0);
        addDevice(odd, odd);
        QELUIApp& f = OpenOnMotorPage();
        for (wxSpinCtrl* spin : {f.m_minSpeedSpin, f.m_midSpeedSpin, f.m_maxSpeedSpin}) {
            EXPECT_GE(spin->GetMin(), 0);
            EXPECT_LE(spin->GetMax(), 255);
            EXPECT_LE(spin->GetMin(), spin->GetMax());
            EXPECT_GE(spin->GetValue(), 0);
            EXPECT_LE(spin->GetValue(), 255);
        }
        // The corrected values are what a save would store, so closing may ask.
        wxTEST_DIALOG(CloseWindow(), test::ExpectMessage(wxID_NO).Optional());
        CloseAllDevices();
        // Unplugs the device this pass added, after its window has let go of it, so that the next
        // pass works with its own device.
        bus.device(bus.deviceCount() - 1).plugged = false;
    }
}

// The curve dragged with the mouse: the fields show and the motor stores
// exactly the curve's values, even beyond the fields' previous limits.
TEST_F(MotorPage, DraggedCurvePointIsStoredAsTheCurveShowsIt) {
    addDevice(motor(false, false, true, 0, 128, 255, 0, 0), b);
    QELUIApp& f = OpenOnMotorPage();
    SpeedCurve* curve = f.Motor().SpeedCurveWidget();
    curve->Redraw();
    const int h = curve->GetClientSize().y;
    ASSERT_GT(h, 0);
    const wxPoint low = curve->LowHandle().centre;

    // Hands the curve a made-up mouse event and handles it before returning. The button state has
    // to be set by hand, because a motion event without it does not count as dragging.
    auto send = [&](wxEventType type, wxPoint at, bool down) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(curve);
        event.m_leftDown = down;
        curve->GetEventHandler()->ProcessEvent(event);
    };
    // Drag the low handle up to the height of 200.
    const wxPoint target(low.x, h - 200 * h / 255);
    send(wxEVT_MOTION, low, false);
    send(wxEVT_LEFT_DOWN, low, true);
    send(wxEVT_MOTION, target, true);
    send(wxEVT_LEFT_UP, target, false);
    // A window must not be destroyed while it still holds the mouse capture.
    if (curve->HasCapture()) curve->ReleaseMouse();

    // Whole pixels rarely hit 200 exactly, so the curve's own values are the reference for the
    // fields and the stored motor, and the check of the low value leaves some room.
    const std::array<unsigned, 3> shown = Curve();
    ASSERT_GE(shown[0], 195u) << "the low handle was dragged";
    EXPECT_GT(shown[1], 128u) << "the midpoint follows";
    EXPECT_EQ((std::array<int, 3>{f.m_minSpeedSpin->GetValue(), f.m_midSpeedSpin->GetValue(),
                                  f.m_maxSpeedSpin->GetValue()}),
              (std::array<int, 3>{static_cast<int>(shown[0]), static_cast<int>(shown[1]),
                                  static_cast<int>(shown[2])}));
    EXPECT_EQ((std::array<int, 3>{Working(0).minSpeed, Working(0).midSpeed, Working(0).maxSpeed}),
              (std::array<int, 3>{static_cast<int>(shown[0]), static_cast<int>(shown[1]),
                                  static_cast<int>(shown[2])}));
    EXPECT_EQ(f.m_minSpeedSpin->GetMax(), static_cast<int>(shown[1]) - 1) << "limits follow the new values";
}

TEST_F(MotorPage, CurveReportOpensTheFieldsBeforeSettingThem) {
    addDevice(motor(false, false, true, 0, 128, 255, 0, 0), b);
    QELUIApp& f = OpenOnMotorPage();
    // Reports to the page directly, which allows exact numbers without pixel rounding. The old
    // midpoint of 128 limits the minimum field to 127, so setting 200 before widening that limit
    // would store 127.
    static_cast<SpeedCurveOwner&>(f.Motor()).OnSpeedCurveChanged(200, 213, 255);
    EXPECT_EQ(Shown().minSpeed, 200);
    EXPECT_EQ(Shown().midSpeed, 213);
    EXPECT_EQ(Working(0).minSpeed, 200) << "not cut to the old limit of 127";
    EXPECT_EQ(Working(0).midSpeed, 213);
    EXPECT_EQ(Working(0).maxSpeed, 255);
}

TEST_F(MotorPage, SaveStoresBothMotorsOnTheDevice) {
    sim::SimulatedZolt& device = addDevice(a, b);
    QELUIApp& f = OpenOnMotorPage();
    Type(f.m_accelerationSpin, 15);
    Choose(f.m_motorBRadio);
    Check(f.m_pfCompatibilityCheck, true);
    EXPECT_EQ(storedOnDevice(device, 0), a) << "nothing reaches the device before the save";

    EXPECT_NO_DIALOG(f.SaveChanges());
    // The expected motors are the originals with one field changed in each, so an edit saved to
    // the wrong motor or a lost field fails the comparison.
    MotorConfig savedA = a, savedB = b;
    savedA.acceleration = 15;
    savedB.powerFunctionsMode = true;
    EXPECT_EQ(storedOnDevice(device, 0), savedA);
    EXPECT_EQ(storedOnDevice(device, 1), savedB);
    // The save must also bring the window's record of the device up to date, or the two
    // configurations would still differ.
    EXPECT_TRUE(ConfigsEqual(f.CurrentZolt().workingConfig, f.CurrentZolt().deviceConfig));
}

TEST_F(MotorPage, MotorEditIsAnUnsavedChange) {
    addDevice(a, b);
    QELUIApp& f = OpenOnMotorPage();
    f.m_decelerationSpin->SetValue(11);  // no event: collected by the check itself
    test::SeenMessage seen;
    // Cancel makes the check return false, yet the value collected from the field stays in the
    // working configuration.
    wxTEST_DIALOG(EXPECT_FALSE(f.CheckUnsavedChanges()), test::ExpectMessage(wxID_CANCEL, &seen));
    EXPECT_EQ(seen.caption, "Unsaved Changes");
    EXPECT_EQ(Working(0).deceleration, 11);
}

}  // namespace
