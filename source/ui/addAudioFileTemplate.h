// Layout of the Add File dialog: the source path with its Browse button, the
// name on the device, the quality choice, the memory the file needs, a place
// for the memory gauge with its usage line, and OK / Cancel. The handlers here
// only let the event go on; AddAudioFileDialog overrides them.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class AddAudioFileTemplate : public wxDialog {
  public:
    AddAudioFileTemplate(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxS("Add File"),
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(475, 293),
                         long style = wxDEFAULT_DIALOG_STYLE);

    wxStaticText* m_fileLabel = nullptr;
    wxTextCtrl* m_pathText = nullptr;
    wxButton* m_browseButton = nullptr;
    wxStaticText* m_nameLabel = nullptr;
    wxTextCtrl* m_nameText = nullptr;
    wxStaticText* m_qualityLabel = nullptr;
    wxChoice* m_qualityChoice = nullptr;
    wxStaticText* m_memoryRequiredLabel = nullptr;
    wxStaticLine* m_line = nullptr;
    wxPanel* m_gaugePlaceholder = nullptr;
    wxStaticText* m_usageLabel = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

  protected:
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }
    virtual void OnBrowse(wxCommandEvent& event) { event.Skip(); }
    virtual void OnQualityChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOk(wxCommandEvent& event) { event.Skip(); }
};
