// The application object: brings wx up, creates the main window and hooks the
// self-update layer in.
#pragma once

#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <memory>
#include <string>

namespace sim {
class Simulation;
}  // namespace sim

// The window title for a device name: "Qel", or "Qel - name".
wxString WindowTitle(const wxString& name);

// Configures the self-update layer the way start-up does: appcast URL, init,
// the can-shutdown and the shutdown-request callbacks, in this order.
void StartSelfUpdate(const std::string& appcastUrl);

// Exit status of a command line that is not understood.
constexpr int UsageExitStatus = 64;

// Reads a --window-size value, WIDTHxHEIGHT with each side from 1 to 10000.
bool ParseWindowSize(const std::string& text, int& width, int& height);

// What --help prints.
std::string UsageText();

// Looks at the command line before the toolkit starts, so that --help and
// --version work without a display. Returns -1 when the program should start;
// otherwise the exit status, with the text for the standard output in `out`
// and for the standard error in `err`.
int CheckCommandLine(int argc, char** argv, std::string& out, std::string& err);

// SIGTERM, SIGHUP and SIGINT, and the desktop ending the session, make the
// main window keep its unsaved work and close (QELUIApp::CloseKeepingWork).
// The signal handler only writes the signal's number into a pipe; the event
// loop reads it and does the rest, so nothing but a write() runs in the
// handler. The loss of the display (a logout that ends the X server) writes
// a copy still waiting for its time before the toolkit ends the program.
// Installed once per process, once the toolkit is up; true when the handlers
// are in place.
bool InstallShutdownHandlers();
// What the event loop does with such a signal (tests call it directly).
void HandleShutdownRequest(int signal);
// True while a modal dialog or message box of the program is shown (known
// once the handlers are installed): a window closing for a signal waits for
// it to end, so that nothing returns into a window already gone.
bool ModalDialogShown();
// Ends the open message boxes as closed without an answer, which every
// question of the program takes as Cancel (nothing is given up).
void CloseOpenMessageBoxes();

class MyApp : public wxApp {
  public:
    MyApp();
    ~MyApp() override;

    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

  private:
    // Run-time choices from the command line.
    bool simulate_ = false;
    bool debug_ = false;
    std::string simulateText_;
    std::string appcastUrl_;
    wxSize windowSize_{900, 600};
    // A configuration file named on the command line, imported once the
    // window is shown.
    wxString importPath_;
    // The simulated devices of --simulate, installed behind the HID seam for
    // the whole run.
    std::unique_ptr<sim::Simulation> simulation_;
};
