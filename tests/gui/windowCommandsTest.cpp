// The window's own commands against simulated Zolts: renaming from either
// name field, offline mode with its virtual Zolts, restoring factory defaults,
// the About box, configuration files imported and exported through the File
// menu, and what the written files' paths name.
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

#include <filesystem>

#include "appTestSupport.h"
#include "audioFiles.h"
#include "base/sizeText.h"
#include "base/text.h"
#include "device/configFileStorage.h"
#include "device/protocol.h"
#include "expectFileDialog.h"
#include "model/configFile.h"
#include "simulator/simSettings.h"
#include "support/forkedChild.h"
#include "unwritableFolder.h"

namespace {

namespace fs = std::filesystem;
using test::ExpectFile;
using test::ExpectMessage;
using test::ReadBytes;
using test::ScratchDirectory;
using test::SeenFileDialog;
using test::SeenMessage;
using test::UnwritableFolder;
using test::WriteBytes;

// Hands the Enter event straight to the field and handles it before returning, so the test needs
// neither keyboard focus nor an event loop.
void pressEnter(wxTextCtrl* field) {
    wxCommandEvent event(wxEVT_TEXT_ENTER, field->GetId());
    event.SetEventObject(field);
    event.SetString(field->GetValue());
    field->HandleWindowEvent(event);
}

// Reports a focus loss without moving the real focus. Focus events do not travel up to parent
// windows, so the field itself has to receive it.
void loseFocus(wxTextCtrl* field) {
    wxFocusEvent event(wxEVT_KILL_FOCUS, field->GetId());
    event.SetEventObject(field);
    field->HandleWindowEvent(event);
}

using WindowCommands = test::MainWindowTest;

// ---------------------------------------------------------------------------
// Name

TEST_F(WindowCommands, RenameWritesTheNameTheWayTheDeviceKeepsIt) {
    struct Case {
        const char* what;
        uint8_t icdMinor;
        bool settingsField;  // the Settings page's field, else the device panel's
        bool byFocusLoss;    // else by the Enter key
        bool nameCommand;    // extended devices take the name command
    };
    // Each kind of device meets both name fields and both triggers once, in four cases instead of
    // eight.
    const Case cases[] = {
        {"extended, device panel, Enter", 0x37, false, false, true},
        {"extended, Settings page, focus loss", 0x37, true, true, true},
        {"legacy, device panel, focus loss", 0x20, false, true, false},
        {"legacy, Settings page, Enter", 0x20, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every round has a bus of its own, so the device of the round before is not found again.
        // The window uses this bus, which is why it is closed at the end of the loop body, before
        // the locals go.
        sim::SimBus local;
        sim::ScopedBackend installed(local);
        sim::SimConfig config = test::NamedZolt("Old Name");
        config.icdMinor = c.icdMinor;
        sim::SimulatedZolt& device = local.addDevice(config);
        QELUIApp& f = Open();
        ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
        ShowPage(f.m_settingsPage);
        // Opening the window and showing the page cause requests of their own. Clearing them
        // leaves just the rename's traffic to be counted.
        device.requests.clear();

        wxTextCtrl* field = c.settingsField ? f.m_settingsNameField : f.m_nameField;
        wxTextCtrl* other = c.settingsField ? f.m_nameField : f.m_settingsNameField;
        // ChangeValue sends no text event, so nothing happens until Enter or the focus loss.
        field->ChangeValue("Bench Zolt");
        EXPECT_NO_DIALOG(c.byFocusLoss ? loseFocus(field) : pressEnter(field));

        EXPECT_EQ(sim::DeviceNameText(device), "Bench Zolt");
        auto names = device.requestsFor(Cmd::WriteName);
        auto settings = device.requestsFor(Cmd::WriteSettings);
        // The settings are written exactly once for either kind of device; the name command comes
        // on top of that for extended ones.
        ASSERT_EQ(settings.size(), 1u);
        if (c.nameCommand) {
            ASSERT_EQ(names.size(), 1u);
            // Byte 0 of a request is the command, so the name field of 24 bytes starts at byte 1.
            EXPECT_EQ(FieldText(names[0].bytes.data() + 1, 24), "Bench Zolt");
        } else {
            EXPECT_TRUE(names.empty());
            EXPECT_EQ(FieldText(settings[0].bytes.data() + 1, 24), "Bench Zolt");
        }
        EXPECT_EQ(other->GetValue(), "Bench Zolt");
        EXPECT_EQ(f.m_deviceList->GetString(0), "Bench Zolt");
        EXPECT_EQ(f.GetTitle(), "Qel - Bench Zolt");
        // Both copies of the configuration must take the new name. Otherwise the rename would
        // count as an unsaved change.
        EXPECT_TRUE(ConfigsEqual(f.CurrentZolt().workingConfig, f.CurrentZolt().deviceConfig));
        CloseWindow();
    }
}

TEST_F(WindowCommands, EmptyNameIsRefusedAndBothFieldsRevert) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Keeper"));
    QELUIApp& f = Open();
    // The Settings page is made when it is first shown, so its name field can be used only after
    // this.
    ShowPage(f.m_settingsPage);
    device.requests.clear();
    f.m_settingsNameField->ChangeValue("");
    SeenMessage seen;
    // wxTEST_DIALOG answers the message box from within the modal call and fails the test if the
    // box does not appear.
    wxTEST_DIALOG(pressEnter(f.m_settingsNameField), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_EQ(seen.message, QELUIApp::UiMessage(UiMessageCode::EmptyName));
    EXPECT_EQ(f.m_nameField->GetValue(), "Keeper");
    EXPECT_EQ(f.m_settingsNameField->GetValue(), "Keeper");
    // The refusal has to come before anything is sent, so that the device never sees an empty
    // name.
    EXPECT_TRUE(device.requests.empty());
    EXPECT_EQ(sim::DeviceNameText(device), "Keeper");
}

// A field loses the focus whenever the user moves on, so that alone must not cause a write to the
// device.
TEST_F(WindowCommands, UnchangedNameSendsNothing) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Same"));
    QELUIApp& f = Open();
    device.requests.clear();
    EXPECT_NO_DIALOG(loseFocus(f.m_nameField));
    EXPECT_TRUE(device.requests.empty());
}

TEST_F(WindowCommands, LongNameIsStoredAsWholeCharactersWithin24Bytes) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Short"));
    QELUIApp& f = Open();
    // 17 characters, 30 bytes: cutting at byte 24 would split the eleventh "ä".
    const wxString typed = wxString::FromUTF8(
        "abc\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
        "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
        "d");
    ASSERT_EQ(typed.utf8_string().size(), 30u);
    f.m_nameField->ChangeValue(typed);
    EXPECT_NO_DIALOG(pressEnter(f.m_nameField));

