// Layout of the File Attributes dialog: the speed index role of a file, a
// button to the motor index settings, and OK / Cancel. The handlers here only
// let the event go on; FileAttributesDialog overrides them.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

class FileAttributesTemplate : public wxDialog {
  public:
    FileAttributesTemplate(wxWindow* parent, wxWindowID id = wxID_ANY,
                           const wxString& title = wxS("File Attributes"),
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                           long style = wxDEFAULT_DIALOG_STYLE);

    wxStaticText* m_speedIndexLabel = nullptr;
    wxChoice* m_roleChoice = nullptr;
    wxButton* m_indexSettingsButton = nullptr;
    wxStaticLine* m_line = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

  protected:
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnIndexSettings(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOk(wxCommandEvent& event) { event.Skip(); }
};
