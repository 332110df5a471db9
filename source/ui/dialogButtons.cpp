#include "ui/dialogButtons.h"

void AddOkCancelRow(wxDialog* dialog, wxSizer* sizer, wxButton** ok, wxButton** cancel) {
    auto* buttons = new wxStdDialogButtonSizer();
    *ok = new wxButton(dialog, wxID_OK);
    *cancel = new wxButton(dialog, wxID_CANCEL);
    buttons->AddButton(*ok);
    buttons->AddButton(*cancel);
    buttons->Realize();
    // Return in a field presses OK.
    (*ok)->SetDefault();
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);
}