    const std::string stored = sim::DeviceNameText(device);
    EXPECT_LE(stored.size(), 24u);
    // "abc" and ten two-byte characters make 23 bytes. The eleventh would need bytes 24 and 25, so
    // the name ends before it, one byte short of the limit.
    EXPECT_EQ(stored, typed.utf8_string().substr(0, 23));
    // A character cut in half would not survive the way to wide text and back, so an equal result
    // shows that the cut fell between characters.
    EXPECT_EQ(ToNarrow(ToWide(stored)), stored) << "the stored name is valid UTF-8";
    // The list and the title show what was typed until the next load.
    EXPECT_EQ(f.m_deviceList->GetString(0), typed);
    EXPECT_EQ(f.GetTitle(), "Qel - " + typed);
    f.RefreshDevices();
    EXPECT_EQ(f.m_deviceList->GetString(0), wxString::FromUTF8(stored));
    // The reload reads the name from the device: 3 letters and 10 two-byte characters, 13 of the
    // 17 typed.
    EXPECT_EQ(f.m_nameField->GetValue(), typed.Left(13));
}

TEST_F(WindowCommands, FocusLossWhileClosingWritesNothing) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Closing"));
    QELUIApp& f = Open();
    device.requests.clear();
    f.m_nameField->ChangeValue("Typed late");
    // This flag is global. It is set for the one event and cleared at once, so that later tests do
    // not run as if the program were closing.
    ApplicationClosing = true;
    EXPECT_NO_DIALOG(loseFocus(f.m_nameField));
    ApplicationClosing = false;
    // The field holds a changed name, so without the flag this focus loss would have written it.
    EXPECT_TRUE(device.requests.empty());
    EXPECT_EQ(sim::DeviceNameText(device), "Closing");
}

TEST_F(WindowCommands, FailedRenameRediscoversAndShowsTheCommunicationError) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Fragile"));
    QELUIApp& f = Open();
    // Unplugging after the window has opened leaves the device on show, and the failure comes up
    // only when the rename tries to write.
    device.plugged = false;
    f.m_nameField->ChangeValue("Never");
    SeenMessage seen;
    // Starts as Connected, so the check below passes only if the callback ran while the message
    // was up and found the devices already searched again.
    QELUIApp::ViewState whileShown = QELUIApp::ViewState::Connected;
    wxTEST_DIALOG(pressEnter(f.m_nameField),
                  ExpectMessage(wxID_OK, &seen, [&] { whileShown = f.CurrentViewState(); }));
    EXPECT_EQ(seen.caption, "Communication Error");
    EXPECT_EQ(seen.message, wxString(ResultMessage(Result::CommunicationError)));
    EXPECT_EQ(whileShown, QELUIApp::ViewState::NoDevice) << "the devices are found again first";
    EXPECT_EQ(sim::DeviceNameText(device), "Fragile");
}

// ---------------------------------------------------------------------------
// Offline mode

