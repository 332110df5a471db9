// Settings page: the user sets the status light, power saving, audio tone and
// volume, opens the IR, Bluetooth and start-up brightness dialogs, and the
// page shows only what the selected model has.
#include "application/settingsPage.h"

#include <wx/arrstr.h>
#include <wx/control.h>
#include <wx/dcscreen.h>

#include <algorithm>

#include "application/qelUIApp.h"
#include "base/sizeText.h"
#include "model/products.h"
#include "model/zoltConfig.h"
#include "ui/bleSettingsDialog.h"
#include "ui/brightnessSettingsDialog.h"
#include "ui/irSettingsDialog.h"
#include "ui/radioGroup.h"

namespace {

constexpr unsigned StoredVolumeMax = 255;

// Lines held for the firmware text: what the Zolt's version reads, and most
// answers of the update check, in the column's width at the minimum window
// height.
constexpr size_t FirmwareTextLines = 6;

wxString decibels(int value) {
    return wxString::Format("%d dB", value);
}

wxString versionText(int major, int minor) {
    return wxString(FormatVersion({static_cast<uint8_t>(major), static_cast<uint8_t>(minor)}));
}

}  // namespace

// Keeps pointers to the frame's controls and fills in nothing, so the frame must outlive the page,
// and ShowDevice and show must run before the controls hold a Zolt's values.
SettingsPage::SettingsPage(QELUIApp& window, AppFrameTemplate& frame)
    : window_(window),
      page_(frame.m_settingsPage),
      modelName_(frame.m_settingsModelName),
      productPicture_(frame.m_settingsProductPicture),
      nameField_(frame.m_settingsNameField),
      capacityLabel_(frame.m_settingsCapacityLabel),
      capacityValue_(frame.m_settingsCapacityValue),
      availableLabel_(frame.m_settingsAvailableLabel),
      availableValue_(frame.m_settingsAvailableValue),
      serialNumberLabel_(frame.m_serialNumberLabel),
      serialNumberValue_(frame.m_serialNumberValue),
      firmwareVersionLabel_(frame.m_firmwareVersionLabel),
      firmwareText_(frame.m_firmwareText),
      checkForUpdateButton_(frame.m_checkForUpdateButton),
      restoreDefaultsButton_(frame.m_restoreDefaultsButton),
      settingsHeading_(frame.m_settingsHeading),
      statusLedOnRadio_(frame.m_statusLedOnRadio),
      statusLedOffRadio_(frame.m_statusLedOffRadio),
      bluetoothSettingsButton_(frame.m_bluetoothSettingsButton),
      powerSaveNoneRadio_(frame.m_powerSaveNoneRadio),
      powerSave30Radio_(frame.m_powerSave30Radio),
      powerSave60Radio_(frame.m_powerSave60Radio),
      powerSave180Radio_(frame.m_powerSave180Radio),
      audioHeading_(frame.m_audioHeading),
      audioPanel_(frame.m_audioPanel),
      autoLevelCheck_(frame.m_autoLevelCheck),
      volumeBeepCheck_(frame.m_volumeBeepCheck),
      volumeSlider_(frame.m_volumeSlider),
      tonePanel_(frame.m_tonePanel),
      bassSlider_(frame.m_bassSlider),
      bassValue_(frame.m_bassValue),
      trebleSlider_(frame.m_trebleSlider),
      trebleValue_(frame.m_trebleValue) {}

// show and store both go through this array, so the button's position, not its 30, 60 or 180, is
// what powerDownMode holds.
std::array<wxRadioButton*, 4> SettingsPage::PowerSavingRadios() const {
    return {powerSaveNoneRadio_, powerSave30Radio_, powerSave60Radio_, powerSave180Radio_};
}

void SettingsPage::SetFonts(const wxFont& largeBold, const wxFont& normalBold) {
    for (wxWindow* w :
         {static_cast<wxWindow*>(modelName_), static_cast<wxWindow*>(settingsHeading_),
          static_cast<wxWindow*>(audioHeading_), static_cast<wxWindow*>(firmwareVersionLabel_)}) {
        w->SetFont(largeBold);
        w->InvalidateBestSize();  // measured again in the new font at the next layout
    }
    for (wxWindow* w : {capacityLabel_, availableLabel_, serialNumberLabel_}) {
        w->SetFont(normalBold);
        w->InvalidateBestSize();
    }
}

