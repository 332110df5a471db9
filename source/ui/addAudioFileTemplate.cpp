/*
 * Builds the controls of the dialog in one constructor and connects their events. A vertical sizer
 * stacks the input grid, the memory text, the row kept for the gauge, the usage line and the
 * buttons. The derived dialog runs its constructor afterwards: it fills the quality choice and
 * puts its gauge into the row of the hidden placeholder. User actions then arrive through the
 * virtual handlers bound here.
 */
#include "ui/addAudioFileTemplate.h"
#include "ui/accessible.h"
#include "ui/dialogButtons.h"

AddAudioFileTemplate::AddAudioFileTemplate(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Zero rows means the grid grows as items are added, three cells to a row. A row without a
    // third control must add a spacer, or the next label would slide up into its last cell.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    grid->AddGrowableCol(1);

    m_fileLabel = new wxStaticText(this, wxID_ANY, wxS("File:"));
    grid->Add(m_fileLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pathText =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    m_pathText->SetMinSize(wxSize(300, -1));
    // Named here, not only through the label the toolkit ties to the field a
    // moment after the dialog shows.
    Accessible::SetName(m_pathText, Accessible::NameOfLabel(m_fileLabel->GetLabel()));
    grid->Add(m_pathText, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_browseButton = new wxButton(this, wxID_ANY, wxS("&Browse..."));
    grid->Add(m_browseButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_nameLabel = new wxStaticText(this, wxID_ANY, wxS("Name:"));
    grid->Add(m_nameLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_nameText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(150, -1));
    Accessible::SetName(m_nameText, Accessible::NameOfLabel(m_nameLabel->GetLabel()));
    grid->Add(m_nameText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->AddSpacer(0);

    m_qualityLabel = new wxStaticText(this, wxID_ANY, wxS("Quality:"));
    grid->Add(m_qualityLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_qualityChoice = new wxChoice(this, wxID_ANY);
    grid->Add(m_qualityChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    grid->AddSpacer(0);
    top->Add(grid, 0, wxEXPAND);

    m_memoryRequiredLabel = new wxStaticText(this, wxID_ANY, wxS("Memory Required:"));
    top->Add(m_memoryRequiredLabel, 0, wxEXPAND | wxALL, 5);
    m_line = new wxStaticLine(this, wxID_ANY);
    top->Add(m_line, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    auto* gaugeRow = new wxBoxSizer(wxHORIZONTAL);
    // The derived dialog asks this panel for its containing sizer and adds the gauge there, so the
    // panel has to stay in a row of its own.
    m_gaugePlaceholder = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 20));
    gaugeRow->Add(m_gaugePlaceholder, 1, wxEXPAND | wxALL, 5);
    top->Add(gaugeRow, 0, wxEXPAND);
    m_usageLabel = new wxStaticText(this, wxID_ANY, wxS("Used: Available: Total:"));
    top->Add(m_usageLabel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    top->AddStretchSpacer(1);

    AddOkCancelRow(this, top, &m_okButton, &m_cancelButton);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);
    // The file field only shows the path: the keyboard starts on Browse.
    m_browseButton->SetFocus();

    // The handlers are virtual, so an event reaches the override of the derived class although the
    // binding names this one.
    Bind(wxEVT_INIT_DIALOG, &AddAudioFileTemplate::OnInitDialog, this);
    m_browseButton->Bind(wxEVT_BUTTON, &AddAudioFileTemplate::OnBrowse, this);
    m_qualityChoice->Bind(wxEVT_CHOICE, &AddAudioFileTemplate::OnQualityChanged, this);
    m_okButton->Bind(wxEVT_BUTTON, &AddAudioFileTemplate::OnOk, this);
}
