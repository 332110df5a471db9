/*
 * Moves the Bluetooth fields between the Zolt's working configuration and the controls: loaded
 * when the dialog initialises, written back in OnOk. Nothing is stored while the user edits, so
 * closing without OK leaves the configuration as it was.
 */
#include "ui/bleSettingsDialog.h"

#include "device/zolt.h"
#include "ui/radioGroup.h"

BLESettingsDialog::BLESettingsDialog(wxWindow* parent, Zolt& zolt) : BLESettingsTemplate(parent), zolt_(zolt) {
    SetTitle(wxS("Bluetooth Settings"));
}

void BLESettingsDialog::OnInitDialog(wxInitDialogEvent& event) {
    const ZoltConfig& config = zolt_.workingConfig;
    m_advertisingSlider->SetRange(0, PowerSteps);
    m_connectedSlider->SetRange(0, PowerSteps);
    SelectRadio(m_radioMode, config.bleRadioMode);
    m_stopMotorsCheck->SetValue(config.bleStopMotorsOnDisconnect);
    // The slider clamps a position outside its range.
    m_advertisingSlider->SetValue(PowerSteps - config.blePowerAdvertising);
    m_connectedSlider->SetValue(PowerSteps - config.blePowerConnected);
    event.Skip();
}

void BLESettingsDialog::OnOk(wxCommandEvent&) {
    ZoltConfig& config = zolt_.workingConfig;
    config.bleRadioMode = SelectedRadio(m_radioMode);
    config.bleStopMotorsOnDisconnect = m_stopMotorsCheck->GetValue();
    // Reverses the mirroring done on loading: stored step 1 is shown at 4, and 5 - 4 gives 1
    // again.
    config.blePowerAdvertising = PowerSteps - m_advertisingSlider->GetValue();
    config.blePowerConnected = PowerSteps - m_connectedSlider->GetValue();
    EndDialog(wxID_OK);
}