void SettingsPage::ShowDevice(const Zolt& zolt, const wxBitmap& picture) {
    const ZoltStatus& s = zolt.status;
    const ZoltConfig& config = zolt.workingConfig;
    modelName_->SetLabel(s.productName);
    productPicture_->SetBitmap(picture);
    // ChangeValue, unlike SetValue, sends no text event, so filling the field does not look like
    // typing.
    nameField_->ChangeValue(wxString(config.displayName()));
    capacityValue_->SetLabel(wxString(FormatSize(config.fileCapacity)));
    // This model shows neither version nor serial number. The other branch has to show the label
    // again, since the same controls serve the next Zolt.
    if (s.productCode == 0x1200) {
        firmwareVersionLabel_->SetLabel(wxEmptyString);
        serialNumberValue_->SetLabel(wxEmptyString);
        serialNumberLabel_->Hide();
    } else {
        firmwareVersionLabel_->SetLabel(versionText(s.firmwareMajor, s.firmwareMinor));
        // Upper-case hexadecimal without leading zeros: 48879 reads BEEF.
        serialNumberValue_->SetLabel(wxString::Format("%X", s.serialNumber));
        serialNumberLabel_->Show();
    }
}

void SettingsPage::ShowAvailable(const wxString& available) {
    availableValue_->SetLabel(available);
}

void SettingsPage::AdaptToModel(int productCode) {
    // Bit 0x8000 of the product code decides: 0x1200 has it clear, so the button is greyed but not
    // hidden.
    bluetoothSettingsButton_->Enable((productCode & 0x8000) != 0);
    const bool full = !IsLightOnlyModel(productCode);
    // Hidden on a light-only model and shown again on others. The casts give the list one element
    // type, as the controls are of different classes.
    for (wxWindow* w : {static_cast<wxWindow*>(audioHeading_), static_cast<wxWindow*>(audioPanel_),
                        static_cast<wxWindow*>(tonePanel_), static_cast<wxWindow*>(capacityLabel_),
                        static_cast<wxWindow*>(capacityValue_), static_cast<wxWindow*>(availableLabel_),
                        static_cast<wxWindow*>(availableValue_)})
        w->Show(full);
}

void SettingsPage::Relayout() {
    page_->Layout();
}

void SettingsPage::EnableDeviceControls(bool online) {
    for (wxWindow* w : {static_cast<wxWindow*>(nameField_), static_cast<wxWindow*>(checkForUpdateButton_),
                        static_cast<wxWindow*>(restoreDefaultsButton_)})
        w->Enable(online);
}

void SettingsPage::show(const Zolt& zolt) {
    const ZoltConfig& config = zolt.workingConfig;
    bassSlider_->SetValue(config.bassLevel);
    bassValue_->SetLabel(decibels(config.bassLevel));
    trebleSlider_->SetValue(config.trebleLevel);
    trebleValue_->SetLabel(decibels(config.trebleLevel));

    (config.statusLedOn ? statusLedOnRadio_ : statusLedOffRadio_)->SetValue(true);
    volumeBeepCheck_->SetValue(config.volumeBeep);
    autoLevelCheck_->SetValue(config.autoLevelControl);

    SelectRadio(PowerSavingRadios(), config.powerDownMode);

    // Scales the stored 0 to 255 to the slider's range, multiplying first because the integer
    // division drops the fraction: with a slider maximum of 100, 128 gives 12800 / 255 = 50.
    volumeSlider_->SetValue(static_cast<int>(static_cast<unsigned>(config.startupVolume) *
                                             static_cast<unsigned>(volumeSlider_->GetMax()) /
                                             StoredVolumeMax));

    // All three numbers are hexadecimal: major 1, minor 10 and build 300 read v.1.0A build 012C.
    const ZoltStatus& s = zolt.status;
    if (s.productCode == 0x1200)
        SetFirmwareText(wxEmptyString);
    else
        SetFirmwareText(wxString::Format(
            "Your zolt has firmware version v.%X.%02X build %04X.\nYou can check for firmware updates at any time with the button below.",
            static_cast<unsigned>(s.firmwareMajor), static_cast<unsigned>(s.firmwareMinor),
            static_cast<unsigned>(s.firmwareBuild)));
}

