// Motor Configuration page: the user tunes each motor output (direction,
// torque compensation, ramps) and drags or types its speed curve.
#include "application/qelUIApp.h"

#include <algorithm>
#include <initializer_list>

#include "model/zoltConfig.h"

namespace {

constexpr int SpeedMax = 255;

// Values that already break the order (from a device, or a curve squeezed to
// its bottom) would give an empty range or one beyond 0..255; such a range
// shrinks to the nearest value that still fits a byte.
void setRange(wxSpinCtrl* spin, int low, int high) {
    low = std::clamp(low, 0, SpeedMax);
    high = std::clamp(high, 0, SpeedMax);
    spin->SetRange(std::min(low, high), high);
}

void openRanges(std::initializer_list<wxSpinCtrl*> spins) {
    for (wxSpinCtrl* spin : spins) spin->SetRange(0, SpeedMax);
}

// The motor choice matters only while the two motors may differ.
void enableMotorChoice(QELUIApp& window, bool enable) {
    for (wxWindow* w : {static_cast<wxWindow*>(window.m_motorLabel), static_cast<wxWindow*>(window.m_motorARadio),
                        static_cast<wxWindow*>(window.m_motorBRadio)})
        w->Enable(enable);
}

}  // namespace

void QELUIApp::ShowSpeedsOnCurve() {
    if (!speedCurve_) return;
    speedCurve_->SetValues(static_cast<unsigned>(m_minSpeedSpin->GetValue()),
                           static_cast<unsigned>(m_midSpeedSpin->GetValue()),
                           static_cast<unsigned>(m_maxSpeedSpin->GetValue()));
}

void QELUIApp::ShowMotor(bool checkIdentical) {
    ZoltConfig& config = CurrentZolt().workingConfig;
    if (checkIdentical) {
        bool identical = config.motors[0] == config.motors[1];
        m_identicalMotorsCheck->SetValue(identical);
        enableMotorChoice(*this, !identical);
    }

    const MotorConfig& motor = config.motors[static_cast<size_t>(currentMotor_)];
    m_invertDirectionCheck->SetValue(motor.invertDirection);
    m_torqueCompensationCheck->SetValue(motor.torqueCompensation);
    m_pfCompatibilityCheck->SetValue(motor.powerFunctionsMode);
    m_accelerationSpin->SetValue(motor.acceleration);
    m_decelerationSpin->SetValue(motor.deceleration);
    openRanges({m_minSpeedSpin, m_midSpeedSpin, m_maxSpeedSpin});
    m_minSpeedSpin->SetValue(motor.minSpeed);
    m_midSpeedSpin->SetValue(motor.midSpeed);
    m_maxSpeedSpin->SetValue(motor.maxSpeed);

    ShowSpeedsOnCurve();
    if (speedCurve_) speedCurve_->Redraw();
    LimitSpeedRanges();
}

void QELUIApp::StoreMotor() {
    ZoltConfig& config = CurrentZolt().workingConfig;
    MotorConfig& motor = config.motors[static_cast<size_t>(currentMotor_)];
    motor.invertDirection = m_invertDirectionCheck->GetValue();
    motor.torqueCompensation = m_torqueCompensationCheck->GetValue();
    motor.powerFunctionsMode = m_pfCompatibilityCheck->GetValue();
    motor.acceleration = m_accelerationSpin->GetValue();
    motor.deceleration = m_decelerationSpin->GetValue();
    motor.minSpeed = m_minSpeedSpin->GetValue();
    motor.midSpeed = m_midSpeedSpin->GetValue();
    motor.maxSpeed = m_maxSpeedSpin->GetValue();
    if (m_identicalMotorsCheck->GetValue()) config.motors[static_cast<size_t>(1 - currentMotor_)] = motor;
}

void QELUIApp::LimitSpeedRanges() {
    setRange(m_minSpeedSpin, 0, m_midSpeedSpin->GetValue() - 1);
    setRange(m_midSpeedSpin, m_minSpeedSpin->GetValue() + 1, m_maxSpeedSpin->GetValue() - 1);
    setRange(m_maxSpeedSpin, m_midSpeedSpin->GetValue() + 1, SpeedMax);
}

void QELUIApp::OnMotorSelected(wxCommandEvent& event) {
    StoreMotor();  // the motor shown until now
    currentMotor_ = event.GetId() == ID_MOTOR_B ? 1 : 0;
    ShowMotor(false);
}

void QELUIApp::OnMotorCheckBox(wxCommandEvent& event) {
    // Checking "Identical Motor Configurations" copies the shown motor onto
    // the other one here.
    StoreMotor();
    if (event.GetId() == ID_IDENTICAL_MOTORS) {
        enableMotorChoice(*this, !m_identicalMotorsCheck->GetValue());
    }
}

void QELUIApp::OnSpeedSpin(wxCommandEvent& event) {
    StoreMotor();
    int id = event.GetId();
    if (id == ID_MIN_SPEED || id == ID_MID_SPEED || id == ID_MAX_SPEED) {
        ShowSpeedsOnCurve();
        LimitSpeedRanges();
    }
}

void QELUIApp::OnSpeedSpinEnter(wxCommandEvent& event) {
    OnSpeedSpin(event);
}

void QELUIApp::OnSpeedCurveChanged(unsigned low, unsigned mid, unsigned high) {
    // The curve keeps its own order; the fields' limits from the last values
    // must not cut the new ones down, so they open fully first.
    openRanges({m_minSpeedSpin, m_midSpeedSpin, m_maxSpeedSpin});
    m_minSpeedSpin->SetValue(static_cast<int>(low));
    m_midSpeedSpin->SetValue(static_cast<int>(mid));
    m_maxSpeedSpin->SetValue(static_cast<int>(high));
    LimitSpeedRanges();
    StoreMotor();
}