TEST_F(WindowCommands, OfflineModeShowsThreeVirtualZoltsAndSendsNothing) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Real"));
    QELUIApp& f = Open();
    // Counted before the switch to offline mode, so the comparison at the end covers the switch
    // itself, the page, the selections and the timer.
    const size_t before = device.requests.size();

    f.m_offlineModeItem->Check(true);  // as a click on the check item does
    // The menu command alone does not change the item's check, so the line above sets it first.
    EXPECT_NO_DIALOG(Menu(ID_OFFLINE_MODE));
    EXPECT_TRUE(OfflineMode);
    EXPECT_TRUE(f.m_offlineModeItem->IsChecked());
    EXPECT_EQ(f.m_deviceListLabel->GetLabel(), "Offline Zolts:");
    ASSERT_EQ(f.m_deviceList->GetCount(), 3u);
    EXPECT_EQ(f.ZoltCount(), 3u);
    EXPECT_EQ(f.m_deviceList->GetSelection(), 0);
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Offline);
    // The Settings page, first shown in offline mode, is made with it.
    ShowPage(f.m_settingsPage);
    for (wxWindow* w :
         {static_cast<wxWindow*>(f.m_refreshButton), static_cast<wxWindow*>(f.m_saveChangesButton),
          static_cast<wxWindow*>(f.m_nameField), static_cast<wxWindow*>(f.m_settingsNameField),
          static_cast<wxWindow*>(f.m_checkForUpdateButton),
          static_cast<wxWindow*>(f.m_restoreDefaultsButton)})
        EXPECT_FALSE(w->IsEnabled()) << w->GetLabel();
    // Import and export work on the configuration in memory and on files, so they stay available.
    // Restoring defaults and checking for firmware need a device.
    EXPECT_TRUE(f.m_importItem->IsEnabled());
    EXPECT_TRUE(f.m_exportItem->IsEnabled());
    EXPECT_FALSE(f.m_restoreDefaultsItem->IsEnabled());
    EXPECT_FALSE(f.m_checkFirmwareUpdatesItem->IsEnabled());

    struct Virtual {
        const char* name;
        int productCode;
        uint32_t capacity;
    };
    const Virtual expected[] = {{"Qel Zolt 16 MB", 0xA216, 16773120},
                                {"Qel Zolt IR 8 MB", 0x2208, 8384512},
                                {"Qel Mini", 0x2701, 4190208}};
    // The expected settings are the factory defaults; in the loop only the name and the capacity
    // are set for each virtual Zolt before comparing.
    ZoltConfig factory;
    ApplyFactoryDefaults(factory);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(f.m_deviceList->GetString(static_cast<unsigned>(i)), expected[i].name);
        // The first Zolt is already selected when offline mode starts, so just the other two have
        // to be chosen.
        if (i > 0) EXPECT_NO_DIALOG(SelectDevice(i));
        EXPECT_EQ(f.CurrentZoltIndex(), i);
        const Zolt& z = f.CurrentZolt();
        EXPECT_TRUE(z.status.ready());
        // A virtual Zolt reports the protocol version of the application itself, so no feature is
        // held back for an older device.
        EXPECT_EQ(z.status.icd(), Icd::Application);
        EXPECT_EQ(z.status.productCode, expected[i].productCode);
        EXPECT_EQ(f.GetTitle(), wxString("Qel - ") + expected[i].name);
        EXPECT_EQ(f.m_modelName->GetLabel(), expected[i].name);
        EXPECT_EQ(f.m_capacityValue->GetLabel(), wxString(FormatSize(expected[i].capacity)));
        EXPECT_EQ(z.workingConfig.fileCapacity, expected[i].capacity);
        // A virtual Zolt starts without unsaved changes, so moving to the next one in the loop
        // brings up no prompt.
        EXPECT_TRUE(ConfigsEqual(z.workingConfig, z.deviceConfig));
        factory.setName(expected[i].name);
        factory.fileCapacity = expected[i].capacity;
        EXPECT_TRUE(z.deviceConfig.settingsEqual(factory));
        EXPECT_EQ(z.workingConfig.MemoryUsed(), 0u);
        EXPECT_TRUE(z.workingConfig.actions.equals(ActionTable{}));
    }
    // The status timer leaves virtual Zolts alone too.
    f.StatusTimer().Notify();
    EXPECT_EQ(device.requests.size(), before);
}

TEST_F(WindowCommands, LeavingOfflineModeRediscovers) {
    bus.addDevice(test::NamedZolt("First", 1));
    QELUIApp& f = Open();
    EXPECT_NO_DIALOG(f.ToggleOfflineMode());
    ASSERT_TRUE(OfflineMode);
    // Plugged in while offline, this device can appear in the list only if leaving the mode
    // searches again instead of restoring the earlier list.
    bus.addDevice(test::NamedZolt("Plugged meanwhile", 2));

    f.m_offlineModeItem->Check(false);
    EXPECT_NO_DIALOG(Menu(ID_OFFLINE_MODE));
    EXPECT_FALSE(OfflineMode);
    EXPECT_FALSE(f.m_offlineModeItem->IsChecked());
    EXPECT_EQ(f.m_deviceListLabel->GetLabel(), "Connected Zolts:");
    ASSERT_EQ(f.m_deviceList->GetCount(), 2u);
    EXPECT_EQ(f.m_deviceList->GetString(0), "First");
    EXPECT_EQ(f.m_deviceList->GetString(1), "Plugged meanwhile");
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    EXPECT_EQ(f.GetTitle(), "Qel - First");
    // The controls disabled for offline mode have to come back along with the devices.
    EXPECT_TRUE(f.m_nameField->IsEnabled());
    EXPECT_TRUE(f.m_saveChangesButton->IsEnabled());
    EXPECT_TRUE(f.m_restoreDefaultsItem->IsEnabled());
}