// Wraps the text to the width of the column's other items, cuts it to FirmwareTextLines and
// reserves that height whatever the text, even an empty one.
void SettingsPage::SetFirmwareText(const wxString& text) {
    // The text is no wider than the rest of its column, so that the settings
    // and audio columns keep their room.
    constexpr int Border = 5;
    // Starts from the button so that there is a usable width even when the label is in no sizer.
    int width = checkForUpdateButton_->GetBestSize().x;
    // The widest visible item sets the width. The text itself is left out, or its last width would
    // feed into the new one. CalcMin counts the border on both sides: 210 pixels leave 200 for the
    // text.
    if (wxSizer* column = firmwareText_->GetContainingSizer()) {
        for (wxSizerItem* item : column->GetChildren())
            if (item->GetWindow() != firmwareText_ && item->IsShown())
                width = std::max(width, item->CalcMin().x - 2 * Border);
    }
    // The column is narrow: the sentences flow on as one paragraph, wrapped
    // to it, so that the column still fits the page at the minimum height.
    wxString flowing = text;
    flowing.Replace("\n", " ");
    // Wrap breaks the label as it stands, so the unwrapped text has to be set first.
    firmwareText_->SetLabel(flowing);
    firmwareText_->Wrap(width);
    // The buttons below keep their place whatever the text, so that a second
    // click on "Check for Update..." lands on the same button: the text has a
    // fixed number of lines. A longer one ends its last line with "...", and
    // the tool tip holds it whole.
    wxArrayString lines = wxSplit(firmwareText_->GetLabel(), '\n', '\0');
    // Stays empty when the text fits, which also clears the tip of an earlier, longer text.
    wxString tip;
    if (lines.size() > FirmwareTextLines) {
        wxString rest;
        for (size_t i = FirmwareTextLines - 1; i < lines.size(); ++i)
            rest += (rest.empty() ? "" : " ") + lines[i];
        lines.resize(FirmwareTextLines);
        wxScreenDC dc;
        dc.SetFont(firmwareText_->GetFont());
        lines.back() = wxControl::Ellipsize(rest, dc, wxELLIPSIZE_END, width, wxELLIPSIZE_FLAGS_NONE);
        // The '\0' turns escaping off in the split and the join, so a backslash in the text stays
        // as it is.
        firmwareText_->SetLabel(wxJoin(lines, '\n', '\0'));
        tip = flowing;
    }
    firmwareText_->SetToolTip(tip);
    // The height is held even for a one-line text; the parent has to be laid out afterwards for
    // the new minimum to take effect.
    firmwareText_->SetMinSize(
        wxSize(width, static_cast<int>(FirmwareTextLines) * firmwareText_->GetCharHeight()));
    firmwareText_->GetParent()->Layout();
}

// The reverse of show, which must have run for this Zolt first, or another's settings would be
// written into its configuration. The name field is not stored here.
void SettingsPage::store(Zolt& zolt) {
    ZoltConfig& config = zolt.workingConfig;
    config.bassLevel = bassSlider_->GetValue();
    config.trebleLevel = trebleSlider_->GetValue();
    config.statusLedOn = statusLedOnRadio_->GetValue();
    config.volumeBeep = volumeBeepCheck_->GetValue();
    config.autoLevelControl = autoLevelCheck_->GetValue();
    config.powerDownMode = SelectedRadio(PowerSavingRadios());
    // The reverse scaling, again multiplying first: with a maximum of 100, 50 gives 12750 / 100 =
    // 127 and 100 gives 255. The maximum must not be 0.
    config.startupVolume = static_cast<int>(static_cast<unsigned>(volumeSlider_->GetValue()) *
                                            StoredVolumeMax / static_cast<unsigned>(volumeSlider_->GetMax()));
}

// Only refreshes the dB text of the slider that moved; the level enters the configuration in
// store. Skip passes the event on to further handlers.
void SettingsPage::OnToneScroll(wxScrollEvent& event) {
    if (event.GetId() == ID_BASS) bassValue_->SetLabel(decibels(bassSlider_->GetValue()));
    if (event.GetId() == ID_TREBLE) trebleValue_->SetLabel(decibels(trebleSlider_->GetValue()));
    event.Skip();
}

void SettingsPage::OnIRSettings(wxCommandEvent&) {
    // ShowModal returns only when the dialog is closed, so the dialog can live on the stack.
    IRSettingsDialog dialog(&window_, window_.CurrentZolt());
    dialog.ShowModal();
}

void SettingsPage::OnBluetoothSettings(wxCommandEvent&) {
    BLESettingsDialog dialog(&window_, window_.CurrentZolt());
    dialog.ShowModal();
}

void SettingsPage::OnStartupBrightness(wxCommandEvent&) {
    BrightnessSettingsDialog dialog(&window_, window_.CurrentZolt());
    dialog.ShowModal();
}
