// Layout of the command log window (LogTemplate): a read-only text that grows
// with the window, and the Clear and Close buttons under it.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

class LogTemplate : public wxDialog {
  public:
    explicit LogTemplate(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxS("Log"),
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(560, 420),
                         long style = wxDEFAULT_DIALOG_STYLE);

    wxTextCtrl* m_logText = nullptr;
    wxButton* m_clearButton = nullptr;
    wxButton* m_closeButton = nullptr;

  protected:
    virtual void OnClear(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCloseLog(wxCommandEvent& event) { event.Skip(); }
};
