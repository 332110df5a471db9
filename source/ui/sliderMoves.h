// Binding a handler to every way a slider can move.
#pragma once

#include <wx/event.h>
#include <wx/slider.h>

// Sends every move of the slider (arrow keys, page keys, Home and End, the
// thumb dragged and let go) to owner->handler.
template <typename Class, typename Owner>
void BindSliderMoves(wxSlider* slider, void (Class::*handler)(wxScrollEvent&), Owner* owner) {
    for (const wxEventTypeTag<wxScrollEvent>& type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
          wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        slider->Bind(type, handler, owner);
}