TEST_F(WindowCommands, CancelAtTheUnsavedPromptKeepsTheMenuCheck) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Edited"));
    QELUIApp& f = Open();
    // Changes the working copy alone. The difference from the device's copy is what brings up the
    // prompt.
    f.CurrentZolt().workingConfig.setName("Not saved");
    f.m_offlineModeItem->Check(true);
    SeenMessage seen;
    wxTEST_DIALOG(Menu(ID_OFFLINE_MODE), ExpectMessage(wxID_CANCEL, &seen));
    EXPECT_EQ(seen.caption, "Unsaved Changes");
    EXPECT_FALSE(OfflineMode);
    // The click had already set the check when the command ran. After Cancel it must be taken
    // back, or the menu would claim a mode that is not on.
    EXPECT_FALSE(f.m_offlineModeItem->IsChecked());
    // The list still shows the name on the device, because the edit went into the configuration
    // directly and not through a name field.
    EXPECT_EQ(f.m_deviceList->GetString(0), "Edited");
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    EXPECT_EQ(sim::DeviceNameText(device), "Edited");
}

// ---------------------------------------------------------------------------
// Factory defaults and About

TEST_F(WindowCommands, RestoreDefaultsAsksThenResetsAndReloads) {
    // Both answers run the same steps, each with a new device and window, so a reset in one round
    // cannot hide a mistake in the other.
    for (int answer : {wxID_NO, wxID_YES}) {
        SCOPED_TRACE(answer == wxID_YES ? "Yes" : "No");
        sim::SimBus local;
        sim::ScopedBackend installed(local);
        sim::SimulatedZolt& device = local.addDevice(test::NamedZolt("Tuned"));
        // The settings are changed on the simulated device before the window opens, so the
        // application gets them by loading, as the check of bassLevel confirms.
        device.settings.bass = 5;
        device.settings.startupVolume = 40;
        QELUIApp& f = Open();
        ASSERT_EQ(f.CurrentZolt().workingConfig.bassLevel, 5);
        device.requests.clear();
        // Earlier waits are forgotten, so a wait of 500 found below belongs to the restore.
        sleeper.waits.clear();

        SeenMessage seen;
        wxTEST_DIALOG(Menu(ID_RESTORE_DEFAULTS), ExpectMessage(answer, &seen));
        EXPECT_EQ(seen.caption, "Restore Factory Defaults");
        EXPECT_TRUE(seen.style & wxNO_DEFAULT) << "Return keeps the Zolt as it is";
        EXPECT_EQ(
            seen.message,
            "This will reset the Qel Zolt configuration to the factory defaults. Are you sure you want to continue?");
        auto resets = device.requestsFor(Cmd::RestoreDefaults);
        if (answer == wxID_NO) {
            // After No not even a read may reach the device.
            EXPECT_TRUE(device.requests.empty());
            EXPECT_EQ(f.CurrentZolt().workingConfig.bassLevel, 5);
        } else {
            ASSERT_EQ(resets.size(), 1u);
            // The command byte is followed by its guard bytes, which must be sent unchanged.
            EXPECT_TRUE(std::equal(Guard::RestoreDefaults.begin(), Guard::RestoreDefaults.end(),
                                   resets[0].bytes.begin() + 1));
            // The reset goes out first; the reads that follow fetch the settings it leaves behind.
            EXPECT_EQ(device.requests.front().bytes[0], Cmd::RestoreDefaults);
            EXPECT_NE(std::find(sleeper.waits.begin(), sleeper.waits.end(), 500u), sleeper.waits.end());
            EXPECT_FALSE(device.requestsFor(Cmd::ReadSettings).empty())
                << "the configuration is loaded again";
            EXPECT_EQ(f.CurrentZolt().workingConfig.bassLevel, 0);
            // Compared with a freshly made SimSettings instead of a number, so the test follows
            // the simulator's defaults.
            EXPECT_EQ(f.CurrentZolt().workingConfig.startupVolume, sim::SimSettings().startupVolume);
        }
        CloseWindow();
    }
}

TEST_F(WindowCommands, FailedRestoreShowsItsResultMessage) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Mute"));
    QELUIApp& f = Open();
    // Set after the window has opened, so that loading succeeds and just the restore command gets
    // a wrong answer.
    device.faults.wrongEcho = true;
    SeenMessage confirm, failure;
    // The expectations are met in order: first the question, then the failure message.
    wxTEST_DIALOG(f.RestoreDefaults(), ExpectMessage(wxID_YES, &confirm), ExpectMessage(wxID_OK, &failure));
    EXPECT_EQ(failure.caption, "Message");
    EXPECT_EQ(failure.message, wxString(ResultMessage(Result::CommunicationError)));
    // The wait of 500 belongs to a restore the device has accepted; after a failure the user is
    // told without it.
    EXPECT_TRUE(sleeper.waits.empty() ||
                std::find(sleeper.waits.begin(), sleeper.waits.end(), 500u) == sleeper.waits.end());
}

TEST_F(WindowCommands, AboutShowsTheVersionAndTheSystem) {
    Open();
    SeenMessage seen;
    wxTEST_DIALOG(Menu(wxID_ABOUT), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "About Qel");
    // Version and system description are taken from the running program, so the expected text
    // holds on any machine.
    const wxString start = wxString("Take your creations to the next level with the Qel Zolt!\n\nVersion ") +
                           QEL_VERSION_STRING + "\n" + wxGetOsDescription() + "\n\n";
    EXPECT_TRUE(seen.message.StartsWith(start)) << seen.message;
    EXPECT_GT(seen.message.length(), start.length()) << "closing lines follow";
}

// ---------------------------------------------------------------------------
// Configuration files

