#include "ui/irSettingsDialog.h"

#include "device/zolt.h"

IRSettingsDialog::IRSettingsDialog(wxWindow* parent, Zolt& zolt) : IRSettingsTemplate(parent), zolt_(zolt) {
    SetTitle(wxS("IR Settings"));
}

void IRSettingsDialog::OnInitDialog(wxInitDialogEvent& event) {
    const ZoltConfig& config = zolt_.workingConfig;
    // A mode outside the group leaves its first button selected.
    if (config.irSensorMode >= 0 && config.irSensorMode < static_cast<int>(m_sensorMode.size()))
        m_sensorMode[static_cast<size_t>(config.irSensorMode)]->SetValue(true);
    int lockout = config.irLockoutMode == 1 || config.irLockoutMode == 2 ? config.irLockoutMode : 0;
    m_lockoutMode[static_cast<size_t>(lockout)]->SetValue(true);
    event.Skip();
}

void IRSettingsDialog::OnOk(wxCommandEvent&) {
    ZoltConfig& config = zolt_.workingConfig;
    config.irSensorMode = 0;
    for (int i = 1; i < static_cast<int>(m_sensorMode.size()); ++i)
        if (m_sensorMode[static_cast<size_t>(i)]->GetValue()) config.irSensorMode = i;
    config.irLockoutMode = m_lockoutMode[1]->GetValue() ? 1 : m_lockoutMode[2]->GetValue() ? 2 : 0;
    EndDialog(wxID_OK);
}
