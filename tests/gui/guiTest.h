// Helpers shared by the GUI test programs. guiTestMain.cpp brings wx up (a plain
// wxApp, the PNG handler) before the tests run and shuts it down afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/evtloop.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test {

// Sends the command event a control sends after the user changed it.
inline void SendCommand(wxWindow* control, wxEventType type, int value) {
    wxCommandEvent event(type, control->GetId());
    event.SetInt(value);
    event.SetEventObject(control);
    control->HandleWindowEvent(event);
}

// Picks an entry of a choice as the user would: the selection, then its event.
inline void Choose(wxChoice* choice, int index) {
    choice->SetSelection(index);
    SendCommand(choice, wxEVT_CHOICE, index);
}

// Picks a radio button as the user would: the button, then its event.
inline void Choose(wxRadioButton* radio) {
    radio->SetValue(true);
    SendCommand(radio, wxEVT_RADIOBUTTON, 1);
}

// Ticks or clears a check box as the user would: the value, then its event.
inline void Check(wxCheckBox* box, bool checked) {
    box->SetValue(checked);
    SendCommand(box, wxEVT_CHECKBOX, checked);
}

// Types a value into a spin field: the field reports it as its arrows do, or
// with `enter`, as Enter pressed in it does.
inline void Type(wxSpinCtrl* spin, int value, bool enter = false) {
    spin->SetValue(value);
    if (enter) {
        wxCommandEvent event(wxEVT_TEXT_ENTER, spin->GetId());
        event.SetEventObject(spin);
        spin->HandleWindowEvent(event);
    } else {
        wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
        event.SetPosition(spin->GetValue());
        event.SetEventObject(spin);
        spin->HandleWindowEvent(event);
    }
}

// Drags a slider's thumb to `position`: the step reaches the handlers as it
// does while the thumb moves.
inline void Slide(wxSlider* slider, int position) {
    slider->SetValue(position);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), position);
    event.SetEventObject(slider);
    slider->HandleWindowEvent(event);
}

// A wrapped text with its line breaks read as spaces.
inline wxString Flat(wxString text) {
    text.Replace("\n", " ");
    return text;
}

// Turns wx assertions (an unexpected or missing dialog among them) into test failures.
inline void FailOnWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                           const wxString& msg) {
    ADD_FAILURE() << "wx assertion at " << file << ":" << line << " in " << func << ": " << cond << " "
                  << msg;
}

// While it lives, wx assertions fail the test instead of showing the toolkit's
// own message box.
class WxAssertsFail {
  public:
    WxAssertsFail() : previous_(wxSetAssertHandler(FailOnWxAssert)) {}
    ~WxAssertsFail() { wxSetAssertHandler(previous_); }
    WxAssertsFail(const WxAssertsFail&) = delete;
    WxAssertsFail& operator=(const WxAssertsFail&) = delete;

  private:
    wxAssertHandler_t previous_;
};

// Gives an environment variable a value while it lives (TMPDIR, where the
// program puts its temporary files), then puts back what was there.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Lets wx handle what is queued: pending events, size and paint events, idle.
inline void ProcessPendingEvents(int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// Every shown static text inside `root` is at least as large as its text in its
// own font, so nothing is cut off. Texts with a fixed size of their own (those
// that shorten themselves with "...", the dB values) are left out.
inline void ExpectTextsFit(wxWindow* root) {
    for (wxWindow* child : root->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) continue;
        ExpectTextsFit(child);
        auto* text = dynamic_cast<wxStaticText*>(child);
        if (!text || text->GetLabelText().empty() || text->HasFlag(wxST_NO_AUTORESIZE)) continue;
        wxSize needed;
        for (const wxString& line : wxSplit(text->GetLabelText(), '\n', '\0')) {
            const wxSize extent = text->GetTextExtent(line.empty() ? wxString(" ") : line);
            needed.x = std::max(needed.x, extent.x);
            needed.y += extent.y;
        }
        const wxSize size = text->GetSize();
        EXPECT_TRUE(size.x >= needed.x && size.y >= needed.y)
            << "'" << text->GetLabelText() << "' is " << size.x << "x" << size.y << ", its text needs "
            << needed.x << "x" << needed.y;
    }
}

