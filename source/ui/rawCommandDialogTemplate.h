// Layout of the raw command dialog: the command text, the response text and
// the Send and Close buttons.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class RawCommandDialogTemplate : public wxDialog {
  public:
    explicit RawCommandDialogTemplate(wxWindow* parent, wxWindowID id = wxID_ANY,
                                      const wxString& title = wxS("Raw Command"),
                                      const wxPoint& pos = wxDefaultPosition,
                                      const wxSize& size = wxDefaultSize,
                                      long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

    wxStaticText* m_commandLabel = nullptr;
    wxTextCtrl* m_commandText = nullptr;
    wxStaticText* m_responseLabel = nullptr;
    wxTextCtrl* m_responseText = nullptr;
    wxButton* m_sendButton = nullptr;
    wxButton* m_closeButton = nullptr;

  protected:
    virtual void OnSend(wxCommandEvent& event) { event.Skip(); }
};
