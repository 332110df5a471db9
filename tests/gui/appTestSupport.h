// Shared pieces of the main window tests: the window on a simulated bus,
// message boxes answered through wx's modal dialog hook, a progress recorder.
#pragma once

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/testing.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "application/myApp.h"
#include "application/qelUIApp.h"
#include "base/progress.h"
#include "device/recoveryStore.h"
#include "guiTest.h"
#include "model/zoltConfig.h"
#include "support/simFixture.h"

namespace test {

// A simulated Zolt with its own name and serial number.
inline sim::SimConfig NamedZolt(const std::string& name, uint32_t serial = 0x1A2B3C4D) {
    sim::SimConfig c;
    c.deviceName = name;
    c.serialNumber = serial;
    return c;
}

// What a message box showed.
struct SeenMessage {
    wxString caption;
    wxString message;
    long style = 0;  // the buttons and icon asked for
    int shown = 0;
};

// Answers one message box with a button id (wxID_OK, wxID_YES, ...), keeps
// what it showed and runs `during` while it is up.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
  public:
    ExpectMessage(int answer, SeenMessage* seen = nullptr, std::function<void()> during = {})
        : answer_(answer), seen_(seen), during_(std::move(during)) {}

  protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        if (seen_) {
            seen_->caption = dialog->GetCaption();
            seen_->message = dialog->GetMessage();
            seen_->style = dialog->GetMessageDialogStyle();
            ++seen_->shown;
        }
        if (during_) during_();
        return answer_;
    }

  private:
    int answer_;
    SeenMessage* seen_;
    std::function<void()> during_;
};

// Runs code that must show no message box (any other dialog fails the test too).
#define EXPECT_NO_DIALOG(code)                                                                \
    do {                                                                                      \
        ::test::SeenMessage unexpected_;                                                      \
        wxTEST_DIALOG(code, ::test::ExpectMessage(wxID_OK, &unexpected_).Optional());         \
        EXPECT_EQ(unexpected_.shown, 0) << "unexpected message box: " << unexpected_.message; \
    } while (0)

// Forwards to the window's progress dialog and notes what the user saw.
class ProgressRecorder : public Progress::ProgressInterface {
  public:
    explicit ProgressRecorder(ProgressUI& ui) : ui_(ui) {}
    std::vector<std::string> titles, phases;
    std::vector<wxString> dialogTitles;
    int shownPhases = 0, ends = 0, highest = 0, advances = 0;

    void Begin(std::string title) override {
        titles.push_back(title);
        ui_.Begin(std::move(title));
    }
    void StartPhase(std::string message, unsigned total) override {
        phases.push_back(message);
        ui_.StartPhase(std::move(message), total);
        if (ui_.Dialog() && ui_.Dialog()->IsShown()) ++shownPhases;
        if (ui_.Dialog()) dialogTitles.push_back(ui_.Dialog()->GetTitle());
    }
    void Advance(int amount) override {
        ++advances;
        ui_.Advance(amount);
        highest = std::max(highest, ui_.Value());
    }
    void Pause() override { ui_.Pause(); }
    void End() override {
        ++ends;
        ui_.End();
    }

  private:
    ProgressUI& ui_;
};

// Turns the window to the page as a click on its tab does; the page's
// controls are made then if they are not yet.
inline void TurnTo(QELUIApp& window, wxWindow* page) {
    const int index = window.m_notebook->FindPage(page);
    ASSERT_NE(index, wxNOT_FOUND);
    window.m_notebook->SetSelection(static_cast<size_t>(index));
    ProcessPendingEvents();
}

// The main window on a bus of simulated Zolts. The status timer is stopped
// after start-up; tests fire it by hand.
class MainWindowTest : public SimTest {
  protected:
    ~MainWindowTest() override {
        CloseWindow();
        // No copy of unsaved work reaches the next test.
        std::error_code ignored;
        std::filesystem::remove_all(RecoveryStore::Folder(), ignored);
        Progress::Current = nullptr;
        OfflineMode = false;
    }

    QELUIApp& Open() {
        frame = new QELUIApp(WindowTitle(wxEmptyString), wxPoint(50, 50), wxSize(900, 600));
        timerWasRunning = frame->StatusTimer().IsRunning();
        timerInterval = frame->StatusTimer().GetInterval();
        frame->StatusTimer().Stop();
        frame->Show();
        ProcessPendingEvents();
        return *frame;
    }

    void ShowPage(wxWindow* page) { TurnTo(*frame, page); }

    // Turns to every page once, as a user looking round does, and back to the
    // first: every page's controls are made.
    void VisitAllPages() {
        for (size_t page = frame->m_notebook->GetPageCount(); page-- > 0;) {
            frame->m_notebook->SetSelection(page);
            ProcessPendingEvents();
        }
    }

    // Closes without a prompt: edits are dropped first.
    void CloseWindow() {
        if (!frame) return;
        for (unsigned i = 0; i < frame->ZoltCount(); ++i)
            CopyConfig(frame->ZoltAt(static_cast<int>(i)).workingConfig,
                       frame->ZoltAt(static_cast<int>(i)).deviceConfig);
        // The pages' controls show the device's values again, so that their
        // edits are dropped too.
        if (frame->ZoltCount() != 0) ShowOnPages();
        frame->Close(true);
        DestroyClosed();
    }

    // The pages' controls show the working configuration again; they are
    // collected into it before every save, check and rediscovery.
    void ShowOnPages() {
        frame->ShowMotor(true);
        frame->ShowSettings();
    }

    // Lets wx delete the windows that were destroyed.
    void DestroyClosed() {
        wxTheApp->ProcessIdle();
        frame = nullptr;
    }

    void SelectDevice(int index) {
        frame->m_deviceList->SetSelection(index);
        wxCommandEvent event(wxEVT_LISTBOX, frame->m_deviceList->GetId());
        event.SetInt(index);
        event.SetEventObject(frame->m_deviceList);
        frame->m_deviceList->HandleWindowEvent(event);
    }

    void Menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(frame);
        frame->HandleWindowEvent(event);
    }

    QELUIApp* frame = nullptr;
    bool timerWasRunning = false;
    int timerInterval = 0;

  private:
    WxAssertsFail wxAsserts_;
};

}  // namespace test
