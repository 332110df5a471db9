// The IR settings dialog: edits the IR sensor mode and the IR lockout toggle
// of a Zolt's working configuration when the user presses OK.
#pragma once

#include "ui/irSettingsTemplate.h"

class Zolt;

class IRSettingsDialog : public IRSettingsTemplate {
  public:
    IRSettingsDialog(wxWindow* parent, Zolt& zolt);

  protected:
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnOk(wxCommandEvent& event) override;

  private:
    Zolt& zolt_;
};
