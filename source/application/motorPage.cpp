// Motor Configuration page: the user tunes each motor output (direction,
// torque compensation, ramps) and drags or types its speed curve.
#include "application/motorPage.h"

#include "application/qelUIApp.h"
#include "application/speedRanges.h"
#include "model/zoltConfig.h"

namespace {

void SetRange(wxSpinCtrl* spin, SpeedRange range) {
    spin->SetRange(range.low, range.high);
}

}  // namespace

MotorPage::MotorPage(QELUIApp& window, AppFrameTemplate& frame)
    : window_(window),
      motorLabel_(frame.m_motorLabel),
      motorARadio_(frame.m_motorARadio),
      motorBRadio_(frame.m_motorBRadio),
      identicalMotorsCheck_(frame.m_identicalMotorsCheck),
      invertDirectionCheck_(frame.m_invertDirectionCheck),
      torqueCompensationCheck_(frame.m_torqueCompensationCheck),
      pfCompatibilityCheck_(frame.m_pfCompatibilityCheck),
      accelerationSpin_(frame.m_accelerationSpin),
      decelerationSpin_(frame.m_decelerationSpin),
      minSpeedSpin_(frame.m_minSpeedSpin),
      midSpeedSpin_(frame.m_midSpeedSpin),
      maxSpeedSpin_(frame.m_maxSpeedSpin) {
    // The speed curve takes the place held for it.
    speedCurve_ = new SpeedCurve(frame.m_motorPage, this);
    // The hidden placeholder gives up its room in the sizer, and the curve goes into that same
    // sizer with proportion 1, so it takes the free space. Adding to a sizer moves nothing by
    // itself, hence the Layout call that follows.
    frame.m_speedCurvePlaceholder->Hide();
    frame.m_speedCurvePlaceholder->GetContainingSizer()->Add(speedCurve_, 1, wxALL, 5);
    frame.m_motorPage->Layout();
}

void MotorPage::EnableMotorChoice(bool enable) {
    // The casts give the braced list a single element type, which a label and two radio buttons
    // would not have on their own.
    for (wxWindow* w : {static_cast<wxWindow*>(motorLabel_), static_cast<wxWindow*>(motorARadio_),
                        static_cast<wxWindow*>(motorBRadio_)})
        w->Enable(enable);
}

void MotorPage::OpenSpeedRanges() {
    // Lifts the limits the three fields put on each other, so that new values can be set in any
    // order. Callers run LimitSpeedRanges once the values are in, or the fields would accept
    // speeds out of order.
    for (wxSpinCtrl* spin : {minSpeedSpin_, midSpeedSpin_, maxSpeedSpin_}) spin->SetRange(0, SpeedMax);
}

void MotorPage::ShowSpeedsOnCurve() {
    // The pointer is null until the constructor's body has created the curve.
    if (!speedCurve_) return;
    speedCurve_->SetValues(static_cast<unsigned>(minSpeedSpin_->GetValue()),
                           static_cast<unsigned>(midSpeedSpin_->GetValue()),
                           static_cast<unsigned>(maxSpeedSpin_->GetValue()));
}

void MotorPage::RedrawCurve() {
    if (speedCurve_) speedCurve_->Redraw();
}

void MotorPage::show(const Zolt& zolt, bool checkIdentical) {
    const ZoltConfig& config = zolt.workingConfig;
    if (checkIdentical) {
        // The check box is not stored anywhere: it is worked out from the two configurations.
        // While they are equal the motor choice is disabled, since either motor would show the
        // same values.
        bool identical = config.motors[0] == config.motors[1];
        identicalMotorsCheck_->SetValue(identical);
        EnableMotorChoice(!identical);
    }

    const MotorConfig& motor = config.motors[static_cast<size_t>(currentMotor_)];
    invertDirectionCheck_->SetValue(motor.invertDirection);
    torqueCompensationCheck_->SetValue(motor.torqueCompensation);
    pfCompatibilityCheck_->SetValue(motor.powerFunctionsMode);
    accelerationSpin_->SetValue(motor.acceleration);
    decelerationSpin_->SetValue(motor.deceleration);
    // A spin control cuts a value to its present range. With a midpoint of 50 left from the motor
    // shown before, a new minimum of 60 would be cut down, so the ranges open before the values
    // are set.
    OpenSpeedRanges();
    minSpeedSpin_->SetValue(motor.minSpeed);
    midSpeedSpin_->SetValue(motor.midSpeed);
    maxSpeedSpin_->SetValue(motor.maxSpeed);

    ShowSpeedsOnCurve();
    RedrawCurve();
    LimitSpeedRanges();
}

