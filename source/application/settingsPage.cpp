// Settings page: the user sets the status light, power saving, audio tone and
// volume, opens the IR, Bluetooth and start-up brightness dialogs, and the
// window shows only what the selected model has.
#include "application/qelUIApp.h"

#include <algorithm>
#include <array>

#include "model/zoltConfig.h"
#include "ui/bleSettingsDialog.h"
#include "ui/brightnessSettingsDialog.h"
#include "ui/irSettingsDialog.h"
#include "ui/radioGroup.h"

namespace {

constexpr int FilesPageIndex = 3;
constexpr int MotorPageIndex = 4;
constexpr unsigned StoredVolumeMax = 255;

wxString decibels(int value) {
    return wxString::Format("%d dB", value);
}

// The power saving choices in powerDownMode order.
std::array<wxRadioButton*, 4> powerSavingRadios(const QELUIApp& window) {
    return {window.m_powerSaveNoneRadio, window.m_powerSave30Radio, window.m_powerSave60Radio,
            window.m_powerSave180Radio};
}

}  // namespace

void QELUIApp::AdaptToModel() {
    const int product = CurrentZolt().status.productCode;
    m_bluetoothSettingsButton->Enable((product & 0x8000) != 0);

    const bool full = !IsLightOnlyModel(product);
    for (wxWindow* w : {static_cast<wxWindow*>(m_audioHeading), static_cast<wxWindow*>(m_audioPanel),
                        static_cast<wxWindow*>(m_tonePanel), static_cast<wxWindow*>(m_capacityPanel),
                        static_cast<wxWindow*>(m_availablePanel), static_cast<wxWindow*>(m_settingsCapacityLabel),
                        static_cast<wxWindow*>(m_settingsCapacityValue),
                        static_cast<wxWindow*>(m_settingsAvailableLabel),
                        static_cast<wxWindow*>(m_settingsAvailableValue)})
        w->Show(full);

    if (full) {
        if (m_notebook->FindPage(m_filesPage) == wxNOT_FOUND)
            m_notebook->InsertPage(FilesPageIndex, m_filesPage, "Audio Files");
        if (m_notebook->FindPage(m_motorPage) == wxNOT_FOUND)
            m_notebook->InsertPage(MotorPageIndex, m_motorPage, "Motor Configuration");
    } else {
        for (wxWindow* page : {static_cast<wxWindow*>(m_filesPage), static_cast<wxWindow*>(m_motorPage)}) {
            int index = m_notebook->FindPage(page);
            if (index != wxNOT_FOUND) m_notebook->RemovePage(static_cast<size_t>(index));
        }
    }
    m_settingsPage->Layout();
    m_devicePanel->Layout();
}

void QELUIApp::ShowSettings() {
    const Zolt& zolt = CurrentZolt();
    const ZoltConfig& config = zolt.workingConfig;
    m_bassSlider->SetValue(config.bassLevel);
    m_bassValue->SetLabel(decibels(config.bassLevel));
    m_trebleSlider->SetValue(config.trebleLevel);
    m_trebleValue->SetLabel(decibels(config.trebleLevel));

    (config.statusLedOn ? m_statusLedOnRadio : m_statusLedOffRadio)->SetValue(true);
    m_volumeBeepCheck->SetValue(config.volumeBeep);
    m_autoLevelCheck->SetValue(config.autoLevelControl);

    SelectRadio(powerSavingRadios(*this), config.powerDownMode);

    m_volumeSlider->SetValue(static_cast<int>(static_cast<unsigned>(config.startupVolume) *
                                              static_cast<unsigned>(m_volumeSlider->GetMax()) / StoredVolumeMax));

    const ZoltStatus& s = zolt.status;
    if (s.productCode == 0x1200)
        SetFirmwareText(wxEmptyString);
    else
        SetFirmwareText(wxString::Format(
            "Your zolt has firmware version v.%X.%02X build %04X.\nYou can check for firmware updates at any "
            "time with the button below.",
            static_cast<unsigned>(s.firmwareMajor), static_cast<unsigned>(s.firmwareMinor),
            static_cast<unsigned>(s.firmwareBuild)));
}

void QELUIApp::SetFirmwareText(const wxString& text) {
    // The text is no wider than the rest of its column, so that the settings
    // and audio columns keep their room.
    constexpr int Border = 5;
    int width = m_checkForUpdateButton->GetBestSize().x;
    if (wxSizer* column = m_firmwareText->GetContainingSizer()) {
        for (wxSizerItem* item : column->GetChildren())
            if (item->GetWindow() != m_firmwareText && item->IsShown())
                width = std::max(width, item->CalcMin().x - 2 * Border);
    }
    // The column is narrow: the sentences flow on as one paragraph, wrapped
    // to it, so that the column still fits the page at the minimum height.
    wxString flowing = text;
    flowing.Replace("\n", " ");
    m_firmwareText->SetLabel(flowing);
    m_firmwareText->Wrap(width);
    m_firmwareText->GetParent()->Layout();
}

void QELUIApp::StoreSettings() {
    ZoltConfig& config = CurrentZolt().workingConfig;
    config.bassLevel = m_bassSlider->GetValue();
    config.trebleLevel = m_trebleSlider->GetValue();
    config.statusLedOn = m_statusLedOnRadio->GetValue();
    config.volumeBeep = m_volumeBeepCheck->GetValue();
    config.autoLevelControl = m_autoLevelCheck->GetValue();
    config.powerDownMode = SelectedRadio(powerSavingRadios(*this));
    config.startupVolume = static_cast<int>(static_cast<unsigned>(m_volumeSlider->GetValue()) * StoredVolumeMax /
                                            static_cast<unsigned>(m_volumeSlider->GetMax()));
}

void QELUIApp::OnToneScroll(wxScrollEvent& event) {
    if (event.GetId() == ID_BASS) m_bassValue->SetLabel(decibels(m_bassSlider->GetValue()));
    if (event.GetId() == ID_TREBLE) m_trebleValue->SetLabel(decibels(m_trebleSlider->GetValue()));
    event.Skip();
}

void QELUIApp::OnIRSettings(wxCommandEvent&) {
    IRSettingsDialog dialog(this, CurrentZolt());
    dialog.ShowModal();
}

void QELUIApp::OnBluetoothSettings(wxCommandEvent&) {
    BLESettingsDialog dialog(this, CurrentZolt());
    dialog.ShowModal();
}

void QELUIApp::OnStartupBrightness(wxCommandEvent&) {
    BrightnessSettingsDialog dialog(this, CurrentZolt());
    dialog.ShowModal();
}
