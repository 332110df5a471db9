// The Settings page: the device's information, status light, power saving,
// audio tone and volume, and the buttons that open the IR, Bluetooth and
// start-up brightness dialogs.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/font.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>

#include "ui/appFrameTemplate.h"

class QELUIApp;
class Zolt;

class SettingsPage {
  public:
    SettingsPage(QELUIApp& window, AppFrameTemplate& frame);
    SettingsPage(const SettingsPage&) = delete;
    SettingsPage& operator=(const SettingsPage&) = delete;

    // Headings in the large bold font, the labels of the values in the normal bold one.
    void SetFonts(const wxFont& largeBold, const wxFont& normalBold);

    // The settings of the Zolt's working configuration to the controls, and
    // its firmware version to the firmware text.
    void show(const Zolt& zolt);
    // The controls to the settings of the Zolt's working configuration.
    void store(Zolt& zolt);

    // The model's heading, picture, name, capacity, serial number and
    // firmware version.
    void ShowDevice(const Zolt& zolt, const wxBitmap& picture);
    // The free memory the file list counted.
    void ShowAvailable(const wxString& available);
    // Shows or hides what the model has: Bluetooth, the audio settings and the
    // memory rows. Lay out with Relayout once the window has adapted too.
    void AdaptToModel(int productCode);
    void Relayout();

    // The name field, kept equal to the device panel's.
    wxString NameText() const { return nameField_->GetValue(); }
    void ShowName(const wxString& name) { nameField_->ChangeValue(name); }
    // The controls that reach a real device: off in offline mode.
    void EnableDeviceControls(bool online);

    // Puts text into the firmware text, wrapped to its column.
    void SetFirmwareText(const wxString& text);

    // Handlers.
    void OnToneScroll(wxScrollEvent& event);
    void OnIRSettings(wxCommandEvent& event);
    void OnBluetoothSettings(wxCommandEvent& event);
    void OnStartupBrightness(wxCommandEvent& event);

  private:
    // The power saving choices in powerDownMode order.
    std::array<wxRadioButton*, 4> PowerSavingRadios() const;

    QELUIApp& window_;
    wxPanel* page_;
    wxStaticText* modelName_;
    wxStaticBitmap* productPicture_;
    wxTextCtrl* nameField_;
    wxStaticText* capacityLabel_;
    wxStaticText* capacityValue_;
    wxStaticText* availableLabel_;
    wxStaticText* availableValue_;
    wxStaticText* serialNumberLabel_;
    wxStaticText* serialNumberValue_;
    wxStaticText* firmwareVersionLabel_;
    wxStaticText* firmwareText_;
    wxButton* checkForUpdateButton_;
    wxButton* restoreDefaultsButton_;
    wxStaticText* settingsHeading_;
    wxRadioButton* statusLedOnRadio_;
    wxRadioButton* statusLedOffRadio_;
    wxButton* bluetoothSettingsButton_;
    wxRadioButton* powerSaveNoneRadio_;
    wxRadioButton* powerSave30Radio_;
    wxRadioButton* powerSave60Radio_;
    wxRadioButton* powerSave180Radio_;
    wxStaticText* audioHeading_;
    wxPanel* audioPanel_;
    wxCheckBox* autoLevelCheck_;
    wxCheckBox* volumeBeepCheck_;
    wxSlider* volumeSlider_;
    wxPanel* tonePanel_;
    wxSlider* bassSlider_;
    wxStaticText* bassValue_;
    wxSlider* trebleSlider_;
    wxStaticText* trebleValue_;
};
