// The Add File dialog: prepares one audio, script or other file for the
// selected Zolt. Audio is converted to the device format with the chosen
// quality; scripts and other files are taken byte for byte. The dialog shows
// the memory the file needs next to what the other files use and allows OK
// only when it fits. The caller takes Record() after an OK.
#pragma once

#include <memory>

#include "audio/audioConversion.h"
#include "device/fileStore.h"
#include "ui/addAudioFileTemplate.h"
#include "ui/conversionProgress.h"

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

  public:
    // The shared state of the last conversion started: tests cancel through
    // it as the progress display's Cancel does.
    ConversionControl& Conversion() { return *control_; }
    // What the waiting dialog learnt of the last conversion.
    const ConversionOutcome& LastConversion() const { return outcome_; }

  private:
    // False when the user cancelled the conversion; nothing has changed then.
    bool ConvertSelectedFile();
    // Loads the file whole into the record. A file that cannot be opened, is
    // not a regular file, is empty or cannot be read completely is refused
    // with a message naming the file (chosenByUser) and the system's reason;
    // OK stays disabled until a file has been read whole. False then.
    bool LoadFileData(const wxString& path, bool chosenByUser);
    // The memory the file of `length` bytes needs, in whole blocks.
    void SetMemoryRequired(uint64_t length);

    Zolt& zolt_;
    FileKind kind_;
    int replaceId_;
    FileRecord record_;
    uint32_t used_ = 0;
    MemoryGauge* gauge_ = nullptr;
    // A conversion the dialog gave up on may outlive it: their state is shared.
    std::shared_ptr<ConversionControl> control_ = std::make_shared<ConversionControl>();
    ConversionOutcome outcome_;
    int convertedPreset_ = 0;  // the preset of the last conversion that was not cancelled
};
