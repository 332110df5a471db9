/*
 * Binds wxEVT_CHAR_HOOK handlers to a dialog, so that they see a key before the focused control
 * does, and builds the button row that uses them. A handler that returns without Skip() consumes
 * the key. The two handlers claim different keys and skip the rest, so both can serve one dialog.
 */
#include "ui/dialogButtons.h"

#include <wx/bookctrl.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

namespace {

bool IsField(wxWindow* window) {
    if (dynamic_cast<wxSlider*>(window)) return true;
    if (!dynamic_cast<wxSpinCtrl*>(window) && !dynamic_cast<wxTextCtrl*>(window)) return false;
    return !window->HasFlag(wxTE_PROCESS_ENTER) && !window->HasFlag(wxTE_MULTILINE);
}

bool HasPages(wxWindow* window) {
    for (wxWindow* child : window->GetChildren())
        if (dynamic_cast<wxBookCtrlBase*>(child) || HasPages(child)) return true;
    return false;
}

}  // namespace

void KeepPageKeys(wxDialog* dialog) {
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const bool pageKey = key == WXK_PAGEDOWN || key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEDOWN ||
                             key == WXK_NUMPAD_PAGEUP;
        // Masking out Shift lets Ctrl+Shift+PageDown count as wxMOD_CONTROL, while
        // Ctrl+Alt+PageDown still differs and passes on. HasPages walks the window tree, so it is
        // tested last.
        if (!pageKey || (event.GetModifiers() & ~wxMOD_SHIFT) != wxMOD_CONTROL || HasPages(dialog)) {
            event.Skip();
            return;
        }
        // Swallowed: there is no page to turn.
    });
}

void PressDefaultOnReturn(wxDialog* dialog) {
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        auto* button = dynamic_cast<wxButton*>(dialog->GetDefaultItem());
        wxWindow* focus = wxWindow::FindFocus();
        if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.HasAnyModifiers() || !button ||
            !button->IsEnabled() || !focus || wxGetTopLevelParent(focus) != dialog || !IsField(focus)) {
            event.Skip();
            return;
        }
        // The press is a command event made by hand, so it reaches the handlers a click would and
        // can propagate from the button to the dialog.
        wxCommandEvent press(wxEVT_BUTTON, button->GetId());
        press.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(press);
    });
}

void AddOkCancelRow(wxDialog* dialog, wxSizer* sizer, wxButton** ok, wxButton** cancel) {
    auto* buttons = new wxStdDialogButtonSizer();
    *ok = new wxButton(dialog, wxID_OK);
    *cancel = new wxButton(dialog, wxID_CANCEL);
    buttons->AddButton(*ok);
    buttons->AddButton(*cancel);
    // Realize() arranges the buttons added so far, so it has to follow both AddButton calls.
    buttons->Realize();
    // Return in a field presses OK.
    (*ok)->SetDefault();
    PressDefaultOnReturn(dialog);
    KeepPageKeys(dialog);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 5);
}
