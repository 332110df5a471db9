/*
 * Finds a control that can take the keyboard focus by a depth-first search in child order, and
 * moves the focus there.
 */
#include "ui/keepFocus.h"

namespace {

bool TakesFocus(wxWindow* window) {
    return window && window->IsShownOnScreen() && window->IsEnabled() && window->CanAcceptFocusFromKeyboard();
}

}  // namespace

wxWindow* FirstFocusable(wxWindow* within) {
    // A hidden or disabled window rules out everything inside it as well.
    if (!within || !within->IsShownOnScreen() || !within->IsEnabled()) return nullptr;
    // A panel takes the focus only for want of children that do.
    if (TakesFocus(within) && within->GetChildren().empty()) return within;
    for (wxWindow* child : within->GetChildren()) {
        // Dialogs and frames can be children too, but they are windows of their own.
        if (child->IsTopLevel()) continue;
        if (wxWindow* found = FirstFocusable(child)) return found;
    }
    return TakesFocus(within) ? within : nullptr;
}

bool FocusOrFirst(wxWindow* window, wxWindow* fallback) {
    wxWindow* target = TakesFocus(window) ? window : FirstFocusable(fallback);
    if (!target) return false;
    target->SetFocus();
    return true;
}
