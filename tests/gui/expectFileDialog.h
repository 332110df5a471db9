// Answers a file dialog in a test: sets the path (or cancels) through wx's
// modal dialog hook and keeps how the dialog asked.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include <functional>
#include <string>

namespace test {

struct SeenFileDialog {
    wxString title, wildcard;
    long style = 0;
    int shown = 0;
};

class ExpectFile : public wxExpectModalBase<wxFileDialog, ExpectFile> {
  public:
    // `during` runs once the path is set, before the dialog returns.
    ExpectFile(std::string path, SeenFileDialog* seen = nullptr, int answer = wxID_OK,
               std::function<void()> during = {})
        : path_(std::move(path)), seen_(seen), answer_(answer), during_(std::move(during)) {}

  protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        if (seen_) {
            seen_->title = dialog->GetMessage();
            seen_->wildcard = dialog->GetWildcard();
            seen_->style = dialog->GetWindowStyle();
            ++seen_->shown;
        }
        const wxString path = wxString::FromUTF8(path_);
        dialog->SetPath(path);
        // The GTK chooser selects a file only once it has read the file's
        // folder, which it does in the background: the event loop runs until
        // the chooser reports the path, or for a path it never takes, 5 s.
        if (dialog->GetPath() != path) {
            wxGUIEventLoop loop;
            wxTimer check;
            int ticks = 0;
            check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                if (dialog->GetPath() == path || ++ticks > 500) loop.Exit();
            });
            check.Start(10);
            loop.Run();
            check.Stop();
        }
        if (answer_ == wxID_OK) {
            EXPECT_EQ(dialog->GetPath(), path) << "the file dialog did not take the path";
        }
        if (during_) during_();
        return answer_;
    }

  private:
    std::string path_;
    SeenFileDialog* seen_;
    int answer_;
    std::function<void()> during_;
};

}  // namespace test
