// The File Attributes dialog: assigns a motor index role (start-up, shutdown,
// the loop of a notch, acceleration or deceleration between notches, a gated
// loop) to one file of the Zolt's working configuration. The file's role bits
// change only on OK; the notch settings reached through "Index Settings..."
// follow that dialog's own OK.
#pragma once

#include "ui/fileAttributesTemplate.h"

class Zolt;

class FileAttributesDialog : public FileAttributesTemplate {
  public:
    FileAttributesDialog(wxWindow* parent, Zolt& zolt, int fileId);

  protected:
    void OnIndexSettings(wxCommandEvent& event) override;
    void OnOk(wxCommandEvent& event) override;

  private:
    Zolt& zolt_;
    int fileId_;
};
