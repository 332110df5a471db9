/*
 * Builds the controls top to bottom in one vertical sizer, then fits the window and connects the
 * events. The controls start with placeholder values; a derived dialog fills them in OnInitDialog
 * and reads them in OnOk. Both handlers are virtual, and binding the base member pointers still
 * reaches the overrides.
 */
#include "ui/bleSettingsTemplate.h"
#include "ui/dialogButtons.h"

#include <wx/sizer.h>

BLESettingsTemplate::BLESettingsTemplate(wxWindow* parent, wxWindowID id, const wxString& title,
                                         const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    m_radioLabel = new wxStaticText(this, wxID_ANY, wxS("Bluetooth Radio"));
    sizer->Add(m_radioLabel, 0, wxALL, 10);
    const wxString modeTexts[] = {wxS("Always On"), wxS("Disable after 1 minute of inactivity"),
                                  wxS("Disable after 5 minutes of inactivity"), wxS("Always Off")};
    for (size_t i = 0; i < m_radioMode.size(); ++i) {
        // wxRB_GROUP on the first button starts a new group and the later ones join it, so
        // selecting one clears the others. The texts must stay in the order of m_radioMode, since
        // they are paired by index.
        m_radioMode[i] = new wxRadioButton(this, wxID_ANY, modeTexts[i], wxDefaultPosition, wxDefaultSize,
                                           i == 0 ? wxRB_GROUP : 0);
        sizer->Add(m_radioMode[i], 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    }
    m_stopMotorsCheck = new wxCheckBox(this, wxID_ANY, wxS("Stop motors on Bluetooth disconnect"));
    sizer->Add(m_stopMotorsCheck, 0, wxALL, 10);

    m_powerLabel = new wxStaticText(this, wxID_ANY, wxS("Bluetooth Radio Power"));
    sizer->Add(m_powerLabel, 0, wxALL, 10);
    auto* power = new wxFlexGridSizer(2, 5, 10);
    // Column 1 holds the sliders, so they take up spare width while the labels keep theirs.
    power->AddGrowableCol(1);
    m_advertisingLabel = new wxStaticText(this, wxID_ANY, wxS("During Advertisement:"));
    power->Add(m_advertisingLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_advertisingSlider = new wxSlider(this, wxID_ANY, PowerSteps, 0, PowerSteps, wxDefaultPosition,
                                       wxSize(150, -1), wxSL_HORIZONTAL);
    power->Add(m_advertisingSlider, 1, wxEXPAND);
    m_connectedLabel = new wxStaticText(this, wxID_ANY, wxS("While Connected:"));
    power->Add(m_connectedLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_connectedSlider = new wxSlider(this, wxID_ANY, PowerSteps, 0, PowerSteps, wxDefaultPosition,
                                     wxSize(150, -1), wxSL_HORIZONTAL);
    power->Add(m_connectedSlider, 1, wxEXPAND);
    sizer->Add(power, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    m_line = new wxStaticLine(this, wxID_ANY);
    sizer->Add(m_line, 0, wxEXPAND | wxALL, 5);
    AddOkCancelRow(this, sizer, &m_okButton, &m_cancelButton);

    // Fitting measures the controls already in the sizer, so it comes after the last one is added,
    // and centring needs the final size.
    SetSizerAndFit(sizer);
    Centre(wxBOTH);

    Bind(wxEVT_INIT_DIALOG, &BLESettingsTemplate::OnInitDialog, this);
    // m_okButton is filled in by AddOkCancelRow, so this has to follow that call.
    m_okButton->Bind(wxEVT_BUTTON, &BLESettingsTemplate::OnOk, this);
}
