/*
 * Converts startup brightness between stored values and slider positions, on loading and on OK.
 * While the dialog is open, moving the "All" slider overwrites the channel sliders, but moving a
 * channel slider does not move "All". OnOk therefore reads the channel sliders alone and works out
 * afresh whether they share one value.
 */
#include "ui/brightnessSettingsDialog.h"

#include <algorithm>

#include "device/zolt.h"

namespace {

constexpr unsigned StoredMax = 255;

}  // namespace

BrightnessSettingsDialog::BrightnessSettingsDialog(wxWindow* parent, Zolt& zolt)
    : BrightnessSettingsTemplate(parent), zolt_(zolt) {
    SetTitle(wxS("Startup Brightness Settings"));
}

void BrightnessSettingsDialog::OnInitDialog(wxInitDialogEvent& event) {
    const ZoltConfig& config = zolt_.workingConfig;
    const unsigned max = static_cast<unsigned>(m_allSlider->GetMax());
    // The division rounds down: with a maximum of 100, 255 becomes 100 and 128 becomes 50.
    auto position = [max](int stored) { return static_cast<int>(static_cast<unsigned>(stored) * max / StoredMax); };

    // A nonzero common value takes precedence, and the channel values are then not looked at.
    if (config.startupBrightnessAll != 0) {
        int common = position(config.startupBrightnessAll);
        for (wxSlider* slider : m_channelSliders) slider->SetValue(common);
        m_allSlider->SetValue(common);
    } else {
        for (size_t i = 0; i < m_channelSliders.size(); ++i)
            m_channelSliders[i]->SetValue(position(config.startupBrightness[i]));
        const auto& values = config.startupBrightness;
        bool equal = std::all_of(values.begin(), values.end(), [&](int v) { return v == values[0]; });
        // Differing channels leave "All" at 0. SetValue sends no scroll event, so this does not
        // reset the channel sliders.
        m_allSlider->SetValue(equal ? position(values[0]) : 0);
    }
    event.Skip();
}

void BrightnessSettingsDialog::OnAllChanged(wxScrollEvent& event) {
    const int value = m_allSlider->GetValue();
    for (wxSlider* slider : m_channelSliders) slider->SetValue(value);
    event.Skip();
}

void BrightnessSettingsDialog::OnOk(wxCommandEvent&) {
    ZoltConfig& config = zolt_.workingConfig;
    const unsigned max = static_cast<unsigned>(m_allSlider->GetMax());
    auto stored = [max](int position) { return static_cast<int>(static_cast<unsigned>(position) * StoredMax / max); };

    for (size_t i = 0; i < m_channelSliders.size(); ++i)
        config.startupBrightness[i] = stored(m_channelSliders[i]->GetValue());
    const int first = m_channelSliders[0]->GetValue();
    bool equal =
        std::all_of(m_channelSliders.begin(), m_channelSliders.end(), [&](wxSlider* s) { return s->GetValue() == first; });
    // With every slider at 0 this also stores 0; the next load then compares the channels, finds
    // them equal and shows 0 everywhere.
    config.startupBrightnessAll = equal ? stored(first) : 0;
    EndDialog(wxID_OK);
}
