// The progress reporter: busy cursor, application-modal dialog, 500-step gauge.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/progdlg.h>

#include "guiTest.h"
#include "support/simFixture.h"
#include "ui/accessible.h"
#include "ui/progressUI.h"

namespace {

class ProgressTest : public ::testing::Test {
  protected:
    ~ProgressTest() override {
        while (wxIsBusy()) wxEndBusyCursor();
    }
    test::RecordingSleeper sleeper;
    ProgressUI progress;
};

TEST_F(ProgressTest, PhaseOfThousandInTenStepsShowsFiftyToFourHundredFifty) {
    // Each step comes later than the repaint interval, so each one is painted.
    ProgressUI::Clock::time_point now{};
    progress.SetClock([&] { return now; });
    progress.Begin("Save Configuration");
    EXPECT_TRUE(wxIsBusy());
    EXPECT_EQ(progress.Dialog(), nullptr) << "Begin opens no dialog";
    progress.StartPhase("Transferring files...", 1000);
    wxProgressDialog* dialog = progress.Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetTitle(), "Save Configuration");
    EXPECT_EQ(dialog->GetMessage(), "Transferring files...");
    EXPECT_EQ(dialog->GetRange(), ProgressUI::Range + 1);
    // Without a button the window takes the focus: a screen reader reads it
    // as the operation and its phase.
    EXPECT_EQ(Accessible::Name(dialog), "Save Configuration");
    EXPECT_EQ(Accessible::Description(dialog), "Transferring files...");

    std::vector<int> shown;
    for (int i = 0; i < 10; ++i) {
        now += ProgressUI::RepaintInterval;
        progress.Advance(100);
        shown.push_back(dialog->GetValue());
    }
    EXPECT_EQ(shown, (std::vector<int>{50, 100, 150, 200, 250, 300, 350, 400, 450, 450}));
    EXPECT_EQ(progress.Updates(), 9u) << "the tenth step reaches 500, which is never sent";
    EXPECT_TRUE(dialog->IsShown());