// Every shown check box, radio button and button inside `root` has at least the
// size it asks for, so none is squeezed.
inline void ExpectControlsWhole(wxWindow* root) {
    for (wxWindow* child : root->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) continue;
        ExpectControlsWhole(child);
        if (!dynamic_cast<wxCheckBox*>(child) && !dynamic_cast<wxRadioButton*>(child) &&
            !dynamic_cast<wxButton*>(child))
            continue;
        const wxSize size = child->GetSize(), best = child->GetBestSize();
        EXPECT_TRUE(size.x >= best.x && size.y >= best.y)
            << "'" << child->GetLabel() << "' is " << size.x << "x" << size.y << ", it needs " << best.x
            << "x" << best.y;
    }
}

// What `run` writes to the standard error stream (where the toolkit reports
// layout faults such as controls given a negative size).
inline std::string StandardErrorOf(const std::function<void()>& run) {
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    if (!capture) return "(cannot capture)";
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    run();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::rewind(capture);
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, capture)) > 0;) text.append(buffer, n);
    std::fclose(capture);
    return text;
}

// The controls of `root` a user can work from the keyboard, in the order of
// the window tree: shown, enabled, of the kinds that take input. Of a radio
// group only the chosen button is a stop (the arrow keys move within the group).
inline void CollectWorkable(wxWindow* root, std::vector<wxWindow*>& out) {
    for (wxWindow* child : root->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown() || !child->IsEnabled()) continue;
        CollectWorkable(child, out);
        if (auto* radio = dynamic_cast<wxRadioButton*>(child)) {
            if (radio->GetValue()) out.push_back(child);
        } else if (dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child) ||
                   dynamic_cast<wxTextCtrl*>(child) || dynamic_cast<wxSpinCtrl*>(child) ||
                   dynamic_cast<wxSlider*>(child) || dynamic_cast<wxListBox*>(child) ||
                   dynamic_cast<wxListCtrl*>(child) || dynamic_cast<wxDataViewCtrl*>(child) ||
                   dynamic_cast<wxChoice*>(child)) {
            out.push_back(child);
        }
    }
}

inline wxString Describe(wxWindow* w) {
    return wxString::Format("%s '%s' id %d", w->GetClassInfo()->GetClassName(), w->GetLabel(), w->GetId());
}

// Whether `b` comes after `a` in reading order: on a later row, or on the
// same row further right.
inline bool ReadsAfter(wxWindow* a, wxWindow* b) {
    const wxRect ra = a->GetScreenRect(), rb = b->GetScreenRect();
    const bool sameRow = rb.GetTop() < ra.GetBottom() && ra.GetTop() < rb.GetBottom();
    return sameRow ? rb.GetLeft() > ra.GetLeft() : rb.GetTop() >= ra.GetBottom();
}

// The windows the Tab key visits, pressed on the real keyboard path, from
// `start` until the focus comes back to where it began (or `limit` presses).
inline std::vector<wxWindow*> TabWalk(wxWindow* start, int limit = 80) {
    std::vector<wxWindow*> seen;
    // Without a window manager the keyboard goes to the window under the
    // pointer.
    wxUIActionSimulator keys;
    keys.MouseMove(wxGetTopLevelParent(start)->GetScreenRect().GetPosition() + wxPoint(2, 2));
    ProcessPendingEvents();
    start->SetFocus();
    ProcessPendingEvents();
    for (int i = 0; i < limit; ++i) {
        wxWindow* focus = wxWindow::FindFocus();
        if (!focus || (!seen.empty() && focus == seen.front())) break;
        seen.push_back(focus);
        keys.Char(WXK_TAB);
        ProcessPendingEvents();
    }
    return seen;
}

}  // namespace test
