#include "application/myApp.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <wx/cmdline.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "application/qelUIApp.h"
#include "simulator/simOptions.h"
#include "simulator/simulation.h"
#include "ui/conversionProgress.h"
#include "update/selfUpdate.h"
#include "update/updateSettings.h"

wxString WindowTitle(const wxString& name) {
    return name.empty() ? wxString("Qel") : "Qel - " + name;
}

void StartSelfUpdate(const std::string& appcastUrl) {
    SelfUpdate::SetAppcastUrl(appcastUrl.empty() ? SelfUpdate::DefaultAppcastUrl() : appcastUrl);
    SelfUpdate::Init();
    SelfUpdate::SetCanShutdownCallback(SelfUpdate::AlwaysCanShutdown);
    SelfUpdate::SetShutdownRequestCallback(SelfUpdate::ExitForUpdate);
}

namespace {

// The self-pipe of the shutdown signals: [0] read by the event loop, [1]
// written by the handler.
int ShutdownPipe[2] = {-1, -1};

extern "C" void OnShutdownSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Async-signal-safe; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(ShutdownPipe[1], &byte, 1);
    errno = saved;
}

class ShutdownPipeReader : public wxEventLoopSourceHandler {
  public:
    void OnReadWaiting() override {
        unsigned char bytes[16];
        ssize_t n;
        int last = 0;
        while ((n = ::read(ShutdownPipe[0], bytes, sizeof bytes)) > 0) last = bytes[n - 1];
        if (last != 0) HandleShutdownRequest(last);
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}
};

