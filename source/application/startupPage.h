// The Startup page: the eight actions the Zolt runs when it is switched on,
// edited and cleared.
#pragma once

#include "application/actionBoxPage.h"

class StartupPage : public ActionBoxPage {
  public:
    StartupPage(QELUIApp& window, AppFrameTemplate& frame);

    void show(const Zolt& zolt);

    // The start-up actions are in row 0.
    int RowOfEvent(int) const override { return 0; }

    void OnEditAction(wxCommandEvent& event);
    void OnClearActions(wxCommandEvent& event);

  private:
    wxPanel* page_;
};
