/*
 * Creates the dialog's controls, arranges them in nested sizers and ties their events to the
 * virtual handlers. Controls are added row by row, the finished layout then sizes and centres the
 * window, and events are bound last, once the controls they need exist. Binding a base-class
 * member still reaches a derived class's override, because the call through it is virtual.
 */
#include "ui/motorIndexSettingsTemplate.h"
#include "ui/accessible.h"
#include "ui/dialogButtons.h"
#include "ui/sliderMoves.h"

#include <algorithm>

MotorIndexSettingsTemplate::MotorIndexSettingsTemplate(wxWindow* parent, wxWindowID id, const wxString& title,
                                                       const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    // Spin controls are 60 pixels wide where the toolkit draws them that
    // narrow; GTK's need room for both of their buttons.
    auto atLeast60 = [](wxSpinCtrl* spin) {
        // A best width of 45 gives 60, while one of 110 stays 110; -1 leaves the height to the
        // control.
        spin->SetInitialSize(wxSize(std::max(60, spin->GetBestSize().x), -1));
        return spin;
    };
    static const char* const rowNames[BoundaryRows] = {"1-2", "2-3", "3-4", "4-5", "5-6", "6-7", "7-8"};
    // Without wxTE_PROCESS_ENTER the fields would send no wxEVT_TEXT_ENTER, and the Enter handlers
    // bound below would not run.
    const long spinStyle = wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER;
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* countRow = new wxBoxSizer(wxHORIZONTAL);
    m_notchCountLabel = new wxStaticText(this, wxID_ANY, wxS("Notch Count:"));
    countRow->Add(m_notchCountLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Eight notches, the upper limit, have seven boundaries between them, one for each of the
    // BoundaryRows rows.
    m_notchCount = atLeast60(
        new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(60, -1), spinStyle, 1, 8, 1));
    Accessible::SetName(m_notchCount, Accessible::NameOfLabel(m_notchCountLabel->GetLabel()));
    countRow->Add(m_notchCount, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(countRow, 0, wxEXPAND);

    m_boundariesLabel = new wxStaticText(this, wxID_ANY, wxS("Speed Boundaries"));
    top->Add(m_boundariesLabel, 0, wxALL, 5);

    auto* grid = new wxFlexGridSizer(BoundaryRows, 3, 0, 0);
    // Column 1 holds the sliders, so they take the extra width when the dialog is widened.
    grid->AddGrowableCol(1);
    for (int k = 1; k <= BoundaryRows; ++k) {
        int i = k - 1;
        m_rowLabels[i] = new wxStaticText(this, wxID_ANY, rowNames[i]);
        grid->Add(m_rowLabels[i], 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        m_sliders[i] = new wxSlider(this, BoundarySliderId(k), 0, 0, 255, wxDefaultPosition, wxSize(200, -1));
        grid->Add(m_sliders[i], 1, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);
        m_spins[i] = atLeast60(new wxSpinCtrl(this, BoundarySpinId(k), wxEmptyString, wxDefaultPosition,
                                              wxSize(60, -1), spinStyle, 0, 255, 0));
        // Each row's slider and field set the boundary between two notches.
        const wxString boundary = wxString::Format("Speed boundary %s", rowNames[i]);
        Accessible::SetName(m_sliders[i], boundary);
        Accessible::SetName(m_spins[i], boundary);
        grid->Add(m_spins[i], 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    }
    top->Add(grid, 1, wxEXPAND);

    m_line = new wxStaticLine(this, wxID_ANY);
    top->Add(m_line, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    // m_okButton has to be filled in here, as the last Bind below goes through it.
    AddOkCancelRow(this, top, &m_okButton, &m_cancelButton);

    SetSizerAndFit(top);
    Centre(wxBOTH);

    // wxEVT_INIT_DIALOG arrives when the dialog is shown, after the derived constructor has
    // finished, so an override may use the derived class's own members.
    Bind(wxEVT_INIT_DIALOG, &MotorIndexSettingsTemplate::OnInitDialog, this);
    m_notchCount->Bind(wxEVT_SPINCTRL, &MotorIndexSettingsTemplate::OnNotchCountChanged, this);
    m_notchCount->Bind(wxEVT_TEXT_ENTER, &MotorIndexSettingsTemplate::OnNotchCountEnter, this);
    for (int i = 0; i < BoundaryRows; ++i) {
        BindSliderMoves(m_sliders[i], &MotorIndexSettingsTemplate::OnBoundarySlider, this);
        m_spins[i]->Bind(wxEVT_SPINCTRL, &MotorIndexSettingsTemplate::OnBoundarySpin, this);
        m_spins[i]->Bind(wxEVT_TEXT_ENTER, &MotorIndexSettingsTemplate::OnBoundaryEnter, this);
    }
    m_okButton->Bind(wxEVT_BUTTON, &MotorIndexSettingsTemplate::OnOk, this);
}
