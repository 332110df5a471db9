// Saving through the main window when things go wrong: the cable pulled at
// every command of a save, a device that refuses a command, the status timer
// firing in the middle of it, a Zolt that stops answering half way through its
// load. The user's edits and files survive, nothing half-written stays on the
// device, and the next save completes.

#include "appTestSupport.h"
#include "device/operations.h"
#include "device/zolt.h"
#include "simulator/simSettings.h"
#include "support/savedFiles.h"
#include "unit/device/fileStoreTestData.h"

namespace {

using test::ExpectMessage;
using test::Files;
using test::FilesOf;
using test::SameEdits;
using test::SeenMessage;

// A device with three files and two actions, like one in use.
sim::SimulatedZolt& addUsedDevice(sim::SimBus& bus, const std::string& name, uint32_t serial) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt(name, serial));
    test::StockUsedDevice(device);
    return device;
}

// Edits made in the window; returns the files the device should hold after the save.
struct Scenario {
    const char* label;
    Files (*edit)(Zolt& zolt, const Files& before);
};

// A converted audio file added (mono 8-bit 11025 Hz, as the conversion makes
// it), a script replaced, a file removed, settings, name, a motor and an
// action changed.
Files EditSome(Zolt& zolt, const Files& before) {
    ZoltConfig& c = zolt.workingConfig;
    c.bassLevel = -7;
    c.setName("Renamed");
    c.motors[1].maxSpeed = 200;
    c.actions.at(0, 1).command = 2;
    c.actions.at(3, 7).command = 4;
    std::vector<uint8_t> replaced = test::Pattern(7000, 31), added = test::Wav(11025, 8, 9000, 32);
    c.ReplaceFile(2, test::MakeRecord("notes.txt", replaced));
    c.RemoveFile(5);
    int id = c.AddFile(test::MakeRecord("converted.wav", added, FileAttr::Rate11025 | FileAttr::Bits8));
    return {{0, before.at(0)}, {2, replaced}, {id, added}};
}

Files RemoveAllAndAdd(Zolt& zolt, const Files&) {
    RemoveAllFiles(zolt);
    Files expected;
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> bytes = test::Wav(22050, 16, 3000 + 2000 * i, 40 + i);
        expected[zolt.workingConfig.AddFile(test::MakeRecord("f" + std::to_string(i) + ".wav", bytes))] =
            bytes;
    }
    zolt.workingConfig.actions.at(1, 2).command = 3;
    return expected;
}

// Stands in for the progress dialog in the sweep (hundreds of saves) and,
// when asked, fires the status timer at every step, as the dialog lets timer
// events through between two exchanges.
class TimerFiringProgress : public Progress::ProgressInterface {
  public:
    TimerFiringProgress(QELUIApp& frame, bool fire) : frame_(frame), fire_(fire) {}
    int fired = 0;

    void Begin(std::string) override {}
    void StartPhase(std::string, unsigned) override { fireTimer(); }
    void Advance(int) override { fireTimer(); }
    void Pause() override { fireTimer(); }
    void End() override {}

  private:
    void fireTimer() {
        if (!fire_) return;
        ++fired;
        frame_.StatusTimer().Notify();
    }
    QELUIApp& frame_;
    bool fire_;
};

size_t presenceChecks(const sim::SimulatedZolt& device) {
    size_t n = 0;
    for (const sim::LoggedRequest& r : device.requestsFor(Cmd::Version)) n += r.bytes[4] == 1;
    return n;
}

class SaveRecoverySweep : public test::MainWindowTest,
                          public testing::WithParamInterface<std::tuple<Scenario, bool>> {};

