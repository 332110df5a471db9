// The keyboard focus across a command that takes it away: a dialog, a
// progress window that disables the window, a page rebuilt under it.
#pragma once

#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <utility>

// The first control inside `within` (itself included) that takes the focus
// from the keyboard, or nullptr.
wxWindow* FirstFocusable(wxWindow* within);

// Gives the focus to `window` if it can take it (shown, enabled, a keyboard
// stop); otherwise to the first control of `fallback` that can. True when
// one of them has it.
bool FocusOrFirst(wxWindow* window, wxWindow* fallback);

// Remembers where the focus is and puts it back when it ends: on the same
// control if it is still there to take it, else on the first control of the
// window `fallback` names then.
class KeepFocus {
  public:
    // `fallback` is asked when the focus is given back.
    template <typename Fallback>
    explicit KeepFocus(Fallback fallback) : had_(wxWindow::FindFocus()), fallback_(std::move(fallback)) {}
    ~KeepFocus() { FocusOrFirst(had_.get(), fallback_()); }
    KeepFocus(const KeepFocus&) = delete;
    KeepFocus& operator=(const KeepFocus&) = delete;

  private:
    wxWeakRef<wxWindow> had_;
    std::function<wxWindow*()> fallback_;
};
