/*
 * Copies the two IR modes from the working configuration into the radio groups when the dialog
 * opens, and back when OK is pressed.
 */
#include "ui/irSettingsDialog.h"

#include "device/zolt.h"
#include "ui/radioGroup.h"

IRSettingsDialog::IRSettingsDialog(wxWindow* parent, Zolt& zolt) : IRSettingsTemplate(parent), zolt_(zolt) {
    SetTitle(wxS("IR Settings"));
}

void IRSettingsDialog::OnInitDialog(wxInitDialogEvent& event) {
    const ZoltConfig& config = zolt_.workingConfig;
    // A mode outside a group shows as its first button.
    SelectRadio(m_sensorMode, config.irSensorMode);
    SelectRadio(m_lockoutMode, config.irLockoutMode);
    event.Skip();
}

// Ends the dialog itself, since the event is not skipped on to wxDialog's own button handling.
void IRSettingsDialog::OnOk(wxCommandEvent&) {
    ZoltConfig& config = zolt_.workingConfig;
    config.irSensorMode = SelectedRadio(m_sensorMode);
    config.irLockoutMode = SelectedRadio(m_lockoutMode);
    EndDialog(wxID_OK);
}
