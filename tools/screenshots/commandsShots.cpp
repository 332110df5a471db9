// The window's own commands: offline mode, the About box, the command log
// after a load and the raw command dialog after a send.
#include <wx/msgdlg.h>
// (the generic dialog's header needs the base class from the one above)
#include <wx/generic/msgdlgg.h>

#include "application/qelUIApp.h"
#include "shots.h"
#include "ui/logDialog.h"
#include "ui/rawCommandDialog.h"

QEL_SCREENSHOTS("commands") {
    QELUIApp& f = session.Open();
    f.ToggleOfflineMode();
    session.Save(&f, "offline-mode");
    f.m_deviceList->SetSelection(2);
    wxCommandEvent select(wxEVT_LISTBOX, f.m_deviceList->GetId());
    select.SetInt(2);
    f.m_deviceList->HandleWindowEvent(select);
    session.Save(&f, "offline-mode-mini");

    // The toolkit's own message box cannot be closed from outside; its generic
    // twin carries the same caption, icon and text, and is saved and closed
    // from inside its modal loop.
    {
        wxGenericMessageDialog about(&f, QELUIApp::AboutText(), "About Qel", wxOK | wxICON_INFORMATION);
        about.CallAfter([&] {
            session.Save(&about, "about");
            about.EndModal(wxID_OK);
        });
        about.ShowModal();
    }

    QELUIApp& connected = session.Open();
    connected.OpenLogWindow();
    connected.RefreshDevices();
    auto* log = static_cast<LogDialog*>(connected.LogWindow());
    log->m_logText->ShowPosition(0);  // the headings of the load at the top
    log->Move(20, 20);
    session.Save(log, "log-window-after-load");
    log->Hide();

    RawCommandDialog raw(&connected);
    raw.m_commandText->ChangeValue("08 5A 4C 54 00");
    wxCommandEvent send(wxEVT_BUTTON, raw.m_sendButton->GetId());
    send.SetEventObject(raw.m_sendButton);
    raw.m_sendButton->HandleWindowEvent(send);
    session.SaveDialog(raw, "raw-command-after-send");
}
