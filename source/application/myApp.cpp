#include "application/myApp.h"

#include <wx/cmdline.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>

#include "application/qelUIApp.h"
#include "device/hid.h"
#include "device/sleep.h"
#include "simulator/simBus.h"
#include "simulator/simFirmware.h"
#include "simulator/simOptions.h"
#include "simulator/simPersistence.h"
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
        simOptions_ = std::make_unique<sim::SimulateOptions>();
        simBus_ = std::make_unique<sim::SimBus>();
        std::string error;
        if (!sim::ParseSimulateOptions(simulateText_, *simOptions_, error) ||
            !sim::StartSimulation(*simOptions_, *simBus_, error)) {
            std::fprintf(stderr, "qel: %s\n", error.c_str());
            return false;
        }
        hid::setBackend(simBus_.get());
        // Simulated devices live by the waits the program makes: a restarted
        // Zolt comes back once enough time has passed.
        SetSleeper(sim::ClockedSleeper(*simBus_));
    }

    auto* frame = new QELUIApp(WindowTitle(wxEmptyString), wxPoint(50, 50), windowSize_);
    StartSelfUpdate(appcastUrl_);
    frame->Show(true);
    return true;
}

int MyApp::OnExit() {
    if (simBus_) {
        std::string error;
        if (!sim::SaveSimulation(*simOptions_, *simBus_, error))
            std::fprintf(stderr, "qel: %s\n", error.c_str());
        SetSleeper({});
        hid::setBackend(nullptr);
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
    parser.AddUsageText(wxString::FromUTF8(sim::SimulateHelp));
}

bool MyApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    if (!wxApp::OnCmdLineParsed(parser)) return false;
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
        long width = 0, height = 0;
        wxString h;
        if (!size.BeforeFirst('x', &h).ToLong(&width) || !h.ToLong(&height) || width <= 0 || height <= 0 ||
            width > 10000 || height > 10000) {
            std::fprintf(stderr, "qel: --window-size needs WIDTHxHEIGHT, for example 900x600\n");
            return false;
        }
        windowSize_ = wxSize(static_cast<int>(width), static_cast<int>(height));
    }
    return true;
}
