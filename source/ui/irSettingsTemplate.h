// Layout of the IR settings dialog: the sensor's power behaviour and the IR
// lockout toggle, each a group of radio buttons, then OK and Cancel.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <array>

class IRSettingsTemplate : public wxDialog {
  public:
    explicit IRSettingsTemplate(wxWindow* parent, wxWindowID id = wxID_ANY,
                                const wxString& title = wxS("IR Settings"),
                                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                                long style = wxDEFAULT_DIALOG_STYLE);

    wxStaticText* m_sensorLabel = nullptr;
    // In irSensorMode order: always on, off after 1 minute, after 5 minutes, always off.
    std::array<wxRadioButton*, 4> m_sensorMode{};
    wxStaticText* m_lockoutLabel = nullptr;
    // In irLockoutMode order: disabled, channel 1, any channel.
    std::array<wxRadioButton*, 3> m_lockoutMode{};
    wxStaticLine* m_line = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

  protected:
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnOk(wxCommandEvent& event) { event.Skip(); }
};