    progress.Pause();
    EXPECT_EQ(sleeper.waits, std::vector<unsigned>{500});
    progress.End();
    EXPECT_EQ(progress.Dialog(), nullptr);
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(ProgressTest, DialogIsRedrawnOnlyWhenTheGaugeMoves) {
    progress.Begin("Save Configuration");
    // Ten thousand 61-byte chunk passes over 500 steps.
    const unsigned total = 61u * 10000u;
    progress.StartPhase("Transferring files...", total);
    unsigned long before = progress.Updates();
    for (int i = 0; i < 10000; ++i) progress.Advance(61);
    EXPECT_LE(progress.Updates() - before, static_cast<unsigned long>(ProgressUI::Range - 1));
    EXPECT_EQ(progress.Value(), ProgressUI::Range - 1);
    progress.End();
}

TEST_F(ProgressTest, QuickStepsMoveTheGaugeButRepaintOnlyEveryIntervalAndAtThePhaseEnd) {
    ProgressUI::Clock::time_point now{};
    progress.SetClock([&] { return now; });
    progress.Begin("Save Configuration");
    progress.StartPhase("Transferring files...", 1000);
    wxProgressDialog* dialog = progress.Dialog();
    const unsigned long opened = progress.Updates();

    // Steps within one interval: the gauge holds every value, nothing repaints.
    for (int i = 1; i <= 8; ++i) {
        progress.Advance(100);
        EXPECT_EQ(dialog->GetValue(), 50 * i);
        EXPECT_EQ(progress.Value(), 50 * i);
    }
    EXPECT_EQ(progress.Updates(), opened);

    // Once the interval has passed the next step repaints, and the clock restarts.
    now += ProgressUI::RepaintInterval;
    progress.Advance(100);
    EXPECT_EQ(dialog->GetValue(), 450);
    EXPECT_EQ(progress.Updates(), opened + 1);
    progress.Advance(1);  // same step: nothing to do
    EXPECT_EQ(progress.Updates(), opened + 1);

    // A later step inside the interval waits, until the phase completes.
    progress.StartPhase("Saving Configuration...", 100);
    const unsigned long second = progress.Updates();
    progress.Advance(60);
    EXPECT_EQ(dialog->GetValue(), 300);
    EXPECT_EQ(progress.Updates(), second);
    progress.Advance(40);  // 500: never sent, but the pending 300 is painted
    EXPECT_EQ(dialog->GetValue(), 300);
    EXPECT_EQ(progress.Updates(), second + 1);
    progress.Pause();  // nothing left behind
    EXPECT_EQ(progress.Updates(), second + 1);

    // A slow repaint spaces the next ones, so that repaints take at most
    // 1/RepaintShare of the time.
    progress.StartPhase("Slow display", 500);
    const unsigned long slow = progress.Updates();
    const auto paint = std::chrono::milliseconds(5);
    const auto spacing = paint * ProgressUI::RepaintShare;
    ASSERT_GT(spacing, 2 * ProgressUI::RepaintInterval);
    progress.SetClock([&] {
        now += paint;  // each reading 5 ms later: a repaint takes 5 ms
        return now;
    });
    now += std::chrono::seconds(10);
    progress.Advance(1);
    EXPECT_EQ(progress.Updates(), slow + 1);
    now += spacing / 2;
    progress.Advance(1);  // the plain interval has passed, but not the spacing
    EXPECT_EQ(progress.Updates(), slow + 1);
    EXPECT_EQ(dialog->GetValue(), 2);
    now += spacing / 2;
    progress.Advance(1);
    EXPECT_EQ(progress.Updates(), slow + 2);
    EXPECT_EQ(dialog->GetValue(), 3);
    progress.SetClock([&] { return now; });

    // A phase that stops short of its total is painted before its pause.
    progress.StartPhase("Restarting Qel Zolt...", 100);
    const unsigned long third = progress.Updates();
    progress.Advance(10);
    EXPECT_EQ(progress.Updates(), third);
    progress.Pause();
    EXPECT_EQ(progress.Updates(), third + 1);
    EXPECT_EQ(dialog->GetValue(), 50);
    progress.End();
}

TEST_F(ProgressTest, SecondPhaseReusesTheDialogFromZero) {
    progress.Begin("Save Configuration");
    progress.StartPhase("Transferring files...", 200);
    wxProgressDialog* first = progress.Dialog();
    progress.Advance(100);
    EXPECT_EQ(first->GetValue(), 250);
    progress.StartPhase("Saving Configuration...", 100);
    EXPECT_EQ(progress.Dialog(), first);
    EXPECT_EQ(first->GetValue(), 0);
    EXPECT_EQ(first->GetMessage(), "Saving Configuration...");
    // The label holds the longer text of the second phase whole.
    wxStaticText* label = nullptr;
    for (wxWindow* child : first->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child);
            text && text->GetLabel() == "Saving Configuration...")
            label = text;
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->GetSize().x, label->GetTextExtent(label->GetLabel()).x);
    EXPECT_TRUE(wxRect(first->GetClientSize()).Contains(label->GetRect()));
    progress.Advance(100);
    EXPECT_EQ(first->GetValue(), 0) << "500 is never sent";
    progress.End();
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(ProgressTest, QuietCases) {
    // Advance before any phase, End without a dialog, a phase of total 0.
    progress.Begin("Test File");
    progress.Advance(10);
    EXPECT_EQ(progress.Updates(), 0u);
    progress.End();
    EXPECT_FALSE(wxIsBusy());

    progress.Begin("Test File");
    progress.StartPhase("Empty", 0);
    progress.Advance(1000);
    EXPECT_EQ(progress.Dialog()->GetValue(), 0);
    EXPECT_EQ(progress.Updates(), 0u) << "opening the dialog is all a phase of 0 shows";
    progress.End();
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(ProgressTest, DialogIsApplicationModal) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "other");
    frame->Show();
    EXPECT_TRUE(frame->IsEnabled());
    progress.Begin("Save Configuration");
    progress.StartPhase("Transferring files...", 100);
    EXPECT_FALSE(frame->IsEnabled()) << "other windows take no input while the dialog is up";
    progress.End();
    EXPECT_TRUE(frame->IsEnabled());
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

TEST_F(ProgressTest, PhaseWithoutBeginUsesThePreviousTitle) {
    progress.Begin("Save Configuration");
    progress.End();
    wxBeginBusyCursor();  // the caller's own busy cursor
    progress.StartPhase("Transfering file from Qel Zolt...", 10);
    EXPECT_EQ(progress.Dialog()->GetTitle(), "Save Configuration");
    progress.End();
    EXPECT_FALSE(wxIsBusy());
}

}  // namespace