// The cable is pulled at each command of the save in turn; after the replug
// and a refresh the window still holds every edit, the device holds no
// half-written file, and the next save leaves exactly the expected files.
TEST_P(SaveRecoverySweep, UnplugAtEveryCommandThenReplugAndSaveAgain) {
    const Scenario& scenario = std::get<0>(GetParam());
    const bool timer = std::get<1>(GetParam());
    sim::SimulatedZolt& device = addUsedDevice(bus, "Sweep", 0x5EED);
    const sim::SimFlash flash = device.flash;
    const sim::SimActionMemory actions = device.actions;
    const sim::SimSettings settings = device.settings;
    const Files original = FilesOf(device);

    QELUIApp& f = Open();
    TimerFiringProgress progress(f, timer);
    Progress::Current = &progress;
    // Back to the device as it was, and the window reloaded from it.
    auto reset = [&] {
        device.flash = flash;
        device.actions = actions;
        device.settings = settings;
        device.faults = {};
        device.plugged = true;
        f.RefreshDevices();
        device.requests.clear();
    };
    // One save with the status timer running fast, as it does under the progress dialog.
    auto save = [&] {
        if (timer) f.StatusTimer().Start(1);
        f.SaveChanges();
        f.StatusTimer().Stop();
    };

    Files expected = scenario.edit(f.CurrentZolt(), original);
    ShowOnPages();  // the edits, as if made on the pages
    int start = device.commandCount;
    EXPECT_NO_DIALOG(save());
    const int saveCommands = device.commandCount - start;
    ASSERT_EQ(FilesOf(device), expected);
    ASSERT_GT(saveCommands, 100);
    if (timer) {
        EXPECT_GT(progress.fired, 10);
    }
    EXPECT_EQ(presenceChecks(device), 0u) << "the timer left the device alone during the save";

    for (int k = 0; k < saveCommands; ++k) {
        SCOPED_TRACE(testing::Message() << "unplugged at command " << k << " of " << saveCommands);
        reset();
        ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
        expected = scenario.edit(f.CurrentZolt(), original);
        ShowOnPages();
        const ZoltConfig edited = f.CurrentZolt().workingConfig;
        device.faults.unplugAfter = device.commandCount + k;

        SeenMessage seen;
        wxTEST_DIALOG(save(), ExpectMessage(wxID_OK, &seen));
        EXPECT_EQ(seen.caption, "Communication Error");
        EXPECT_EQ(presenceChecks(device), 0u);
        EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::NoDevice);

        // Plugged in again; the user refreshes the list.
        device.plugged = true;
        device.faults.unplugAfter = -1;
        EXPECT_NO_DIALOG(f.RefreshDevices());
        ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
        Zolt& zolt = f.CurrentZolt();
        ASSERT_TRUE(SameEdits(zolt.workingConfig, edited)) << "the edits are gone";
        EXPECT_EQ(f.m_nameField->GetValue(), wxString(zolt.workingConfig.displayName()));
        EXPECT_EQ(test::HalfWritten(FilesOf(device), original, expected), std::vector<int>{})
            << "half-written files";

        EXPECT_NO_DIALOG(save());
        EXPECT_EQ(FilesOf(device), expected);
        EXPECT_TRUE(ConfigsEqual(zolt.workingConfig, zolt.deviceConfig));
        EXPECT_EQ(sim::DeviceNameText(device), zolt.workingConfig.nameText());
        EXPECT_EQ(static_cast<int8_t>(device.settings.bass), zolt.workingConfig.bassLevel);
        EXPECT_NO_DIALOG(EXPECT_TRUE(f.CheckUnsavedChanges()));
        if (HasFailure()) break;
    }
    Progress::Current = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveRecoverySweep,
                         testing::Combine(testing::Values(Scenario{"Edits", EditSome},
                                                          Scenario{"RemoveAllAndAdd", RemoveAllAndAdd}),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Scenario, bool>>& info) {
                             return std::string(std::get<0>(info.param).label) +
                                    (std::get<1>(info.param) ? "TimerFiring" : "");
                         });

using SaveRecovery = test::MainWindowTest;

// The device refuses to delete the file being replaced: the save fails, the
// edits stay, and once the device deletes again the next save goes through.
TEST_F(SaveRecovery, ARefusedCommandKeepsTheEditsForTheNextSave) {
    sim::SimulatedZolt& device = addUsedDevice(bus, "Stubborn", 0x51);
    const Files original = FilesOf(device);
    QELUIApp& f = Open();
    Files expected = EditSome(f.CurrentZolt(), original);
    ShowOnPages();
    const ZoltConfig edited = f.CurrentZolt().workingConfig;
    device.flash.refuseDelete = true;

    SeenMessage seen;
    wxTEST_DIALOG(f.SaveChanges(), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Communication Error");
    EXPECT_EQ(seen.message, wxString(ResultMessage(Result::UnknownError)));
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    EXPECT_TRUE(SameEdits(f.CurrentZolt().workingConfig, edited));
    EXPECT_EQ(f.GetTitle(), "*Qel - Renamed");  // the edits are still unsaved
    EXPECT_EQ(f.m_deviceList->GetString(0), "Renamed");

    device.flash.refuseDelete = false;
    EXPECT_NO_DIALOG(f.SaveChanges());
    EXPECT_EQ(FilesOf(device), expected);
    EXPECT_TRUE(ConfigsEqual(f.CurrentZolt().workingConfig, f.CurrentZolt().deviceConfig));
}

// The status timer finds the device gone: its edits wait for it, and come back
// when it is plugged in again; another device's edits are not mixed in.
TEST_F(SaveRecovery, TheStatusTimerKeepsTheEditsOfALostZolt) {
    sim::SimulatedZolt& device = addUsedDevice(bus, "Roaming", 0x77);
    QELUIApp& f = Open();
    f.CurrentZolt().workingConfig.bassLevel = 5;
    f.CurrentZolt().workingConfig.actions.at(2, 2).command = 3;
    ShowOnPages();
    const ZoltConfig edited = f.CurrentZolt().workingConfig;

    device.plugged = false;
    f.StatusTimer().Notify();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::NoDevice);

    // Another Zolt shows up first, then the lost one comes back behind it.
    bus.addDevice(test::NamedZolt("Other", 0x88));
    EXPECT_NO_DIALOG(f.RefreshDevices());
    ASSERT_EQ(f.ZoltCount(), 1u);
    EXPECT_TRUE(ConfigsEqual(f.CurrentZolt().workingConfig, f.CurrentZolt().deviceConfig));
    device.plugged = true;
    EXPECT_NO_DIALOG(f.RefreshDevices());
    ASSERT_EQ(f.ZoltCount(), 2u);
    EXPECT_TRUE(SameEdits(f.CurrentZolt().workingConfig, edited));
    EXPECT_EQ(f.CurrentZolt().workingConfig.bassLevel, 5);

    // Leaving it asks about them; a refresh answered "No" drops them for good.
    SeenMessage seen;
    wxTEST_DIALOG(EXPECT_TRUE(f.CheckUnsavedChanges()), ExpectMessage(wxID_NO, &seen));
    EXPECT_EQ(seen.caption, "Unsaved Changes");
    EXPECT_NO_DIALOG(f.RefreshDevices());
    EXPECT_TRUE(ConfigsEqual(f.CurrentZolt().workingConfig, f.CurrentZolt().deviceConfig));
}

