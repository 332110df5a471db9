// The raw command dialog: sends one hand-typed command report to the first
// Zolt found and shows its answer byte by byte.
#pragma once

#include "ui/rawCommandDialogTemplate.h"

class RawCommandDialog : public RawCommandDialogTemplate {
  public:
    explicit RawCommandDialog(wxWindow* parent);

  protected:
    void OnSend(wxCommandEvent& event) override;
};
