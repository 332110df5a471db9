/*
 * Builds the dialog's controls from top to bottom with sizers, then connects its events to virtual
 * handlers. The choice is created without entries, so the code that uses this layout has to fill
 * it before a role can be picked.
 */
#include "ui/fileAttributesTemplate.h"
#include "ui/dialogButtons.h"

FileAttributesTemplate::FileAttributesTemplate(wxWindow* parent, wxWindowID id, const wxString& title,
                                               const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* roleRow = new wxBoxSizer(wxHORIZONTAL);
    m_speedIndexLabel = new wxStaticText(this, wxID_ANY, wxS("Speed Index:"));
    roleRow->Add(m_speedIndexLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_roleChoice = new wxChoice(this, wxID_ANY);
    m_roleChoice->SetMinSize(wxSize(150, -1));
    roleRow->Add(m_roleChoice, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(roleRow, 0, wxEXPAND | wxALL, 5);

    m_indexSettingsButton = new wxButton(this, wxID_ANY, wxS("Index Settings..."));
    top->Add(m_indexSettingsButton, 0, wxALL, 10);

    m_line = new wxStaticLine(this, wxID_ANY);
    top->Add(m_line, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    AddOkCancelRow(this, top, &m_okButton, &m_cancelButton);

    SetSizerAndFit(top);
    Centre(wxBOTH);

    // Bound through pointers to virtual members, so an override in a derived class runs even
    // though the binding happens in the base constructor.
    Bind(wxEVT_INIT_DIALOG, &FileAttributesTemplate::OnInitDialog, this);
    m_indexSettingsButton->Bind(wxEVT_BUTTON, &FileAttributesTemplate::OnIndexSettings, this);
    m_okButton->Bind(wxEVT_BUTTON, &FileAttributesTemplate::OnOk, this);
}
