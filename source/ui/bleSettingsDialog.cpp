#include "ui/bleSettingsDialog.h"

#include "device/zolt.h"

BLESettingsDialog::BLESettingsDialog(wxWindow* parent, Zolt& zolt) : BLESettingsTemplate(parent), zolt_(zolt) {
    SetTitle(wxS("Bluetooth Settings"));
}

void BLESettingsDialog::OnInitDialog(wxInitDialogEvent& event) {
    const ZoltConfig& config = zolt_.workingConfig;
    m_advertisingSlider->SetRange(0, PowerSteps);
    m_connectedSlider->SetRange(0, PowerSteps);
    if (config.bleRadioMode >= 0 && config.bleRadioMode < static_cast<int>(m_radioMode.size()))
        m_radioMode[static_cast<size_t>(config.bleRadioMode)]->SetValue(true);
    m_stopMotorsCheck->SetValue(config.bleStopMotorsOnDisconnect);
    // The slider clamps a position outside its range.
    m_advertisingSlider->SetValue(PowerSteps - config.blePowerAdvertising);
    m_connectedSlider->SetValue(PowerSteps - config.blePowerConnected);
    event.Skip();
}

void BLESettingsDialog::OnOk(wxCommandEvent&) {
    ZoltConfig& config = zolt_.workingConfig;
    config.bleRadioMode = 0;
    for (int i = 1; i < static_cast<int>(m_radioMode.size()); ++i)
        if (m_radioMode[static_cast<size_t>(i)]->GetValue()) config.bleRadioMode = i;
    config.bleStopMotorsOnDisconnect = m_stopMotorsCheck->GetValue();
    config.blePowerAdvertising = PowerSteps - m_advertisingSlider->GetValue();
    config.blePowerConnected = PowerSteps - m_connectedSlider->GetValue();
    EndDialog(wxID_OK);
}
