// The Motor Index Settings dialog: how many notches the speed remote's range
// is divided into and the seven speed boundaries between them. Changing the
// notch count spreads the boundaries evenly; each boundary is kept between its
// enabled neighbours. The Zolt's working configuration changes only on OK.
#pragma once

#include "ui/motorIndexSettingsTemplate.h"

class Zolt;

class MotorIndexSettingsDialog : public MotorIndexSettingsTemplate {
  public:
    MotorIndexSettingsDialog(wxWindow* parent, Zolt& zolt);

    // Sets each boundary's spin control range from its neighbours' values.
    void UpdateBoundaryRanges();

  protected:
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnNotchCountChanged(wxSpinEvent& event) override;
    void OnNotchCountEnter(wxCommandEvent& event) override;
    void OnBoundarySlider(wxScrollEvent& event) override;
    void OnBoundarySpin(wxSpinEvent& event) override;
    void OnBoundaryEnter(wxCommandEvent& event) override;
    void OnOk(wxCommandEvent& event) override;

  private:
    void NotchCountChanged();
    void SpinChanged(int windowId);
    void EnableRow(int row, bool enable);
    // Row 1 to 7 of a slider or spin control id, or 0.
    static int RowOfSlider(int windowId);
    static int RowOfSpin(int windowId);

    Zolt& zolt_;
};
