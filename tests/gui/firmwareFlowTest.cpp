// Firmware update from the main window: the check against a local HTTPS
// update server, the questions asked, the download, the installation on the
// simulated Zolt with its restart and rediscovery, and installing from a file.
#include <wx/filedlg.h>

#include "appTestSupport.h"
#include "audioFiles.h"
#include "dialogDriver.h"
#include "expectFileDialog.h"
#include "simulator/simFirmware.h"
#include "support/httpsServer.h"
#include "update/updateSettings.h"

namespace {

using test::ExpectFile;
using test::ExpectMessage;
using test::Flat;
using test::SeenFileDialog;
using test::SeenMessage;

// Builds one appcast entry. An empty `url` leaves the whole attribute out instead of writing it
// empty, which is how a test gets an entry with nothing to download. The major version is fixed at
// 3; minor and build are hexadecimal text, so "0A" and "0200" stand for 0x0A and 0x0200.
std::string item(const std::string& product, const std::string& minor, const std::string& build,
                 const std::string& url) {
    std::string link = url.empty() ? std::string() : " url=\"" + url + "\"";
    return "<item><title>Firmware</title><enclosure" + link + " product=\"" + product +
           "\" majorVersion=\"3\" minorVersion=\"" + minor + "\" buildNumber=\"" + build + "\"/></item>";
}

std::string appcast(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss><channel><title>Qel firmware</title>" + items +
           "</channel></rss>";
}

// Points the program at the local server and at a simulated clock for the length of one test. A
// test attaches a device, publishes an entry, opens the window, starts a check or an installation,
// and then compares what the window showed with what the device received.
class FirmwareFlow : public test::MainWindowTest {
  protected:
    FirmwareFlow() {
        // The members are already built when this body runs, so `server` can give its certificate
        // file and URL here. Both settings are global and are cleared again in the destructor.
        UpdateSettings::SetCaFile(test::HttpsServer::caFile());
        UpdateSettings::SetFirmwareAppcastUrl(server.url("/firmwarecast.xml"));
        // The restart waits let the simulated Zolt's clock run, so it comes back.
        previousSleeper =
            SetSleeper(sim::ClockedSleeper(bus, [this](unsigned ms) { sleeper.waits.push_back(ms); }));
    }
    // The window closes first, while the sleeper and the server still exist. The sleeper has to be
    // put back because the installed one captures `this` and would outlive the fixture.
    ~FirmwareFlow() override {
        CloseWindow();
        SetSleeper(previousSleeper);
        UpdateSettings::SetCaFile("");
        UpdateSettings::SetFirmwareAppcastUrl("");
    }
    // A fatal assertion cannot be used in a constructor; here it keeps the test body from running
    // when the server did not start.
    void SetUp() override { ASSERT_EQ(server.error(), ""); }

    // Serves the new image and an appcast entry for it.
    void Publish(const std::string& minor, const std::string& build, std::string url = "/fw.img") {
        server.serve("fw.img", std::string(image.begin(), image.end()));
        // A path such as "/fw.img" becomes a full URL on the local server, while an empty string
        // stays empty and reaches `item` as "no URL".
        if (!url.empty() && url[0] == '/') url = server.url(url);
        // The image served is the same whatever version the entry announces, so the entry alone
        // decides which question is asked. Tests that want an entry for another product build it
        // themselves with "2208".
        server.serve("firmwarecast.xml", appcast(item("A216", minor, build, url)));
    }
    size_t ImageRequests() const {
        size_t count = 0;
        // Each request line naming an .img file adds one, so fetching the appcast itself is not
        // counted.
        for (const std::string& line : server.requests()) count += line.find(".img") != std::string::npos;
        return count;
    }
    // Adds up header, data and reboot requests, so zero means that no step of an installation
    // reached the device.
    size_t FirmwareCommands(sim::SimulatedZolt& device) const {
        return device.requestsFor(Cmd::FirmwareHeader).size() + device.requestsFor(Cmd::FirmwareData).size() +
               device.requestsFor(Cmd::Reboot).size();
    }
    void CheckButton() { test::Click(frame->m_checkForUpdateButton); }
    // The window, turned to the Settings page, where the firmware is (when a
    // Zolt is on show; a Zolt in service mode has only the Tools menu).
    QELUIApp& Open() {
        QELUIApp& f = MainWindowTest::Open();
        if (f.m_notebook->IsShown()) ShowPage(f.m_settingsPage);
        return f;
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.file(name);
        test::WriteBytes(path, bytes);
        return path;
    }
    size_t RestartWaits() const {
        // Counts only waits of 35 ms, the step used while the Zolt restarts; waits of other
        // lengths are ignored.
        return static_cast<size_t>(std::count(sleeper.waits.begin(), sleeper.waits.end(), 35u));
    }

