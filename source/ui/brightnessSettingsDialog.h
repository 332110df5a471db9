// The startup brightness dialog: edits the brightness each light channel
// starts with. Stored values run 0..255, slider positions 0..100; a common
// value for all channels is also kept as startupBrightnessAll (0: each
// channel has its own).
#pragma once

#include "ui/brightnessSettingsTemplate.h"

class Zolt;

class BrightnessSettingsDialog : public BrightnessSettingsTemplate {
  public:
    BrightnessSettingsDialog(wxWindow* parent, Zolt& zolt);

  protected:
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnAllChanged(wxScrollEvent& event) override;
    void OnOk(wxCommandEvent& event) override;

  private:
    Zolt& zolt_;
};
