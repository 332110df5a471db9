/*
 * Lays out two radio groups, a line and the OK and Cancel row in one vertical sizer, then binds
 * the virtual handlers. A button's place in its array stands for a mode number, so texts, arrays
 * and configuration values have to keep the same order.
 */
#include "ui/irSettingsTemplate.h"
#include "ui/dialogButtons.h"

#include <wx/sizer.h>

IRSettingsTemplate::IRSettingsTemplate(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    m_sensorLabel = new wxStaticText(this, wxID_ANY, wxS("IR Sensor"));
    sizer->Add(m_sensorLabel, 0, wxALL, 10);
    const wxString sensorTexts[] = {wxS("Always On"), wxS("Disable after 1 minute of inactivity"),
                                    wxS("Disable after 5 minutes of inactivity"), wxS("Always Off")};
    // The array's size drives the loop, so sensorTexts needs an entry for each of its four
    // buttons. wxRB_GROUP on the first one starts the group.
    for (size_t i = 0; i < m_sensorMode.size(); ++i) {
        m_sensorMode[i] = new wxRadioButton(this, wxID_ANY, sensorTexts[i], wxDefaultPosition, wxDefaultSize,
                                            i == 0 ? wxRB_GROUP : 0);
        sizer->Add(m_sensorMode[i], 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    }

    m_lockoutLabel = new wxStaticText(this, wxID_ANY, wxS("Default IR Lockout Toggle"));
    sizer->Add(m_lockoutLabel, 0, wxALL, 10);
    const wxString lockoutTexts[] = {wxS("Disabled"), wxS("4 double buttons taps on channel 1"),
                                     wxS("4 double button taps on any channel")};
    // wxRB_GROUP on the first button starts a second group here; without it these three would join
    // the sensor buttons, and choosing a lockout mode would clear the sensor mode.
    for (size_t i = 0; i < m_lockoutMode.size(); ++i) {
        m_lockoutMode[i] = new wxRadioButton(this, wxID_ANY, lockoutTexts[i], wxDefaultPosition,
                                             wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        sizer->Add(m_lockoutMode[i], 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    }

    m_line = new wxStaticLine(this, wxID_ANY);
    sizer->Add(m_line, 0, wxEXPAND | wxALL, 5);
    AddOkCancelRow(this, sizer, &m_okButton, &m_cancelButton);

    SetSizerAndFit(sizer);
    Centre(wxBOTH);

    Bind(wxEVT_INIT_DIALOG, &IRSettingsTemplate::OnInitDialog, this);
    m_okButton->Bind(wxEVT_BUTTON, &IRSettingsTemplate::OnOk, this);
}