void MotorPage::store(Zolt& zolt) {
    ZoltConfig& config = zolt.workingConfig;
    MotorConfig& motor = config.motors[static_cast<size_t>(currentMotor_)];
    motor.invertDirection = invertDirectionCheck_->GetValue();
    motor.torqueCompensation = torqueCompensationCheck_->GetValue();
    motor.powerFunctionsMode = pfCompatibilityCheck_->GetValue();
    motor.acceleration = accelerationSpin_->GetValue();
    motor.deceleration = decelerationSpin_->GetValue();
    motor.minSpeed = minSpeedSpin_->GetValue();
    motor.midSpeed = midSpeedSpin_->GetValue();
    motor.maxSpeed = maxSpeedSpin_->GetValue();
    // 1 - currentMotor_ is the other motor's index: 1 when A (0) is shown, 0 when B (1) is. The
    // whole configuration is copied, so the other motor's earlier settings are overwritten.
    if (identicalMotorsCheck_->GetValue()) config.motors[static_cast<size_t>(1 - currentMotor_)] = motor;
}

void MotorPage::LimitSpeedRanges() {
    // Each bound is read from the fields as they are after the one before.
    SetRange(minSpeedSpin_, MinimumSpeedRange(midSpeedSpin_->GetValue()));
    SetRange(midSpeedSpin_, MidpointSpeedRange(minSpeedSpin_->GetValue(), maxSpeedSpin_->GetValue()));
    SetRange(maxSpeedSpin_, MaximumSpeedRange(midSpeedSpin_->GetValue()));
}

void MotorPage::OnMotorSelected(wxCommandEvent& event) {
    Zolt& zolt = window_.CurrentZolt();
    // Must come before currentMotor_ changes, because store writes to the motor that index names.
    // Going from A to B, the fields are saved to motors[0], the index becomes 1, and show then
    // loads motors[1].
    store(zolt);  // the motor shown until now
    currentMotor_ = event.GetId() == ID_MOTOR_B ? 1 : 0;
    show(zolt, false);
}

void MotorPage::OnMotorCheckBox(wxCommandEvent& event) {
    // Checking "Identical Motor Configurations" copies the shown motor onto
    // the other one here.
    store(window_.CurrentZolt());
    // Unchecking the box leaves both motors with equal settings and only enables the choice again,
    // so they can differ from the next edit on.
    if (event.GetId() == ID_IDENTICAL_MOTORS) EnableMotorChoice(!identicalMotorsCheck_->GetValue());
}

void MotorPage::OnSpeedSpin(wxCommandEvent& event) {
    store(window_.CurrentZolt());
    const int id = event.GetId();
    // The acceleration and deceleration fields are not part of the curve, so for them storing is
    // enough.
    if (id == ID_MIN_SPEED || id == ID_MID_SPEED || id == ID_MAX_SPEED) {
        ShowSpeedsOnCurve();
        LimitSpeedRanges();
    }
}

void MotorPage::OnSpeedCurveChanged(unsigned low, unsigned mid, unsigned high) {
    // The curve keeps its own order; the fields' limits from the last values
    // must not cut the new ones down, so they open fully first.
    OpenSpeedRanges();
    minSpeedSpin_->SetValue(static_cast<int>(low));
    midSpeedSpin_->SetValue(static_cast<int>(mid));
    maxSpeedSpin_->SetValue(static_cast<int>(high));
    LimitSpeedRanges();
    // Stored last, so the configuration receives what the fields hold after their limits are back
    // in place.
    store(window_.CurrentZolt());
}
