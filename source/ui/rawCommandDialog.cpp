#include "ui/rawCommandDialog.h"

#include "base/text.h"
#include "device/rawCommand.h"

RawCommandDialog::RawCommandDialog(wxWindow* parent) : RawCommandDialogTemplate(parent) {}

void RawCommandDialog::OnSend(wxCommandEvent&) {
    // Device index 0 of the command channel: the first Zolt discovery found,
    // whichever one the main window shows.
    std::string response;
    SendRawCommand(0, m_commandText->GetValue().utf8_string(), response);
    m_responseText->ChangeValue(wxString(ToWide(response)));
}