// The modal dialogs shown now, native message boxes and file choosers
// included. A hook registered later (a test's) may answer a dialog without
// calling this one's Enter, so dialogs are counted by identity.
class OpenDialogs : public wxModalDialogHook {
  public:
    bool any() const { return !open_.empty(); }
    // Ends each open message box as if it was closed without an answer
    // (Escape), and each file chooser as Cancel: every question of the
    // program takes that as Cancel, which gives nothing up. The toolkit runs these boxes in a loop of its own
    // that EndModal does not reach; the toolkit's own call ends it, looked
    // up where the toolkit loaded it.
    void closeMessageBoxes() const {
        using Respond = void (*)(void*, int);
        static const auto respond = reinterpret_cast<Respond>(::dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        constexpr int ClosedWithoutAnswer = -4;  // the answer of a box closed by its window's close button
        constexpr int Cancelled = -6;            // a file chooser's Cancel
        for (wxDialog* dialog : open_) {
            // A file chooser ends as Cancel: nothing is exported nor opened.
            if (dynamic_cast<wxFileDialog*>(dialog) || dynamic_cast<wxDirDialog*>(dialog)) {
                if (respond && dialog->GetHandle())
                    respond(dialog->GetHandle(), Cancelled);
                else if (dialog->IsModal())
                    dialog->EndModal(wxID_CANCEL);
                continue;
            }
            if (respond && dynamic_cast<wxMessageDialog*>(dialog) && dialog->GetHandle())
                respond(dialog->GetHandle(), ClosedWithoutAnswer);
        }
    }

  protected:
    int Enter(wxDialog* dialog) override {
        open_.insert(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override { open_.erase(dialog); }

  private:
    std::set<wxDialog*> open_;
};
OpenDialogs* ShownDialogs = nullptr;

// Each top-level window of the program that is a main window.
std::vector<QELUIApp*> MainWindows() {
    std::vector<QELUIApp*> windows;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<QELUIApp*>(w); frame && !frame->IsBeingDeleted()) windows.push_back(frame);
    return windows;
}

// The program ends for another reason (the display went away at a logout and
// the toolkit calls exit): a copy still waiting for its time is written.
void KeepWorkAtExit() {
    if (!wxTheApp) return;
    for (QELUIApp* frame : MainWindows()) frame->History().FlushRecovery();
}

// The display goes away (the desktop session ended and took the X server
// with it): the toolkit's handler ends the program at once, without exit
// handlers, so the copy still waiting for its time is written first. Xlib is
// looked up where the toolkit loaded it; without X there is nothing to hook.
using DisplayLostHandler = int (*)(void*);
DisplayLostHandler ToolkitDisplayLost = nullptr;

int OnDisplayLost(void* display) {
    KeepWorkAtExit();
    if (ToolkitDisplayLost) return ToolkitDisplayLost(display);
    _exit(1);
}

void HookDisplayLoss() {
    using SetHandler = DisplayLostHandler (*)(DisplayLostHandler);
    auto set = reinterpret_cast<SetHandler>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
    if (!set) return;
    const DisplayLostHandler previous = set(OnDisplayLost);
    if (previous != OnDisplayLost) ToolkitDisplayLost = previous;
}

}  // namespace

bool InstallShutdownHandlers() {
    static bool installed = false;
    if (installed) return true;
    if (::pipe2(ShutdownPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    static ShutdownPipeReader reader;
    // The source watches the pipe for the rest of the program's life; it is
    // ours to keep. Kept in memory the optimiser may not drop (nothing reads
    // it), so that the leak checker still finds it reachable.
    static wxEventLoopSource* volatile source = nullptr;
    source = wxEventLoopBase::AddSourceForFD(ShutdownPipe[0], &reader, wxEVENT_SOURCE_INPUT);
    if (!source) return false;
    struct sigaction action {};
    action.sa_handler = OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
    std::atexit(KeepWorkAtExit);
    HookDisplayLoss();
    static OpenDialogs dialogs;
    dialogs.Register();
    ShownDialogs = &dialogs;
    installed = true;
    return true;
}

bool ModalDialogShown() {
    return ShownDialogs && ShownDialogs->any();
}

void CloseOpenMessageBoxes() {
    if (ShownDialogs) ShownDialogs->closeMessageBoxes();
}

void HandleShutdownRequest(int) {
    const std::vector<QELUIApp*> windows = MainWindows();
    if (windows.empty()) {
        if (wxTheApp) wxTheApp->ExitMainLoop();
        return;
    }
    for (QELUIApp* frame : windows) frame->CloseKeepingWork();
}

namespace {

struct OptionInfo {
    const char* name;  // without the leading "--"
    bool takesValue;
};

// Options of the program and of the toolkit, which takes its own (such as
// --display) off the command line before the program's parser sees it.
constexpr OptionInfo KnownOptions[] = {
    {"help", false},       {"version", false},
    {"debug", false},      {"verbose", false},
    {"appcast-url", true}, {"firmware-appcast-url", true},
    {"window-size", true}, {"display", true},
    {"screen", true},      {"sync", false},
    {"name", true},        {"class", true},
    {"gtk-module", true},  {"g-fatal-warnings", false},
    {"gdk-debug", true},   {"gdk-no-debug", true},
    {"gtk-debug", true},   {"gtk-no-debug", true},
};

const OptionInfo* findOption(const std::string& name) {
    for (const OptionInfo& option : KnownOptions)
        if (name == option.name) return &option;
    return nullptr;
}

bool allDigits(const std::string& text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int usageError(const std::string& problem, std::string& err) {
    err = "qel: " + problem + "\n\n" + UsageText();
    return UsageExitStatus;
}

}  // namespace

bool ParseWindowSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    if (!allDigits(w) || !allDigits(h)) return false;
    width = std::stoi(w);
    height = std::stoi(h);
    return width >= 1 && width <= 10000 && height >= 1 && height <= 10000;
}

std::string UsageText() {
    return std::string(
               "Usage: qel [options] [FILE]\n"
               "Configures Qel Zolt devices connected over USB, or virtual ones in offline mode.\n"
               "A configuration FILE (.qelconfig) is imported into the selected Zolt at start.\n"
               "\n"
               "Options:\n"
               "  -h, --help           show this help and exit\n"
               "  --version            print the program's version and exit\n"
               "  --debug              keep the Debug menu (quick reference, reboot, device\n"
               "                       information, raw command, command log)\n"
               "  --appcast-url=URL    application appcast for software update checks\n"
               "                       (also $QEL_APPCAST_URL)\n"
               "  --firmware-appcast-url=URL\n"
               "                       firmware appcast for firmware update checks\n"
               "                       (also $QEL_FIRMWARE_APPCAST_URL)\n"
               "  --window-size=WxH    initial window size (default 900x600)\n"
               "  --verbose            log more of what the toolkit does\n") +
           sim::SimulateHelp + "  The toolkit's own options, such as --display=DISPLAY, are passed on.\n";
}

int CheckCommandLine(int argc, char** argv, std::string& out, std::string& err) {
    out.clear();
    err.clear();
    bool fileSeen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "-h" || arg == "--help") {
            out = UsageText();
            return 0;
        }
        if (arg == "--version") {
            out = std::string("qel ") + QEL_VERSION_STRING + "\n";
            return 0;
        }
        if (arg == "--simulate" || arg.rfind("--simulate=", 0) == 0) continue;
        if (!arg.empty() && arg[0] != '-' && !fileSeen) {
            fileSeen = true;  // the configuration file to import
            continue;
        }
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            return usageError(arg.empty() || arg[0] != '-' ? "unexpected argument '" + arg + "'"
                                                           : "unknown option '" + arg + "'",
                              err);
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionInfo* option = findOption(name);
        if (!option) return usageError("unknown option '" + arg + "'", err);
        if (!option->takesValue && equals != std::string::npos)
            return usageError("option '--" + name + "' takes no value", err);
        std::string value;
        if (option->takesValue && equals == std::string::npos) {
            if (i + 1 >= argc) return usageError("option '--" + name + "' needs a value", err);
            ++i;  // the value is the next argument
            value = argv[i] ? argv[i] : "";
        } else if (option->takesValue) {
            value = arg.substr(equals + 1);
        }
        int width = 0, height = 0;
        if (name == "window-size" && !ParseWindowSize(value, width, height))
            return usageError(
                "option '--window-size' needs WIDTHxHEIGHT such as 900x600, not '" + value + "'", err);
    }
    return -1;
}

MyApp::MyApp() = default;

MyApp::~MyApp() = default;

bool MyApp::OnInit() {
    // "--simulate" takes an optional value, which the command-line parser
    // cannot express: take it out before the parser sees the arguments.
    wxArrayString kept;
    for (int i = 0; i < argc; ++i) {
        wxString arg = argv[i];
        wxString rest;
        if (i > 0 && arg == "--simulate") {
            simulate_ = true;
            simulateText_.clear();
        } else if (i > 0 && arg.StartsWith("--simulate=", &rest)) {
            simulate_ = true;
            simulateText_ = rest.utf8_string();
        } else {
            kept.push_back(arg);
        }
    }
    if (kept.size() != static_cast<size_t>(argc)) {
        std::vector<const wchar_t*> args;
        for (const wxString& a : kept) args.push_back(a.wc_str());
        argc = static_cast<int>(args.size());
        argv.Init(argc, const_cast<wchar_t**>(args.data()));
    }

    if (!wxApp::OnInit()) return false;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);