// A Zolt with files only on the device, actions and changed settings.
sim::SimulatedZolt& richDevice(sim::SimBus& bus) {
    // The bus owns the device; the reference is good for as long as the bus lives. Everything is
    // put into the device directly, so the application first learns of it when a window opens.
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Source", 0x11));
    device.flash.store(0, "horn.wav", std::vector<uint8_t>(9000, 0x5A), 0);
    std::vector<uint8_t> script(5000);
    // Values wrap at 256: i = 37 gives 259, stored as 3. Neighbouring bytes therefore differ, and
    // a copy shifted by one byte would not match, unlike the constant bytes of the first file.
    for (size_t i = 0; i < script.size(); ++i) script[i] = static_cast<uint8_t>(i * 7);
    device.flash.store(1, "lights.txt", script, 0);
    device.settings.bass = 3;
    device.settings.treble = 0xFE;
    device.settings.startupVolume = 99;
    device.actions.records[5] = {0x01, 0x02, 0x03};
    return device;
}

TEST_F(WindowCommands, ExportedFilesCarryTheirBytesAndImportMakesAnEqualZolt) {
    sim::SimulatedZolt& source = richDevice(bus);
    sim::SimulatedZolt& target = bus.addDevice(test::NamedZolt("Target", 0x22));
    QELUIApp& f = Open();
    ASSERT_EQ(f.ZoltCount(), 2u);
    // Precondition of the test: with the data not yet in memory, the export has to fetch it from
    // the device.
    ASSERT_FALSE(f.CurrentZolt().workingConfig.files[0].hasData()) << "the files are only on the device";

    ScratchDirectory dir;
    const std::string path = dir.file("shared.qelconfig");
    test::ProgressRecorder progress(f.ProgressReporter());
    // Progress::Current is a global pointer to a local recorder. It is set back right after the
    // export, before the recorder goes out of scope.
    Progress::Current = &progress;
    SeenFileDialog asked;
    wxTEST_DIALOG(Menu(ID_EXPORT_CONFIGURATION), ExpectFile(path, &asked));
    Progress::Current = &f.ProgressReporter();
    EXPECT_EQ(asked.title, "Export Configuration");
    EXPECT_EQ(asked.wildcard, "QEL Files (*.qelconfig)|*.qelconfig|All Files (*.*)|*.*");
    EXPECT_TRUE(asked.style & wxFD_SAVE);
    EXPECT_TRUE(asked.style & wxFD_OVERWRITE_PROMPT);
    // One title and one end show that the whole export runs as a single progress, closed again
    // when done.
    EXPECT_EQ(progress.titles, std::vector<std::string>{"Export Configuration"});
    EXPECT_EQ(progress.ends, 1);

    const std::vector<uint8_t> written = ReadBytes(path);
    // The two files alone take 9000 + 5000 bytes, so a smaller result would lack some of their
    // data.
    ASSERT_GT(written.size(), 14000u);
    // Looks for each file's bytes as one unbroken run, which does not tie the test to where the
    // format puts them.
    for (const sim::SimFile& file : source.flash.files)
        EXPECT_NE(std::search(written.begin(), written.end(), file.bytes.begin(), file.bytes.end()),
                  written.end())
            << file.nameText() << " was not retrieved";

    EXPECT_NO_DIALOG(SelectDevice(1));
    ASSERT_EQ(f.CurrentZoltIndex(), 1);
    SeenFileDialog opened;
    EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(ID_IMPORT_CONFIGURATION), ExpectFile(path, &opened)));
    EXPECT_EQ(opened.title, "Import Configuration");
    EXPECT_EQ(opened.wildcard, "QEL Files (*.qelconfig)|*.qelconfig|All Files (*.*)|*.*");
    EXPECT_TRUE(opened.style & wxFD_OPEN);
    // The import changes the working copy only. The device keeps its old contents until
    // SaveChanges, whose effect is checked next.
    EXPECT_FALSE(ConfigsEqual(f.CurrentZolt().workingConfig, f.CurrentZolt().deviceConfig));
    EXPECT_NO_DIALOG(f.SaveChanges());

    ASSERT_EQ(target.flash.files.size(), source.flash.files.size());
    for (const sim::SimFile& file : source.flash.files) {
        // Files are matched by id and not by position, since the order in which they were written
        // to the target does not matter. The ASSERT that follows guards the uses of the pointer.
        const sim::SimFile* copy = target.flash.find(file.id);
        ASSERT_NE(copy, nullptr) << file.nameText();
        EXPECT_EQ(copy->nameText(), file.nameText());
        EXPECT_EQ(copy->bytes, file.bytes) << file.nameText();
        EXPECT_EQ(copy->attributes, file.attributes) << file.nameText();
    }
    EXPECT_EQ(target.actions.records, source.actions.records);
    EXPECT_EQ(target.settings.bass, source.settings.bass);
    EXPECT_EQ(target.settings.treble, source.settings.treble);
    EXPECT_EQ(target.settings.flags, source.settings.flags);
    EXPECT_EQ(target.settings.motors, source.settings.motors);
    EXPECT_EQ(target.settings.startupVolume, source.settings.startupVolume);
    EXPECT_EQ(target.settings.brightness, source.settings.brightness);
    // Importing a shared configuration must not rename the Zolt that receives it.
    EXPECT_EQ(sim::DeviceNameText(target), "Target") << "the name is no part of the file";
}

