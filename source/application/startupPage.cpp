// The Startup page: the user sees, edits and clears what the Zolt does when
// it is switched on.
#include "application/startupPage.h"

#include "application/qelUIApp.h"

// The base class gets the first and the last slot, both included, hence the - 1.
StartupPage::StartupPage(QELUIApp& window, AppFrameTemplate& frame)
    : ActionBoxPage(window, frame, FirstStartupSlot, FirstStartupSlot + StartupActions - 1),
      page_(frame.m_startupPage) {}

void StartupPage::show(const Zolt& zolt) {
    ShowSummaries(zolt);
    page_->Layout();
}

void StartupPage::OnEditAction(wxCommandEvent& event) {
    const int eventIndex = EventOfEditButton(event.GetId());
    // An index below the start-up slots is ignored, so a button of another page edits nothing
    // here.
    if (eventIndex >= FirstStartupSlot) EditEvent(eventIndex);
}

void StartupPage::OnClearActions(wxCommandEvent& event) {
    if (event.GetId() != ID_STARTUP_CLEAR_ACTIONS) return;
    if (!Confirm("Clear Startup Actions",
                 "This will clear all the startup actions.\nAre you sure you want to continue?"))
        return;
    ActionTable& actions = window_.CurrentZolt().workingConfig.actions;
    // Clears row 0 only, the row RowOfEvent names, and only in the working configuration; the
    // summaries are refreshed once, after the last slot.
    for (int slot = FirstStartupSlot; slot < FirstStartupSlot + StartupActions; ++slot)
        actions.at(0, slot).reset();
    window_.RefreshActionSummaries();
}