    test::HttpsServer server;
    test::ScratchDirectory dir;
    // Must be declared after `dir`, whose path it uses. Members are destroyed in reverse order, so
    // TMPDIR is put back before the directory object goes.
    test::ScopedEnvironment tmpdir{"TMPDIR", dir.path()};  // where the download lands
    std::function<void(unsigned)> previousSleeper;
    // Carries the version 3.0A build 0200, matching `Publish("0A", "0200")`, so a device that
    // installs it reports a minor version of 0x0A.
    const std::vector<uint8_t> image =
        sim::MakeFirmwareImage({3, 0x0A, 0x0200}, std::vector<uint8_t>(3000, 0x5A));
};

TEST_F(FirmwareFlow, NewerFirmwareIsInstalledAndTheZoltComesBackWithIt) {
    sim::SimulatedZolt& device = bus.addDevice();
    Publish("0A", "0200");
    QELUIApp& f = Open();
    test::ProgressRecorder progress(f.ProgressReporter());
    Progress::Current = &progress;

    SeenMessage asked;
    // The question is answered inside this statement, and the download, transfer, restart and
    // rediscovery all run before it returns. The checks below therefore see the finished state.
    wxTEST_DIALOG(CheckButton(), ExpectMessage(wxID_YES, &asked));
    EXPECT_EQ(asked.caption, "Firmware Update");
    EXPECT_EQ(
        asked.message,
        "A new version of firmware (v.3.0A build 0200) is available for your zolt.\nThis zolt has version (v.3.09 build 0102) of firmware.\nDo you want to upgrade the firmware now?");
    // `wxYES_NO` combines two bits, so the masked value is compared with the whole mask; a plain
    // truth test would pass with just one button.
    EXPECT_EQ(asked.style & wxYES_NO, wxYES_NO) << "both Yes and No";
    EXPECT_FALSE(asked.style & wxNO_DEFAULT);

    EXPECT_EQ(ImageRequests(), 1u);
    EXPECT_EQ(device.firmware.reboots, 1);
    EXPECT_EQ(device.config.firmwareMinor, 0x0A);
    EXPECT_EQ(progress.titles, std::vector<std::string>{"Updating Firmware"});
    EXPECT_EQ(progress.phases,
              (std::vector<std::string>{"Loading Firmware...", "Transferring firmware to Qel Zolt...",
                                        "Restarting Qel Zolt..."}));
    EXPECT_EQ(progress.ends, 1);
    // 100 steps of 35 ms make 3500 ms of simulated time.
    EXPECT_EQ(RestartWaits(), 100u) << "100 steps of 35 ms while the Zolt restarts";

    // Found again on its new version.
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    // This is the status the window holds after finding the Zolt again, while the earlier check of
    // `device.config` looked at the device itself.
    EXPECT_EQ(f.CurrentZolt().status.firmwareMinor, 0x0A);
    EXPECT_EQ(f.CurrentZolt().status.firmwareBuild, 0x0200);
    EXPECT_EQ(
        Flat(f.m_firmwareText->GetLabel()),
        "Your zolt has firmware version v.3.0A build 0200. You can check for firmware updates at any time with the button below.");
    EXPECT_EQ(f.m_firmwareVersionLabel->GetLabel(), "v.3.0A");
}

// The device has 3.09 build 0102. The second case, 3.08 build 0400, has a higher build but a lower
// minor version and must still count as older, so the minor version is compared before the build.
TEST_F(FirmwareFlow, SameOrOlderVersionAsksWithNoAsTheDefault) {
    const struct {
        const char* minor;
        const char* build;
        const char* text;
    } cases[] = {
        {"09", "0102", "Your zolt has the latest version of firmware (v.3.09 build 0102)."},
        {"08", "0400",
         "An older version of firmware (v.3.08 build 0400) is available for your zolt.\nThis zolt has version (v.3.09 build 0102) of firmware."},
    };
    sim::SimulatedZolt& device = bus.addDevice();
    QELUIApp& f = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Publish(c.minor, c.build);
        SeenMessage asked;
        wxTEST_DIALOG(Menu(ID_CHECK_FIRMWARE_UPDATES), ExpectMessage(wxID_NO, &asked));
        EXPECT_EQ(asked.caption, "Firmware Update");
        EXPECT_EQ(asked.message, wxString(c.text) + "\nDo you want to perform this firmware update anyway?");
        EXPECT_TRUE(asked.style & wxNO_DEFAULT);
        // The page shows the finding without the question that follows it in the dialog. Both
        // sides are flattened because the label is wrapped and the expected text may hold a line
        // break.
        EXPECT_EQ(Flat(f.m_firmwareText->GetLabel()), Flat(c.text)) << "the Settings page tells it too";
    }
    EXPECT_EQ(ImageRequests(), 0u) << "No downloads nothing";
    EXPECT_EQ(FirmwareCommands(device), 0u);
}

