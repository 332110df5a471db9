// Layout of the Motor Index Settings dialog: the notch count, then one row per
// speed boundary (label, slider, spin control) and OK / Cancel. Each row's
// slider and spin control carry their own ids so one handler serves them all.
// The handlers here only let the event go on; MotorIndexSettingsDialog
// overrides them.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>

constexpr int BoundaryRows = 7;
// Ids of row k (1 to 7): slider 1082 + 2k, spin control 1083 + 2k.
constexpr int BoundarySliderId(int row) {
    return 1082 + 2 * row;
}
constexpr int BoundarySpinId(int row) {
    return 1083 + 2 * row;
}

class MotorIndexSettingsTemplate : public wxDialog {
  public:
    MotorIndexSettingsTemplate(wxWindow* parent, wxWindowID id = wxID_ANY,
                               const wxString& title = wxS("Motor Index Settings"),
                               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                               long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

    wxStaticText* m_notchCountLabel = nullptr;
    wxSpinCtrl* m_notchCount = nullptr;
    wxStaticText* m_boundariesLabel = nullptr;
    // Index 0 is row 1 ("1-2").
    std::array<wxStaticText*, BoundaryRows> m_rowLabels{};
    std::array<wxSlider*, BoundaryRows> m_sliders{};
    std::array<wxSpinCtrl*, BoundaryRows> m_spins{};
    wxStaticLine* m_line = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

  protected:
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnNotchCountChanged(wxSpinEvent& event) { event.Skip(); }
    virtual void OnNotchCountEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void OnBoundarySlider(wxScrollEvent& event) { event.Skip(); }
    virtual void OnBoundarySpin(wxSpinEvent& event) { event.Skip(); }
    virtual void OnBoundaryEnter(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOk(wxCommandEvent& event) { event.Skip(); }
};
