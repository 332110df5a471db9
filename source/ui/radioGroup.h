// A row of radio buttons that stands for one number: the index of the
// selected button.
#pragma once

#include <wx/radiobut.h>

#include <array>
#include <cstddef>

// Selects the button for `index`; a number outside the row selects the first.
template <std::size_t N>
void SelectRadio(const std::array<wxRadioButton*, N>& group, int index) {
    const bool inside = index >= 0 && static_cast<std::size_t>(index) < N;
    group[inside ? static_cast<std::size_t>(index) : 0]->SetValue(true);
}

// The index of the selected button, 0 when none is.
template <std::size_t N>
int SelectedRadio(const std::array<wxRadioButton*, N>& group) {
    for (std::size_t i = 0; i < N; ++i)
        if (group[i]->GetValue()) return static_cast<int>(i);
    return 0;
}