// `qel FILE`: the file is imported into the Zolt on show once the window is
// up, as File > Import does; without a Zolt to take it the user is told.
TEST_F(WindowCommands, FileNamedAtStartIsImportedIntoTheZoltOnShow) {
    richDevice(bus);
    bus.addDevice(test::NamedZolt("Target", 0x22));
    QELUIApp& f = Open();
    ScratchDirectory dir;
    const std::string path = dir.file("shared.qelconfig");
    EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(ID_EXPORT_CONFIGURATION), ExpectFile(path)));
    EXPECT_NO_DIALOG(SelectDevice(1));
    // The target starts at 0, so the 3 found after the import can come only from the file.
    ASSERT_EQ(f.CurrentZolt().workingConfig.bassLevel, 0);
    EXPECT_NO_DIALOG(f.ImportFileAtStart(wxString::FromUTF8(path)));
    const ZoltConfig& imported = f.CurrentZolt().workingConfig;
    EXPECT_EQ(imported.bassLevel, 3);
    EXPECT_EQ(imported.startupVolume, 99);
    // Both files must carry their data, not just their entries, since the target device does not
    // have them.
    EXPECT_TRUE(imported.files[0].hasData() && imported.files[1].hasData()) << "both files came along";
    ShowPage(f.m_settingsPage);
    // The pages are opened after the import and have to show the new working copy.
    EXPECT_EQ(f.m_bassSlider->GetValue(), 3) << "the pages show what was imported";
    ShowPage(f.m_filesPage);
    EXPECT_EQ(f.m_fileList->GetItemCount(), 2);
    // The first window is closed before another is opened on an empty bus.
    CloseWindow();

    sim::SimBus empty;
    sim::ScopedBackend installed(empty);
    QELUIApp& none = Open();
    SeenMessage seen;
    // The file exists and was imported a moment ago, so the message here is due to the missing
    // Zolt alone.
    wxTEST_DIALOG(none.ImportFileAtStart(wxString::FromUTF8(path)), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.message, "There is no Qel Zolt to import \"" + wxString::FromUTF8(path) + "\" into.");
}

TEST_F(WindowCommands, FilesThatCannotBeRetrievedAreNotExported) {
    sim::SimulatedZolt& device = richDevice(bus);
    Open();
    // Set once the window is open, so the file was still listed at loading and its loss shows up
    // during the export.
    device.flash.vanishOnOpen = 1;  // gone from the device when the export fetches it
    ScratchDirectory dir;
    const std::string path = dir.file("incomplete.qelconfig");
    SeenMessage seen;
    // The path is asked for first and the files are fetched afterwards, so the failure comes when
    // the user has already chosen a name.
    wxTEST_DIALOG(Menu(ID_EXPORT_CONFIGURATION), ExpectFile(path), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_EQ(seen.message, "The audio files could not be retrieved from the zolt.");
    // An export that lacks a file is not written at all, not even in part.
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(WindowCommands, DamagedFilesShowTheirResultAndChangeNothing) {
    bus.addDevice(test::NamedZolt("Careful"));
    QELUIApp& f = Open();
    ScratchDirectory dir;
    const std::string good = dir.file("good.qelconfig");
    // A valid file of the current configuration is the base for the damaged ones, so each differs
    // from it in a single respect.
    ASSERT_EQ(WriteConfigurationFile(good, f.CurrentZolt().workingConfig, 0xA216), ExportStatus::Written);
    std::vector<uint8_t> bytes = ReadBytes(good);

    struct Case {
        const char* what;
        std::vector<uint8_t> content;
        ResultCode result;
        const char* problem;  // shown below the result's message
    };
    std::vector<uint8_t> wrongTag = bytes;
    wrongTag[0] = 'X';
    std::vector<uint8_t> newer = bytes;
    // The file starts with "QEL0002"; byte 6 is the last digit, so this makes it format 0003.
    newer[6] = '3';
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + 40);
    // Files a Zolt cannot take: an id beyond 59, and a file of no bytes.
    auto withFile = [&](int id, size_t size) {
        // The writer accepts these entries and reports Written, so it is the import that has to
        // find them. They are put into files[3], which is why the messages speak of file entry 3.
        ZoltConfig config;
        CopyConfig(config, f.CurrentZolt().workingConfig);
        config.files[3].reset();
        config.files[3].id = id;
        config.files[3].setName("odd.wav");
        config.files[3].SetFileData(std::vector<uint8_t>(size, 7).data(), size);
        const std::string path = dir.file("odd.qelconfig");
        EXPECT_EQ(WriteConfigurationFile(path, config, 0xA216), ExportStatus::Written);
        // The bytes are read back at once, so the next call can use the same path again.
        return ReadBytes(path);
    };
    const Case cases[] = {
        {"wrong tag", wrongTag, Result::InvalidConfigFile, ""},
        {"format 0003", newer, Result::UnsupportedConfigFile, ""},
        {"truncated body", truncated, Result::InvalidConfigFile, "the file ends within its settings"},
        {"id 60", withFile(60, 100), Result::InvalidConfigFile,
         "file entry 3: id 60 is outside 0-59 (255 marks an empty entry)"},
        {"empty file", withFile(40, 0), Result::InvalidConfigFile,
         "file entry 3: size 0 is outside 1-16773120 bytes"},
        {"gone", bytes, Result::UnknownError, ""}};

    // An edit of the working configuration that must survive every failed import.
    f.CurrentZolt().workingConfig.bassLevel = 4;
    ShowOnPages();  // as if made on the Settings page
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string(c.what) + ".qelconfig");
        WriteBytes(path, c.content);
        // A file that goes away between the choice and the import.
        std::function<void()> vanish;
        // The content of this case is valid; it fails because the hook removes the file while the
        // dialog is being answered.
        if (c.result == Result::UnknownError) vanish = [&] { fs::remove(path); };
        ZoltConfig before;
        // Taken anew for each case, with the edit included, so the comparison shows that a failed
        // import leaves no part of the file behind.
        CopyConfig(before, f.CurrentZolt().workingConfig);
        SeenMessage seen;
        wxTEST_DIALOG(Menu(ID_IMPORT_CONFIGURATION), ExpectFile(path, nullptr, wxID_OK, vanish),
                      ExpectMessage(wxID_OK, &seen));
        EXPECT_EQ(seen.caption, "Message");
        // The problem text follows after a blank line only where there is one; *c.problem is the
        // terminating zero for an empty text.
        EXPECT_EQ(seen.message, wxString(ResultMessage(c.result)) + (*c.problem ? "\n\n" : "") + c.problem);
        EXPECT_TRUE(ConfigsEqual(f.CurrentZolt().workingConfig, before));
        EXPECT_FALSE(f.CurrentZolt().filesChanged);
    }
}

