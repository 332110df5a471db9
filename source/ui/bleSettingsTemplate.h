// Layout of the Bluetooth settings dialog: the radio's power behaviour, the
// stop-on-disconnect box and the two transmit power sliders, then OK and Cancel.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <array>

class BLESettingsTemplate : public wxDialog {
  public:
    explicit BLESettingsTemplate(wxWindow* parent, wxWindowID id = wxID_ANY,
                                 const wxString& title = wxS("Bluetooth Settings"),
                                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                                 long style = wxDEFAULT_DIALOG_STYLE);

    static constexpr int PowerSteps = 5;  // slider range 0..5

    wxStaticText* m_radioLabel = nullptr;
    // In bleRadioMode order: always on, off after 1 minute, after 5 minutes, always off.
    std::array<wxRadioButton*, 4> m_radioMode{};
    wxCheckBox* m_stopMotorsCheck = nullptr;
    wxStaticText* m_powerLabel = nullptr;
    wxStaticText* m_advertisingLabel = nullptr;
    wxSlider* m_advertisingSlider = nullptr;
    wxStaticText* m_connectedLabel = nullptr;
    wxSlider* m_connectedSlider = nullptr;
    wxStaticLine* m_line = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

  protected:
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnOk(wxCommandEvent& event) { event.Skip(); }
};