TEST_F(FirmwareFlow, ServiceModeZoltIsOfferedTheFirmwareWithTheServiceText) {
    sim::SimConfig service;
    service.mode = 'S';
    sim::SimulatedZolt& device = bus.addDevice(service);
    // In normal mode this same version gets the "latest version" text; in service mode it is
    // offered as new.
    Publish("09", "0102");
    QELUIApp& f = Open();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::ServiceMode);
    ASSERT_TRUE(f.m_checkFirmwareUpdatesItem->IsEnabled());

    SeenMessage asked;
    // Uses the menu because the notebook with the update button is not shown in service mode.
    wxTEST_DIALOG(Menu(ID_CHECK_FIRMWARE_UPDATES), ExpectMessage(wxID_YES, &asked));
    EXPECT_EQ(
        asked.message,
        "A new version of firmware (v.3.09 build 0102) is available for your zolt.\nThis zolt is currently in service mode. Installing new firmware is recommended.\nDo you want to perform this firmware update anyway?");
    EXPECT_EQ(device.firmware.reboots, 1) << "installed and restarted";
}

TEST_F(FirmwareFlow, NothingToOfferOrNoServerIsOnlyReported) {
    sim::SimulatedZolt& device = bus.addDevice();
    QELUIApp& f = Open();
    // The unreachable server comes last because it replaces the appcast URL, which stays replaced
    // until the fixture is destroyed.
    const struct {
        const char* name;
        std::function<void()> prepare;
        const char* text;
    } cases[] = {
        {"no entry for the product",
         [&] {
             server.serve("firmwarecast.xml", appcast(item("2208", "0A", "0200", server.url("/fw.img"))));
         },
         "There are no new firmware updates available for your zolt.\nThis zolt has firmware version (v.3.09 build 0102)."},
        {"server unreachable",
         [&] { UpdateSettings::SetFirmwareAppcastUrl("https://127.0.0.1:1/firmwarecast.xml"); },
         "Unable to communicate with the update server to check for a new firmware update."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        SeenMessage seen;
        // Keeps what the failed check logs out of the test output. Only one capture of stderr can
        // be active at a time, so it is ended in each round.
        testing::internal::CaptureStderr();
        wxTEST_DIALOG(Menu(ID_CHECK_FIRMWARE_UPDATES), ExpectMessage(wxID_OK, &seen));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(seen.caption, "Firmware Update");
        EXPECT_EQ(seen.message, c.text);
        EXPECT_EQ(Flat(f.m_firmwareText->GetLabel()), Flat(c.text));
    }
    EXPECT_EQ(FirmwareCommands(device), 0u);
}

// The answer replaces the text above "Check for Update...": a second click at
// the same spot must find the same button, not "Restore Defaults...".
TEST_F(FirmwareFlow, ButtonsBelowTheFirmwareTextKeepTheirPlaceWhateverTheAnswer) {
    bus.addDevice();
    QELUIApp& f = Open();
    f.m_notebook->SetSelection(5);
    // Lets the layout of the newly selected page settle before the reference positions are taken.
    test::ProcessPendingEvents();
    const wxPoint check = f.m_checkForUpdateButton->GetPosition();
    const wxPoint restore = f.m_restoreDefaultsButton->GetPosition();
    ASSERT_GT(restore.y, check.y);

    // The answers differ in length and follow one another in the same window, so a text that
    // pushed the buttons down would show in the next comparison. No case answers Yes, so nothing
    // is installed between them.
    const struct {
        const char* name;
        std::function<void()> prepare;
        int answer;
    } cases[] = {
        {"latest, a short text", [&] { Publish("09", "0102"); }, wxID_NO},
        {"no entry, two sentences",
         [&] {
             server.serve("firmwarecast.xml", appcast(item("2208", "0A", "0200", server.url("/fw.img"))));
         },
         wxID_OK},
        {"newer, the longest", [&] { Publish("0A", "0200"); }, wxID_NO},
        {"server unreachable", [&] { UpdateSettings::SetFirmwareAppcastUrl("https://127.0.0.1:1/x.xml"); },
         wxID_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        testing::internal::CaptureStderr();
        wxTEST_DIALOG(CheckButton(), ExpectMessage(c.answer));
        testing::internal::GetCapturedStderr();
        // A layout change still queued after the dialog must be carried out before the positions
        // are compared.
        test::ProcessPendingEvents();
        EXPECT_EQ(f.m_checkForUpdateButton->GetPosition(), check);
        EXPECT_EQ(f.m_restoreDefaultsButton->GetPosition(), restore);
        const wxRect text = f.m_firmwareText->GetRect();
        EXPECT_LE(text.GetBottom(), check.y) << "the text stays above the buttons";
    }
}

TEST_F(FirmwareFlow, FailedDownloadIsReportedAndNothingIsInstalled) {
    // Both entries announce a newer version, so the question appears either way and the failure
    // shows only after Yes.
    const struct {
        const char* name;
        std::string url;
    } cases[] = {{"image missing on the server", "/missing.img"}, {"entry without a URL", ""}};
    sim::SimulatedZolt& device = bus.addDevice();
    QELUIApp& f = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Publish("0A", "0200", c.url);
        SeenMessage asked;
        SeenMessage error;
        testing::internal::CaptureStderr();
        // The dialogs are expected in this order: Yes to the question, then OK to the error.
        wxTEST_DIALOG(CheckButton(), ExpectMessage(wxID_YES, &asked), ExpectMessage(wxID_OK, &error));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(asked.shown, 1);
        EXPECT_EQ(error.caption, "Message");
        EXPECT_EQ(error.message, "There was an error downloading the firmware update.");
        EXPECT_NE(log.find("DownloadUpdate: "), std::string::npos) << log;
    }
    EXPECT_EQ(FirmwareCommands(device), 0u);
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
}

TEST_F(FirmwareFlow, BadImageFileShowsTheLoadErrorAndSendsNothing) {
    sim::SimulatedZolt& device = bus.addDevice();
    QELUIApp& f = Open();
    test::ProgressRecorder progress(f.ProgressReporter());
    Progress::Current = &progress;
    // Twenty bytes of 0xFF do not form a firmware image, so loading fails before anything is sent.
    const std::string path = WriteFile("broken.img", std::vector<uint8_t>(20, 0xFF));

    SeenMessage seen;
    bool progressGone = false;
    // The callback runs while the message is up, the only moment that can show whether the
    // progress dialog had already gone.
    wxTEST_DIALOG(f.InstallFirmware(path), ExpectMessage(wxID_OK, &seen, [&] {
                      progressGone = f.ProgressReporter().Dialog() == nullptr && progress.ends == 1;
                  }));
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_EQ(seen.message, wxString(ResultMessage(Result::FirmwareLoadError)));
    EXPECT_TRUE(progressGone) << "the progress ends before the message";
    EXPECT_EQ(FirmwareCommands(device), 0u);
    EXPECT_EQ(device.firmware.reboots, 0);
}

TEST_F(FirmwareFlow, RejectedImageIsReportedWithoutARestart) {
    sim::SimulatedZolt& device = bus.addDevice();
    // The image itself is good; the simulated device refuses it, so the failure comes from the
    // device and not from loading the file.
    device.firmware.rejectImage = true;
    QELUIApp& f = Open();
    SeenMessage seen;
    wxTEST_DIALOG(f.InstallFirmware(WriteFile("good.img", image)), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.message, wxString(ResultMessage(Result::InvalidFirmware)));
    EXPECT_TRUE(device.requestsFor(Cmd::Reboot).empty());
    EXPECT_EQ(RestartWaits(), 0u);
}

TEST_F(FirmwareFlow, ZoltStillRestartingAfterTheWaitLeavesTheNoDeviceState) {
    sim::SimulatedZolt& device = bus.addDevice();
    // The device stays away for 60000 ms, but the program waits only 100 × 35 = 3500 ms, so the
    // search afterwards finds nothing.
    device.firmware.rebootDowntimeMs = 60000;
    QELUIApp& f = Open();
    // Not finding the Zolt again is shown by the window's state, without a message.
    EXPECT_NO_DIALOG(f.InstallFirmware(WriteFile("good.img", image)));
    EXPECT_EQ(RestartWaits(), 100u);
    EXPECT_EQ(f.ZoltCount(), 0u);
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::NoDevice);
    EXPECT_EQ(f.m_messageText->GetLabel(), QELUIApp::UiMessage(UiMessageCode::NoZoltConnected));
}

