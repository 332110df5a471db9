// Screenshots of the main window's pages and of the dialogs, for people to
// look at. Each area of the program adds its own pictures in a file of its own
// with QEL_SCREENSHOTS; qel-screenshots runs every group under a virtual X
// server (scripts/screenshots) and writes one PNG a picture.
#pragma once

#include <wx/toplevel.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>

class QELUIApp;

namespace sim {
class Simulation;
}  // namespace sim

namespace shots {

class Session {
  public:
    explicit Session(std::string outputFolder);
    ~Session();

    // Opens the main window on a fresh simulated bus described as for
    // "--simulate=TEXT" (empty: one default Zolt), at the given size. Closes
    // the window a previous Open left, its edits dropped.
    QELUIApp& Open(const std::string& simulate = "", wxSize size = wxSize(900, 600));
    QELUIApp& Frame();
    void Close();

    // Shows the notebook page with this index and lets it draw.
    void ShowPage(int page);
    // The same for a page window; one the notebook does not hold (a page the
    // model has not) leaves the selection as it is.
    void ShowPage(wxWindow* page);

    // Lets wx lay out and paint what is pending.
    void Settle();

    // Saves what `window` (a top-level window) shows on the screen as
    // NAME.png. A dialog is best shown with Show() (not ShowModal) for this,
    // then destroyed.
    void Save(wxWindow* window, const std::string& name);

    // Shows `dialog` modelessly, saves it as NAME.png and hides it again.
    void SaveDialog(wxTopLevelWindow& dialog, const std::string& name);

    const std::string& Folder() const { return folder_; }
    int Failures() const { return failures_; }

  private:
    std::string folder_;
    std::unique_ptr<sim::Simulation> simulation_;
    QELUIApp* frame_ = nullptr;
    int failures_ = 0;
};

using Group = std::function<void(Session&)>;

// Adds a group of pictures; groups run in the order of their names.
struct Register {
    Register(const char* name, Group group);
};

}  // namespace shots

#define QEL_SCREENSHOTS_CAT2(a, b) a##b
#define QEL_SCREENSHOTS_CAT(a, b) QEL_SCREENSHOTS_CAT2(a, b)
// QEL_SCREENSHOTS("files") { session.Open(); ... session.Save(...); }
#define QEL_SCREENSHOTS(name)                                                           \
    static void QEL_SCREENSHOTS_CAT(shotGroup_, __LINE__)(::shots::Session & session); \
    static ::shots::Register QEL_SCREENSHOTS_CAT(shotRegister_, __LINE__)(            \
        name, QEL_SCREENSHOTS_CAT(shotGroup_, __LINE__));                              \
    static void QEL_SCREENSHOTS_CAT(shotGroup_, __LINE__)(::shots::Session & session)
