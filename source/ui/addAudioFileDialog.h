// The Add File dialog: prepares one audio, script or other file for the
// selected Zolt. Audio is converted to the device format with the chosen
// quality; scripts and other files are taken byte for byte. The dialog shows
// the memory the file needs next to what the other files use and allows OK
// only when it fits. The caller takes Record() after an OK.
#pragma once

#include "device/fileStore.h"
#include "ui/addAudioFileTemplate.h"

class MemoryGauge;
class Zolt;

// The quality preset chosen with the last confirmed dialog; the main window
// sets it to the highest preset when it starts.
extern int LastQualityPreset;

class AddAudioFileDialog : public AddAudioFileTemplate {
  public:
    // kind: audio or script (another kind only when replacing a file of that
    // kind); replaceId: the id of the file to replace, or 255 to add one.
    AddAudioFileDialog(wxWindow* parent, Zolt& zolt, FileKind kind, int replaceId);

    // The prepared file: name, data and size, sample rate and width (audio),
    // attributes (script). Its id stays 255.
    FileRecord& Record() { return record_; }
    uint32_t MemoryUsedByOthers() const { return used_; }
    MemoryGauge* Gauge() const { return gauge_; }

  protected:
    void OnInitDialog(wxInitDialogEvent& event) override;
    void OnBrowse(wxCommandEvent& event) override;
    void OnQualityChanged(wxCommandEvent& event) override;
    void OnOk(wxCommandEvent& event) override;

  private:
    void ConvertSelectedFile();
    void LoadFileData(const wxString& path);
    void SetMemoryRequired(uint32_t bytes);

    Zolt& zolt_;
    FileKind kind_;
    int replaceId_;
    FileRecord record_;
    uint32_t used_ = 0;
    MemoryGauge* gauge_ = nullptr;
};
