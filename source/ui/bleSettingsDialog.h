// The Bluetooth settings dialog: edits the radio mode, the stop-on-disconnect
// choice and the two transmit powers of a Zolt's working configuration when
// the user presses OK. A slider shows 5 minus the stored power step, so the
// strongest setting stands at the right.
#pragma once

#include "ui/bleSettingsTemplate.h"

class Zolt;

class BLESettingsDialog : public BLESettingsTemplate {
  public:
    BLESettingsDialog(wxWindow* parent, Zolt& zolt);

  protected:
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnOk(wxCommandEvent& event) override;

  private:
    Zolt& zolt_;
};
