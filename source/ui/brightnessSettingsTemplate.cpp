/*
 * Builds a two-column grid of labelled sliders, "All" first and then the channels, above the OK
 * and Cancel row. One local helper makes every row, so the sliders share the same range and the
 * same starting position. The events are bound last, once the controls they refer to exist, and
 * reach a derived dialog through the virtual handlers.
 */
#include "ui/brightnessSettingsTemplate.h"
#include "ui/accessible.h"
#include "ui/dialogButtons.h"
#include "ui/sliderMoves.h"

#include <wx/sizer.h>

BrightnessSettingsTemplate::BrightnessSettingsTemplate(wxWindow* parent, wxWindowID id, const wxString& title,
                                                       const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    m_introText = new wxStaticText(this, wxID_ANY, wxS("Set the default startup brightess for each light channel."));
    sizer->Add(m_introText, 0, wxALL, 10);

    auto* grid = new wxFlexGridSizer(2, 4, 10);
    grid->AddGrowableCol(1);
    // Adds a label and its slider as one grid row, handing the label back through labelOut and
    // returning the slider. The grid fills cell by cell, so the label must be added first.
    auto addRow = [&](const wxString& label, wxStaticText** labelOut) {
        *labelOut = new wxStaticText(this, wxID_ANY, label);
        grid->Add(*labelOut, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
        auto* slider = new wxSlider(this, wxID_ANY, SliderMax / 2, 0, SliderMax, wxDefaultPosition,
                                    wxSize(200, -1), wxSL_HORIZONTAL);
        grid->Add(slider, 1, wxEXPAND);
        // The visible label is too short to stand alone, so the slider gets a fuller name, such as
        // "Light 1" or "All lights".
        Accessible::SetName(slider,
                            label == wxS("All") ? wxString(wxS("All lights")) : wxS("Light ") + label);
        return slider;
    };
    m_allSlider = addRow(wxS("All"), &m_allLabel);
    const wxString channelNames[ChannelCount] = {wxS("1"), wxS("2"), wxS("3"), wxS("4"), wxS("5"),
                                                 wxS("6"), wxS("7"), wxS("8"), wxS("A"), wxS("B")};
    for (int i = 0; i < ChannelCount; ++i) m_channelSliders[i] = addRow(channelNames[i], &m_channelLabels[i]);
    sizer->Add(grid, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    m_line = new wxStaticLine(this, wxID_ANY);
    sizer->Add(m_line, 0, wxEXPAND | wxALL, 5);
    AddOkCancelRow(this, sizer, &m_okButton, &m_cancelButton);

    // This also makes the fitted size the minimum, so dragging the resizable border cannot cut
    // controls off.
    SetSizerAndFit(sizer);
    Centre(wxBOTH);

    Bind(wxEVT_INIT_DIALOG, &BrightnessSettingsTemplate::OnInitDialog, this);
    BindSliderMoves(m_allSlider, &BrightnessSettingsTemplate::OnAllChanged, this);
    m_okButton->Bind(wxEVT_BUTTON, &BrightnessSettingsTemplate::OnOk, this);
}
