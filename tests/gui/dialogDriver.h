// Drives a modal dialog of the program from a test: wx's modal dialog hook
// hands the dialog over instead of running its modal loop; the script clicks
// and types like a user, and the dialog's own OK or Cancel decides the result.
#pragma once

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include <functional>

namespace test {

// Sends a click to a button as the toolkit would.
inline void Click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->HandleWindowEvent(event);
}

template <class T>
class DriveDialog : public wxExpectModalBase<T, DriveDialog<T>> {
  public:
    explicit DriveDialog(std::function<void(T&)> script) : script_(std::move(script)) {}

  protected:
    int OnInvoked(T* dialog) const override {
        dialog->SetReturnCode(0);
        dialog->InitDialog();  // what ShowModal would send first
        if (script_) script_(*dialog);
        int code = dialog->GetReturnCode();
        return code ? code : wxID_CANCEL;
    }

  private:
    std::function<void(T&)> script_;
};

// Runs `script` on `dialog` as if it had been shown modally; returns the result.
template <class T>
int RunDialog(T& dialog, std::function<void(T&)> script) {
    int result = 0;
    wxTEST_DIALOG(result = dialog.ShowModal(), DriveDialog<T>(std::move(script)));
    return result;
}

}  // namespace test
