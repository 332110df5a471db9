/*
 * Loads the Zolt's working configuration into the controls when the dialog opens, keeps each
 * boundary's slider and spin control in step while the user edits, and stores the result on OK.
 * The spin controls are the reference: their ranges hold the limits, a slider is pulled back into
 * them, and OK reads the boundaries from the spins alone.
 */
#include "ui/motorIndexSettingsDialog.h"

#include <algorithm>

#include "device/zolt.h"

MotorIndexSettingsDialog::MotorIndexSettingsDialog(wxWindow* parent, Zolt& zolt)
    : MotorIndexSettingsTemplate(parent), zolt_(zolt) {}

// Slider and spin ids alternate, 1084 and 1085 for row 1, so each lookup matches only its own
// kind: 1085 gives 0 here. Callers use 0 as false to skip an unknown id.
int MotorIndexSettingsDialog::RowOfSlider(int windowId) {
    for (int k = 1; k <= BoundaryRows; ++k)
        if (windowId == BoundarySliderId(k)) return k;
    return 0;
}

int MotorIndexSettingsDialog::RowOfSpin(int windowId) {
    for (int k = 1; k <= BoundaryRows; ++k)
        if (windowId == BoundarySpinId(k)) return k;
    return 0;
}

void MotorIndexSettingsDialog::EnableRow(int row, bool enable) {
    m_rowLabels[row - 1]->Enable(enable);
    m_sliders[row - 1]->Enable(enable);
    m_spins[row - 1]->Enable(enable);
}

void MotorIndexSettingsDialog::OnInitDialog(wxInitDialogEvent& event) {
    const ZoltConfig& config = zolt_.workingConfig;
    m_notchCount->SetValue(config.notchCount);
    for (int k = 1; k <= BoundaryRows; ++k) {
        int value = std::clamp(config.speedBoundaries[k - 1], 0, 255);
        m_sliders[k - 1]->SetValue(value);
        m_spins[k - 1]->SetValue(value);
    }
    for (int k = BoundaryRows; k >= 1; --k) EnableRow(k, config.notchCount > k);
    UpdateBoundaryRanges();
    event.Skip();
}

void MotorIndexSettingsDialog::NotchCountChanged() {
    const int n = m_notchCount->GetValue();
    for (int k = BoundaryRows; k >= 1; --k) {
        wxSpinCtrl* spin = m_spins[k - 1];
        // The full range goes back first, since a spin control would hold the new value to limits
        // left by earlier edits.
        spin->SetRange(0, 255);
        // With n = 3 the rows get 85, 170 and then 255 for the disabled ones.
        int value = k < n ? k * 256 / n : 255;
        spin->SetValue(value);
        m_sliders[k - 1]->SetValue(value);
        EnableRow(k, k < n);
    }
}

void MotorIndexSettingsDialog::OnNotchCountChanged(wxSpinEvent&) {
    NotchCountChanged();
}

void MotorIndexSettingsDialog::OnNotchCountEnter(wxCommandEvent&) {
    NotchCountChanged();
}

void MotorIndexSettingsDialog::OnBoundarySlider(wxScrollEvent& event) {
    if (int k = RowOfSlider(event.GetId())) {
        wxSlider* slider = m_sliders[k - 1];
        wxSpinCtrl* spin = m_spins[k - 1];
        int v = slider->GetValue();
        // The slider itself spans 0 to 255 throughout, so the spin's limits are applied by hand:
        // with limits 65 to 191, a drag to 200 snaps back to 191.
        if (v > spin->GetMax()) {
            v = spin->GetMax();
            slider->SetValue(v);
        } else if (v < spin->GetMin()) {
            v = spin->GetMin();
            slider->SetValue(v);
        }
        spin->SetValue(v);
    }
    UpdateBoundaryRanges();
}

void MotorIndexSettingsDialog::SpinChanged(int windowId) {
    if (int k = RowOfSpin(windowId)) m_sliders[k - 1]->SetValue(m_spins[k - 1]->GetValue());
    UpdateBoundaryRanges();
}

void MotorIndexSettingsDialog::OnBoundarySpin(wxSpinEvent& event) {
    SpinChanged(event.GetId());
}

void MotorIndexSettingsDialog::OnBoundaryEnter(wxCommandEvent& event) {
    SpinChanged(event.GetId());
}

void MotorIndexSettingsDialog::UpdateBoundaryRanges() {
    const int n = m_notchCount->GetValue();
    for (int k = 1; k <= BoundaryRows; ++k) {
        wxSpinCtrl* spin = m_spins[k - 1];
        int low = 0;
        if (k == BoundaryRows)
            low = m_spins[k - 2]->GetValue();  // the last boundary may equal the one below
        else if (k > 1)
            low = m_spins[k - 2]->GetValue() + 1;
        // An enabled row above caps this one; the last enabled row may go up to 255. With n = 4
        // and values 64, 128, 192, row 2 gets 65 to 191 and row 3 gets 129 to 255.
        int high = k < BoundaryRows && n > k + 1 ? m_spins[k]->GetValue() - 1 : 255;
        // Stored values that break the order give no room at all: the control
        // then holds its lower limit rather than an impossible range.
        low = std::clamp(low, 0, 255);
        high = std::clamp(high, low, 255);
        spin->SetRange(low, high);
    }
}

void MotorIndexSettingsDialog::OnOk(wxCommandEvent&) {
    ZoltConfig& config = zolt_.workingConfig;
    config.notchCount = m_notchCount->GetValue();
    // Disabled rows are stored too, with whatever their spin controls hold.
    for (int k = 1; k <= BoundaryRows; ++k) config.speedBoundaries[k - 1] = m_spins[k - 1]->GetValue();
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}
