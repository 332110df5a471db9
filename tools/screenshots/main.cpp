// qel-screenshots OUTPUT-FOLDER [GROUP...]: opens the main window on simulated
// Zolts, shows its pages and dialogs and saves each as a PNG. Needs an X
// display (scripts/screenshots runs it under xvfb-run).
#include <spawn.h>
#include <sys/wait.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/notebook.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "application/myApp.h"
#include "application/qelUIApp.h"
#include "base/progress.h"
#include "model/zoltConfig.h"
#include "shots.h"
#include "simulator/simulation.h"

// Runs registered groups of screenshots one after another against a shared Session. Register fills
// a map of groups, main picks from it by name, and each group asks the Session to open a window,
// show a page and save a picture. Save lets the window finish drawing and then has an external
// program cut its rectangle out of the X root window, so the window must be visible and on top.
// Failures are counted rather than fatal, and decide the exit code at the end.
extern char** environ;

namespace shots {
namespace {

// A local static is built on first use, so a Register constructed before main cannot meet an
// unbuilt map. The map also makes the groups run in name order, whatever order they were
// registered in.
std::map<std::string, Group>& Groups() {
    static std::map<std::string, Group> groups;
    return groups;
}

// Runs a program without a shell and tells whether it exited 0.
bool Run(std::vector<std::string> args) {
    // The pointers refer into the strings of args, which must stay unchanged until the spawn; the
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Register::Register(const char* name, Group group) { Groups()[name] = std::move(group); }

Session::Session(std::string outputFolder) : folder_(std::move(outputFolder)) {}

Session::~Session() { Close(); }

QELUIApp& Session::Open(const std::string& simulate, wxSize size) {
    Close();
    const auto noWait = [](unsigned) {};
    simulation_ = std::make_unique<sim::Simulation>();
    std::string error;
    if (!simulation_->Start(simulate, error, noWait)) {
        std::fprintf(stderr, "qel-screenshots: --simulate=%s: %s\n", simulate.c_str(), error.c_str());
        ++failures_;
        // A specification that does not start is counted as a failure and replaced by the default
        // simulation, so the caller still gets a window.
        simulation_ = std::make_unique<sim::Simulation>();
        simulation_->Start("", error, noWait);
    }
    frame_ = new QELUIApp(WindowTitle(wxEmptyString), wxPoint(0, 0), size);
    frame_->StatusTimer().Stop();
    frame_->Show();
    Settle();
    return *frame_;
}

QELUIApp& Session::Frame() {
    if (!frame_) Open();
    return *frame_;
}

void Session::Close() {
    if (frame_) {
        // Makes both configurations of each Zolt equal, so edits made for a picture no longer
        // count as a difference when the frame closes.
        for (unsigned i = 0; i < frame_->ZoltCount(); ++i)
            CopyConfig(frame_->ZoltAt(static_cast<int>(i)).workingConfig,
                       frame_->ZoltAt(static_cast<int>(i)).deviceConfig);
        frame_->Close(true);
        // wxWidgets puts off deleting a closed frame until idle time; this pass lets it go before
        // the simulation is reset below.
        wxTheApp->ProcessIdle();
        frame_ = nullptr;
    }
    Progress::Current = nullptr;
    OfflineMode = false;
    simulation_.reset();
}

void Session::ShowPage(int page) {
    Frame().m_notebook->SetSelection(static_cast<size_t>(page));
    Settle();
}

void Session::ShowPage(wxWindow* page) {
    const int index = Frame().m_notebook->FindPage(page);
    if (index != wxNOT_FOUND) ShowPage(index);
}

void Session::Settle() {
    // Handling one event can queue others, hence several rounds.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxTheApp->ProcessIdle();
    }
    wxMilliSleep(150);  // let the X server finish drawing
    wxYield();
}

void Session::Save(wxWindow* window, const std::string& name) {
    window->Raise();
    window->Refresh();  // controls whose state just changed draw it now
    window->Update();
    Settle();
    const wxRect rect = window->GetScreenRect();
    const std::string path = (std::filesystem::path(folder_) / (name + ".png")).string();
    // Width, height and offset as ImageMagick geometry: a 860 by 600 window at (20, 20) gives
    // "860x600+20+20". A negative position becomes 0.
    const std::string crop = std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" +
                             std::to_string(std::max(0, rect.x)) + "+" + std::to_string(std::max(0, rect.y));
    if (Run({"import", "-window", "root", "-crop", crop, "+repage", path})) {
        std::printf("%s\n", path.c_str());
    } else {
        std::fprintf(stderr, "qel-screenshots: could not save %s\n", path.c_str());
        ++failures_;
    }
}

void Session::SaveDialog(wxTopLevelWindow& dialog, const std::string& name) {
    dialog.Move(20, 20);
    dialog.Show();
    Save(&dialog, name);
    dialog.Hide();
}

}  // namespace shots

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qel-screenshots OUTPUT-FOLDER [GROUP...]\n");
        return 64;
    }
    std::filesystem::create_directories(argv[1]);
    wxApp::SetInstance(new wxApp);
    // Passing a count of 1 hides the folder and group names from the toolkit's own handling of
    // arguments.
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "qel-screenshots: cannot initialise wxWidgets (is there an X display?)\n");
        return 1;
    }
    wxTheApp->SetAppName("qel");
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);

    int failures = 0;
    {
        // This scope destroys the session, and with it an open window, before wxEntryCleanup; the
        // count is copied out first.
        shots::Session session(argv[1]);
        for (auto& [name, group] : shots::Groups()) {
            // Without group names every group runs; otherwise a group is skipped unless an
            // argument equals its name.
            if (argc > 2 && std::find_if(argv + 2, argv + argc, [&](const char* g) { return name == g; }) ==
                                argv + argc)
                continue;
            group(session);
            session.Close();
        }
        failures = session.Failures();
    }
    wxEntryCleanup();
    return failures == 0 ? 0 : 1;
}