TEST_F(WindowCommands, OlderFileVersionWarnsAndImports) {
    bus.addDevice(test::NamedZolt("Warned"));
    QELUIApp& f = Open();
    ScratchDirectory dir;
    ZoltConfig exported;
    CopyConfig(exported, f.CurrentZolt().workingConfig);
    // Differs from the device's value, so the test can tell an import that went ahead after the
    // warning from one that stopped there.
    exported.bassLevel = 6;
    const std::string path = dir.file("older.qelconfig");
    ASSERT_EQ(WriteConfigurationFile(path, exported, 0xA216), ExportStatus::Written);
    std::vector<uint8_t> bytes = ReadBytes(path);
    // Byte 8 holds the minor protocol version. It is shown in hexadecimal digits, so 0x36 appears
    // in the message as v.3.36.
    bytes[8] = 0x36;
    WriteBytes(path, bytes);

    SeenMessage seen;
    wxTEST_DIALOG(Menu(ID_IMPORT_CONFIGURATION), ExpectFile(path), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_EQ(
        seen.message,
        "This file was saved using an older protocol version (v.3.36) than this Qel application supports (v.3.37).");
    EXPECT_EQ(f.CurrentZolt().workingConfig.bassLevel, 6);
    // The flag marks the imported contents as not yet on the device, unlike after the failed
    // imports above.
    EXPECT_TRUE(f.CurrentZolt().filesChanged);
}

TEST_F(WindowCommands, CancelledFileDialogsWriteAndReadNothing) {
    bus.addDevice(test::NamedZolt("Idle"));
    QELUIApp& f = Open();
    ScratchDirectory dir;
    const std::string path = dir.file("never.qelconfig");
    // Records whether a progress is started. None may be, since the user backs out before there is
    // any work to show.
    test::ProgressRecorder progress(f.ProgressReporter());
    Progress::Current = &progress;
    EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(ID_EXPORT_CONFIGURATION), ExpectFile(path, nullptr, wxID_CANCEL)));
    EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(ID_IMPORT_CONFIGURATION), ExpectFile(path, nullptr, wxID_CANCEL)));
    // Set back before the recorder is destroyed at the end of the test, or the global pointer
    // would dangle.
    Progress::Current = &f.ProgressReporter();
    EXPECT_TRUE(progress.titles.empty());
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_FALSE(f.CurrentZolt().filesChanged);
}

