#include "ui/tabOrder.h"

#include <wx/event.h>
#include <wx/panel.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>

namespace {

void CollectStops(wxWindow* parent, std::vector<wxWindow*>& stops) {
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown() || !child->IsEnabled()) continue;
        // A panel is a container, never a stop of its own: its controls are.
        if (!child->GetChildren().empty() || dynamic_cast<wxPanel*>(child) != nullptr) {
            CollectStops(child, stops);
        } else if (child->CanAcceptFocusFromKeyboard()) {
            stops.push_back(child);
        }
    }
}

// The stop that holds the keyboard: the focused window or the stop it is part of.
std::vector<wxWindow*>::const_iterator Current(const std::vector<wxWindow*>& stops, wxWindow* focus) {
    for (wxWindow* w = focus; w && !w->IsTopLevel(); w = w->GetParent()) {
        const auto found = std::find(stops.begin(), stops.end(), w);
        if (found != stops.end()) return found;
    }
    return stops.end();
}

}  // namespace

std::vector<wxWindow*> TabStops(wxWindow* root) {
    std::vector<wxWindow*> stops;
    CollectStops(root, stops);
    return stops;
}

void KeepTabInTreeOrder(wxWindow* window) {
    window->Bind(wxEVT_CHAR_HOOK, [window](wxKeyEvent& event) {
        const int modifiers = event.GetModifiers() & ~wxMOD_SHIFT;
        if (event.GetKeyCode() != WXK_TAB || modifiers != wxMOD_NONE) {
            event.Skip();
            return;
        }
        wxWindow* focus = wxWindow::FindFocus();
        const std::vector<wxWindow*> stops = TabStops(window);
        // A key from another window (a dialog opened over this one) is not ours.
        if (stops.empty() || (focus && wxGetTopLevelParent(focus) != window)) {
            event.Skip();
            return;
        }
        const auto current = Current(stops, focus);
        const size_t count = stops.size();
        size_t next = 0;
        if (current == stops.end()) {
            next = event.ShiftDown() ? count - 1 : 0;
        } else {
            const auto at = static_cast<size_t>(current - stops.begin());
            next = event.ShiftDown() ? (at + count - 1) % count : (at + 1) % count;
        }
        stops[next]->SetFocus();
    });
}
