/*
 * Builds the log window: the text takes all the spare height, the buttons sit below it at the
 * right, and both call virtual handlers.
 */
#include "ui/logDialogTemplate.h"

#include <wx/font.h>
#include <wx/sizer.h>

#include "ui/accessible.h"

LogTemplate::LogTemplate(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    auto* main = new wxBoxSizer(wxVERTICAL);

    m_logText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    Accessible::SetName(m_logText, wxS("Command log"));
    // Hex dumps line up in a fixed-width font.
    m_logText->SetFont(wxFontInfo(m_logText->GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE));
    main->Add(m_logText, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_clearButton = new wxButton(this, wxID_ANY, wxS("Clear"));
    buttons->Add(m_clearButton, 0, wxALL, 5);
    // With wxID_OK, wxDialog's own button handling closes the window once OnCloseLog skips the
    // event.
    m_closeButton = new wxButton(this, wxID_OK, wxS("Close"));
    buttons->Add(m_closeButton, 0, wxALL, 5);
    main->Add(buttons, 0, wxALIGN_RIGHT);

    // SetSizer without fitting keeps the size given to the constructor; fitting would resize the
    // window to the controls' own best size.
    SetSizer(main);
    Layout();

    m_clearButton->Bind(wxEVT_BUTTON, &LogTemplate::OnClear, this);
    m_closeButton->Bind(wxEVT_BUTTON, &LogTemplate::OnCloseLog, this);
}