// "Yes" to saving before showing another Zolt, and the save fails: the window
// stays on the Zolt with the edits, and the list highlights the Zolt on show.
TEST_F(SaveRecovery, AFailedSaveBeforeSelectingKeepsListAndViewTogether) {
    sim::SimulatedZolt& first = addUsedDevice(bus, "First", 1);
    addUsedDevice(bus, "Second", 2);
    QELUIApp& f = Open();
    f.CurrentZolt().workingConfig.setName("Edited");
    first.flash.refuseDelete = true;
    f.CurrentZolt().workingConfig.RemoveFile(5);

    SeenMessage asked, error;
    wxTEST_DIALOG(SelectDevice(1), ExpectMessage(wxID_YES, &asked), ExpectMessage(wxID_OK, &error));
    EXPECT_EQ(asked.caption, "Unsaved Changes");
    EXPECT_EQ(error.caption, "Communication Error");
    EXPECT_EQ(f.m_deviceList->GetSelection(), f.CurrentZoltIndex());
    EXPECT_EQ(f.CurrentZolt().usbSerial, 1);
    EXPECT_EQ(f.m_nameField->GetValue(), "Edited");
    EXPECT_EQ(f.GetTitle(), "*Qel - Edited");  // the edits are still unsaved
    // The removal the device refused is still waiting to be saved.
    EXPECT_EQ(f.CurrentZolt().workingConfig.findRecord(5), nullptr);
    EXPECT_NE(first.flash.find(5), nullptr);
}

// A Zolt that stops answering after its settings were read: nothing was
// loaded, so leaving it (for another Zolt, or closing) asks nothing and writes
// nothing to it.
TEST_F(SaveRecovery, AHalfLoadedZoltIsLeftWithoutAskingOrWriting) {
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "selecting another Zolt");
        sim::SimBus local;
        sim::ScopedBackend installed(local);
        sim::SimulatedZolt& flaky = addUsedDevice(local, "Flaky", 1);
        addUsedDevice(local, "Steady", 2);
        QELUIApp& f = Open();
        ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);

        // Where the settings answer comes in a load of this device.
        Zolt probe;
        probe.placeAt(0);
        flaky.requests.clear();
        ASSERT_EQ(LoadConfiguration(probe), Result::Success);
        auto settingsAt =
            std::find_if(flaky.requests.begin(), flaky.requests.end(),
                         [](const sim::LoggedRequest& r) { return r.bytes[0] == Cmd::ReadSettings; });
        ASSERT_NE(settingsAt, flaky.requests.end());
        const int afterSettings = static_cast<int>(settingsAt - flaky.requests.begin()) + 1;

        flaky.settings.bass = 6;  // the device's settings differ from the window's
        flaky.faults.silentAfter = flaky.commandCount + afterSettings;
        EXPECT_NO_DIALOG(f.UpdateView());
        ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::LoadFailed);
        flaky.requests.clear();

        if (closing) {
            EXPECT_NO_DIALOG(f.Close());
            DestroyClosed();
        } else {
            EXPECT_NO_DIALOG(SelectDevice(1));
            EXPECT_EQ(f.CurrentZoltIndex(), 1);
            EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
        }
        for (uint8_t code : {Cmd::WriteName, Cmd::WriteSettings, Cmd::WriteAction, Cmd::EraseAll,
                             Cmd::DeleteFile, Cmd::OpenFile})
            EXPECT_TRUE(flaky.requestsFor(code).empty()) << "command " << int(code);
        CloseWindow();
    }
}

}  // namespace
