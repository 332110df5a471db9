#include "ui/messageBox.h"

#include <wx/msgdlg.h>

namespace {

class TitledMessageDialog : public wxMessageDialog {
  public:
    using wxMessageDialog::wxMessageDialog;

    int ShowModal() override {
#ifdef __WXGTK__
        // The GTK box is made inside ShowModal and takes a caption equal to
        // the default one as "no title"; it gets its title once it is up.
        if (GetCaption() == wxString(wxMessageBoxCaptionStr))
            CallAfter([this] {
                if (GetHandle()) wxTopLevelWindow::SetTitle(GetCaption());
            });
#endif
        return wxMessageDialog::ShowModal();
    }
};

}  // namespace

int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
    TitledMessageDialog dialog(parent, text, caption, style);
    switch (dialog.ShowModal()) {
        case wxID_OK:
            return wxOK;
        case wxID_YES:
            return wxYES;
        case wxID_NO:
            return wxNO;
        case wxID_HELP:
            return wxHELP;
        default:
            return wxCANCEL;
    }
}