TEST_F(FirmwareFlow, UpdateFromFileAsksAboutUnsavedEditsBeforeTheFileDialog) {
    sim::SimulatedZolt& device = bus.addDevice();
    QELUIApp& f = Open();
    const int menu = f.m_updateFirmwareFromFileItem->GetId();
    // Sets the value without the scroll event that `test::Slide` sends; the edit must still count
    // as unsaved.
    f.m_bassSlider->SetValue(6);

    // Cancel: no file dialog at all.
    SeenMessage prompt;
    // Cancel keeps the edit, so the same menu command asks again below.
    wxTEST_DIALOG(Menu(menu), ExpectMessage(wxID_CANCEL, &prompt));
    EXPECT_EQ(prompt.caption, "Unsaved Changes");

    // Yes saves first; then the file dialog, cancelled on a good image: nothing is installed.
    SeenFileDialog picked;
    wxTEST_DIALOG(Menu(menu), ExpectMessage(wxID_YES, &prompt),
                  ExpectFile(WriteFile("good.img", image), &picked, wxID_CANCEL));
    // `prompt` is used for both runs and its count adds up: one for Cancel, one for Yes.
    EXPECT_EQ(prompt.shown, 2);
    EXPECT_EQ(device.settings.bass, 6) << "saved before the file dialog";
    EXPECT_EQ(picked.shown, 1);
    EXPECT_EQ(picked.title, "Open Firmware Image");
    EXPECT_EQ(picked.wildcard, "Firmware Images (*.img)|*.img");
    EXPECT_TRUE(picked.style & wxFD_OPEN);
    EXPECT_EQ(FirmwareCommands(device), 0u);
}

}  // namespace
