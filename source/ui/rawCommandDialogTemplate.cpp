/*
 * Builds a dialog with an editable command box above a read-only response box and two buttons at
 * the bottom right. Send goes through the virtual OnSend, so a derived class supplies the action.
 */
#include "ui/rawCommandDialogTemplate.h"

#include <wx/sizer.h>

#include "ui/accessible.h"

RawCommandDialogTemplate::RawCommandDialogTemplate(wxWindow* parent, wxWindowID id, const wxString& title,
                                                   const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    auto* main = new wxBoxSizer(wxVERTICAL);

    m_commandLabel = new wxStaticText(this, wxID_ANY, wxS("Command"));
    main->Add(m_commandLabel, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_commandText =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(400, 60), wxTE_MULTILINE);
    // The accessible name repeats the label's text, so the label has to be created first.
    Accessible::SetName(m_commandText, m_commandLabel->GetLabel());
    main->Add(m_commandText, 1, wxEXPAND | wxALL, 10);

    m_responseLabel = new wxStaticText(this, wxID_ANY, wxS("Response"));
    main->Add(m_responseLabel, 0, wxLEFT | wxRIGHT, 10);
    m_responseText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(400, 60),
                                    wxTE_MULTILINE | wxTE_READONLY);
    Accessible::SetName(m_responseText, m_responseLabel->GetLabel());
    main->Add(m_responseText, 1, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_sendButton = new wxButton(this, wxID_ANY, wxS("&Send"));
    buttons->Add(m_sendButton, 0, wxALL, 5);
    // wxID_OK makes wxDialog's own button handling close the dialog, so no handler is bound for
    // it.
    m_closeButton = new wxButton(this, wxID_OK, wxS("&Close"));
    buttons->Add(m_closeButton, 0, wxALL, 5);
    main->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 5);

    // Fitting comes after every control is added, and centring after fitting, since it needs the
    // final size.
    SetSizerAndFit(main);
    Centre(wxBOTH);

    m_sendButton->Bind(wxEVT_BUTTON, &RawCommandDialogTemplate::OnSend, this);
}