    if (simulate_) {
        // Simulated devices live by the waits the program makes: a restarted
        // Zolt comes back once enough time has passed.
        simulation_ = std::make_unique<sim::Simulation>();
        std::string error;
        if (!simulation_->Start(simulateText_, error)) {
            std::fprintf(stderr, "qel: %s\n", error.c_str());
            return false;
        }
    }

    if (!InstallShutdownHandlers()) std::fprintf(stderr, "qel: cannot watch for the signals that end a session\n");
    // The desktop ends the session: as a signal would.
    Bind(wxEVT_END_SESSION, [](wxCloseEvent&) { HandleShutdownRequest(SIGTERM); });

    KeepDebugMenu = debug_;
    auto* frame = new QELUIApp(WindowTitle(wxEmptyString), wxPoint(50, 50), windowSize_);
    StartSelfUpdate(appcastUrl_);
    frame->Show(true);
    frame->FocusFirstControl();
    if (!importPath_.empty()) {
        const wxString path = importPath_;
        frame->CallAfter([frame, path] { frame->ImportFileAtStart(path); });
    }
    return true;
}

int MyApp::OnExit() {
    // A conversion still running leaves no temporary file behind.
    AbandonRunningConversions();
    if (simulation_) {
        std::string error;
        if (!simulation_->Stop(error)) std::fprintf(stderr, "qel: %s\n", error.c_str());
    }
    return wxApp::OnExit();
}

void MyApp::OnInitCmdLine(wxCmdLineParser& parser) {
    wxApp::OnInitCmdLine(parser);
    parser.AddOption("", "appcast-url",
                     "application appcast URL for software update checks (also $QEL_APPCAST_URL)");
    parser.AddOption("", "firmware-appcast-url",
                     "firmware appcast URL for firmware update checks (also $QEL_FIRMWARE_APPCAST_URL)");
    parser.AddOption("", "window-size", "initial window size as WIDTHxHEIGHT (default 900x600)");
    parser.AddSwitch("", "debug", "keep the Debug menu");
    parser.AddSwitch("", "version", "print the program's version and exit");
    parser.AddParam("FILE", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddUsageText(wxString::FromUTF8(sim::SimulateHelp));
}

bool MyApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    if (!wxApp::OnCmdLineParsed(parser)) return false;
    debug_ = parser.Found("debug");
    wxString url;
    if (parser.Found("appcast-url", &url)) {
        appcastUrl_ = url.utf8_string();
    } else if (const char* env = std::getenv("QEL_APPCAST_URL"); env && *env) {
        appcastUrl_ = env;
    }
    wxString firmwareUrl;
    if (parser.Found("firmware-appcast-url", &firmwareUrl))
        UpdateSettings::SetFirmwareAppcastUrl(firmwareUrl.utf8_string());
    wxString size;
    if (parser.Found("window-size", &size)) {
        int width = 0, height = 0;
        // Checked before the toolkit started (CheckCommandLine).
        if (!ParseWindowSize(size.utf8_string(), width, height)) return false;
        windowSize_ = wxSize(width, height);
    }
    if (parser.GetParamCount() > 0) importPath_ = parser.GetParam(0);
    return true;
}
