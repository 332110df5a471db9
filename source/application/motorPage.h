// The Motor Configuration page: the settings of motor output A or B and
// their speed curve.
#pragma once

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "ui/appFrameTemplate.h"
#include "ui/speedCurve.h"

class QELUIApp;
class Zolt;

class MotorPage : public SpeedCurveOwner {
  public:
    // Takes the page's controls from the layout and puts the speed curve
    // into its place.
    MotorPage(QELUIApp& window, AppFrameTemplate& frame);
    MotorPage(const MotorPage&) = delete;
    MotorPage& operator=(const MotorPage&) = delete;

    // The shown motor's configuration to the controls; with checkIdentical,
    // "Identical Motor Configurations" tells whether both motors agree.
    void show(const Zolt& zolt, bool checkIdentical);
    // The controls to the shown motor's configuration (and the other motor's
    // when both are identical).
    void store(Zolt& zolt);

    // Keeps minimum < midpoint < maximum speed in the fields' ranges.
    void LimitSpeedRanges();
    void ShowSpeedsOnCurve();  // the three speed fields' values on the curve
    void RedrawCurve();
    int CurrentMotor() const { return currentMotor_; }
    SpeedCurve* SpeedCurveWidget() const { return speedCurve_; }

    // Handlers.
    void OnMotorSelected(wxCommandEvent& event);
    void OnMotorCheckBox(wxCommandEvent& event);
    void OnSpeedSpin(wxCommandEvent& event);
    void OnSpeedCurveChanged(unsigned low, unsigned mid, unsigned high) override;

  private:
    // The motor choice matters only while the two motors may differ.
    void EnableMotorChoice(bool enable);
    void OpenSpeedRanges();

    QELUIApp& window_;
    wxStaticText* motorLabel_;
    wxRadioButton* motorARadio_;
    wxRadioButton* motorBRadio_;
    wxCheckBox* identicalMotorsCheck_;
    wxCheckBox* invertDirectionCheck_;
    wxCheckBox* torqueCompensationCheck_;
    wxCheckBox* pfCompatibilityCheck_;
    wxSpinCtrl* accelerationSpin_;
    wxSpinCtrl* decelerationSpin_;
    wxSpinCtrl* minSpeedSpin_;
    wxSpinCtrl* midSpeedSpin_;
    wxSpinCtrl* maxSpeedSpin_;
    SpeedCurve* speedCurve_ = nullptr;
    int currentMotor_ = 0;  // 0 = A, 1 = B
};