TEST_F(WindowCommands, ExportIntoAnUnwritableFolderSaysSoAndLeavesNothing) {
    bus.addDevice(test::NamedZolt("Blocked"));
    Open();
    UnwritableFolder unwritable;
    const std::string path = unwritable.folder + "/blocked.qelconfig";
    SeenMessage seen;
    wxTEST_DIALOG(Menu(ID_EXPORT_CONFIGURATION), ExpectFile(path), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Message");
    EXPECT_EQ(seen.message, "The file could not be opened for writing.");
    EXPECT_FALSE(fs::exists(path));
    // A superuser's export goes to /proc instead. The scratch folder was then not the target, and
    // its being empty would prove nothing.
    if (unwritable.folder == unwritable.dir.path()) {
        EXPECT_TRUE(unwritable.dir.entries().empty());
    }
}

// Export and the quick reference write what the chosen path names: a FIFO in
// place (for the program reading it), an existing file replaced with its
// permissions kept, a folder refused and left alone.
TEST_F(WindowCommands, ExportAndQuickReferenceWriteWhatThePathNames) {
    bus.addDevice(test::NamedZolt("Outputs"));
    Open();
    ScratchDirectory dir;
    for (int command : {ID_EXPORT_CONFIGURATION, ID_QUICK_REFERENCE}) {
        SCOPED_TRACE(command);
        const std::string reference = dir.file("reference.out");
        EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(command), ExpectFile(reference)));
        // Writing the same configuration again must give the same bytes, so this first output
        // serves as the measure for the FIFO and the replaced file.
        const std::vector<uint8_t> expected = ReadBytes(reference);
        ASSERT_FALSE(expected.empty());

        const std::string fifo = dir.file("fifo.out");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The reader runs in a process of its own and is started first, because opening a FIFO for
        // writing blocks until someone opens it for reading.
        test::ForkedChild reader(
            [&](test::ForkedChild& self) { self.Tell(ReadBytes(fifo) == expected ? "same" : "different"); });
        EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(command), ExpectFile(fifo)));
        EXPECT_EQ(reader.Hear(), "same");
        // Replacing the path with a finished temporary file would have turned the FIFO into a
        // regular file.
        EXPECT_TRUE(fs::is_fifo(fifo));

        const std::string mine = dir.file("mine.out");
        WriteBytes(mine, {'o', 'l', 'd'});
        // Set explicitly, so that the comparison after the export does not depend on the umask.
        fs::permissions(mine, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(command), ExpectFile(mine)));
        EXPECT_EQ(ReadBytes(mine), expected);
        EXPECT_EQ(fs::status(mine).permissions(), fs::perms::owner_read | fs::perms::owner_write);

        const std::string folder = dir.file("folder.out");
        fs::create_directory(folder);
        SeenMessage seen;
        wxTEST_DIALOG(Menu(command), ExpectFile(folder), ExpectMessage(wxID_OK, &seen));
        EXPECT_EQ(seen.message, "The file could not be opened for writing.");
        // The refused write may not leave anything inside the folder either.
        EXPECT_TRUE(fs::is_empty(folder));
        // fs::remove takes the empty folder as well as the files. The check that follows then
        // finds any stray temporary file, and the next command starts with an empty directory.
        for (const std::string& name : {reference, fifo, mine, folder}) fs::remove(name);
        EXPECT_TRUE(dir.entries().empty());
    }
}

// Import's filter shows *.qelconfig: a name typed without extension gets it,
// and a file of the name so made is only replaced when the user says so.
TEST_F(WindowCommands, ExportAddsTheExtensionToANameWithoutOne) {
    bus.addDevice(test::NamedZolt("Named"));
    Open();
    ScratchDirectory dir;
    EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(ID_EXPORT_CONFIGURATION), ExpectFile(dir.file("myzolt"))));
    // The extension is added to the name, so nothing may appear under the name as typed.
    EXPECT_FALSE(fs::exists(dir.file("myzolt")));
    const std::vector<uint8_t> written = ReadBytes(dir.file("myzolt.qelconfig"));
    ASSERT_GT(written.size(), 7u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 3), "QEL");

    EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(ID_EXPORT_CONFIGURATION), ExpectFile(dir.file("my.zolt"))));
    // Any extension counts, not just the usual one: "my.zolt" is used as it is.
    EXPECT_EQ(ReadBytes(dir.file("my.zolt")), written) << "a name with an extension is kept";

    WriteBytes(dir.file("old.qelconfig"), {'o', 'l', 'd'});
    // No comes first, while the old content is still there to be kept; Yes then replaces it. The
    // window has to ask this itself, as the file dialog was given "old" and could not know of
    // "old.qelconfig".
    for (int answer : {wxID_NO, wxID_YES}) {
        SeenMessage asked;
        wxTEST_DIALOG(Menu(ID_EXPORT_CONFIGURATION), ExpectFile(dir.file("old")),
                      ExpectMessage(answer, &asked));
        EXPECT_EQ(asked.message, "A file named \"old.qelconfig\" already exists.  Replace file?");
        // With No as the default button, pressing Return does not overwrite the file.
        EXPECT_TRUE(asked.style & wxNO_DEFAULT);
        const std::vector<uint8_t> old{'o', 'l', 'd'};
        EXPECT_EQ(ReadBytes(dir.file("old.qelconfig")), answer == wxID_YES ? written : old);
    }
    EXPECT_FALSE(fs::exists(dir.file("old")));
}

TEST_F(WindowCommands, OfflineExportNeedsNoDevice) {
    sim::SimulatedZolt& device = bus.addDevice(test::NamedZolt("Away"));
    QELUIApp& f = Open();
    EXPECT_NO_DIALOG(f.ToggleOfflineMode());
    EXPECT_NO_DIALOG(SelectDevice(2));
    // Counted after the switch to offline mode, so the comparison covers the export alone.
    const size_t before = device.requests.size();
    ScratchDirectory dir;
    const std::string path = dir.file("mini.qelconfig");
    EXPECT_NO_DIALOG(wxTEST_DIALOG(Menu(ID_EXPORT_CONFIGURATION), ExpectFile(path)));
    EXPECT_EQ(device.requests.size(), before);
    std::vector<uint8_t> bytes = ReadBytes(path);
    // Guards the fixed positions read below, up to byte 10.
    ASSERT_GT(bytes.size(), 11u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "QEL0002");
    // The product code is stored with its high byte first: 0x27 at byte 9 and 0x01 at byte 10 give
    // 0x2701.
    EXPECT_EQ((bytes[9] << 8) | bytes[10], 0x2701) << "the virtual Qel Mini's product code";
}

}  // namespace
