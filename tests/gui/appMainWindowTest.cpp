// The main window driven against simulated Zolts: view states, selection with
// unsaved edits, the status timer, saving with progress, failures, closing.
#include <wx/progdlg.h>

#include "appTestSupport.h"
#include "base/sizeText.h"
#include "device/operations.h"
#include "simulator/simSettings.h"
#include "ui/resources.h"
#include "update/selfUpdate.h"

namespace {

using test::ExpectMessage;
using test::SeenMessage;

// The five menu items whose state depends on the view.
struct MenuState {
    // menus() fills these by position. All are bool, so a swap here or in its braces would still
    // compile and make the tests check the wrong item.
    bool import, exportItem, clearAll, checkFirmware, restore;
};

// Copies the enabled flags at the moment of the call. A test that changes the view afterwards has
// to call it again to see the new state.
MenuState menus(const QELUIApp& f) {
    return {f.m_importItem->IsEnabled(), f.m_exportItem->IsEnabled(), f.m_clearAllActionsItem->IsEnabled(),
            f.m_checkFirmwareUpdatesItem->IsEnabled(), f.m_restoreDefaultsItem->IsEnabled()};
}

// Compares sizes, not pixels, so two pictures of equal size would not be told apart. The ASSERT
// leaves this helper alone; the calling test carries on after it.
void expectPicture(const wxStaticBitmap* shown, const char* name) {
    wxBitmap expected = LoadResourceBitmap(name);
    ASSERT_TRUE(expected.IsOk()) << name;
    EXPECT_TRUE(shown->GetBitmap().IsOk()) << name;
    EXPECT_EQ(shown->GetBitmap().GetSize(), expected.GetSize()) << name;
}

using MainWindow = test::MainWindowTest;

TEST_F(MainWindow, StartsWithoutDeviceShowingTheConnectPicture) {
    QELUIApp& f = Open();
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::NoDevice);
    EXPECT_EQ(f.GetTitle(), "Qel");
    EXPECT_EQ(f.m_messageText->GetLabel(), QELUIApp::UiMessage(UiMessageCode::NoZoltConnected));
    expectPicture(f.m_messagePicture, "ConnectZolt400px");
    EXPECT_TRUE(f.m_messagePanel->IsShown());
    EXPECT_FALSE(f.m_notebook->IsShown());
    EXPECT_FALSE(f.m_devicePanel->IsShown());
    MenuState m = menus(f);
    // Joined with || so that a single enabled item fails the check. Where all must be enabled, the
    // tests join the flags with && instead.
    EXPECT_FALSE(m.import || m.exportItem || m.clearAll || m.checkFirmware || m.restore);
    EXPECT_TRUE(f.m_updateFirmwareFromFileItem->IsEnabled());
    EXPECT_FALSE(f.IsDebugMenuShown());
    EXPECT_TRUE(timerWasRunning);
    EXPECT_EQ(timerInterval, 1500);
    EXPECT_EQ(bus.initCalls, 1);
}

TEST_F(MainWindow, OneNormalDeviceIsSelectedAndShown) {
    bus.addDevice(test::NamedZolt("Workshop", 0x00C0FFEE));
    QELUIApp& f = Open();
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    EXPECT_EQ(f.GetTitle(), "Qel - Workshop");
    ASSERT_EQ(f.m_deviceList->GetCount(), 1u);
    EXPECT_EQ(f.m_deviceList->GetString(0), "Workshop");
    EXPECT_EQ(f.m_deviceList->GetSelection(), 0);
    EXPECT_EQ(f.m_modelName->GetLabel(), "Qel Zolt 16 MB");
    // Only the page on show has its controls yet; another page gets them when
    // it is first turned to, showing the Zolt at once.
    for (wxWindow* page : {f.m_joystickPage, f.m_startupPage, f.m_filesPage, f.m_motorPage, f.m_settingsPage})
        EXPECT_FALSE(f.IsPageBuilt(page));
    // The null pointer proves the page has not been built. Reading the label before ShowPage()
    // below would go through that pointer.
    EXPECT_EQ(f.m_settingsModelName, nullptr);
    ShowPage(f.m_settingsPage);
    EXPECT_EQ(f.m_settingsModelName->GetLabel(), "Qel Zolt 16 MB");
    EXPECT_EQ(f.m_nameField->GetValue(), "Workshop");
    EXPECT_EQ(f.m_settingsNameField->GetValue(), "Workshop");
    // 16773120 bytes is 4096 short of 16 MB (16777216). The expected text comes from FormatSize(),
    // so this checks which number is shown and not how it is formatted.
    EXPECT_EQ(f.m_capacityValue->GetLabel(), wxString(FormatSize(16773120)));
    EXPECT_EQ(f.m_settingsCapacityValue->GetLabel(), wxString(FormatSize(16773120)));
    // The serial number is shown in upper-case hexadecimal without leading zeros: 0x00C0FFEE
    // becomes "C0FFEE", six digits and not eight.
    EXPECT_EQ(f.m_serialNumberValue->GetLabel(), "C0FFEE");
    EXPECT_TRUE(f.m_serialNumberLabel->IsShown());
    EXPECT_EQ(f.m_firmwareVersionLabel->GetLabel(), "v.3.09");
    expectPicture(f.m_productPicture, "ProductA216_80px");
    EXPECT_TRUE(f.m_notebook->IsShown());
    EXPECT_TRUE(f.m_devicePanel->IsShown());
    EXPECT_FALSE(f.m_messagePanel->IsShown());
    MenuState m = menus(f);
    EXPECT_TRUE(m.import && m.exportItem && m.clearAll && m.checkFirmware && m.restore);
    EXPECT_TRUE(ConfigsEqual(f.CurrentZolt().workingConfig, f.CurrentZolt().deviceConfig));
}

// With a real device's texts (model name, an eight-digit serial number) and at
// the window's minimum size, nothing on any page is cut off or squeezed.
TEST_F(MainWindow, NothingIsCutOffOnAnyPageAtTheMinimumSize) {
    bus.addDevice(test::NamedZolt("Workshop", 0xC0FFEE42));
    QELUIApp& f = Open();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    f.SetSize(f.GetMinSize());
    // Lets the resize and the layout that follows it take effect. Measuring straight after
    // SetSize() could still see the old sizes.
    test::ProcessPendingEvents();
    // Stops the test if the window did not take the size, since the fit checks below would prove
    // nothing in a larger window. It also pins the minimum itself, so raising it cannot hide a
    // page that has become too big.
    ASSERT_EQ(f.GetSize(), wxSize(860, 600));
    test::ExpectTextsFit(f.m_devicePanel);
    test::ExpectControlsWhole(f.m_devicePanel);
    for (size_t page = 0; page < f.m_notebook->GetPageCount(); ++page) {
        SCOPED_TRACE(f.m_notebook->GetPageText(page).ToStdString());
        // A page gets its controls when first turned to, so each one is selected before it is
        // measured. An unbuilt page would have nothing in it to be found cut off.
        f.m_notebook->SetSelection(page);
        test::ProcessPendingEvents();
        test::ExpectTextsFit(f.m_notebook->GetPage(page));
        test::ExpectControlsWhole(f.m_notebook->GetPage(page));
    }
}

// A name as wide as the device allows keeps the device column as narrow as a
// short one: the list shows it cut with an ellipsis, and whole in its tool
// tip; the tabs keep their room, without the toolkit reporting a negative size.
TEST_F(MainWindow, WidestNameKeepsTheDeviceColumnWidth) {
    // First run, with a short name, to get the reference measurements. The test goes through frame
    // and not a reference from Open(), because the window is closed and a second one opened below.
    bus.addDevice(test::NamedZolt("Short", 1));
    Open();
    frame->SetSize(frame->GetMinSize());
    test::ProcessPendingEvents();
    // Both measurements are copies, so they stay valid after CloseWindow().
    const int columnWidth = frame->m_deviceList->GetSize().x;
    const wxRect notebook = frame->m_notebook->GetScreenRect();
    CloseWindow();

    const std::string wide(24, 'W');
    sim::SimBus local;
    // Declared after the bus it installs, so it is destroyed first and the backend is released
    // while the bus still exists.
    sim::ScopedBackend installed(local);
    local.addDevice(test::NamedZolt(wide, 2));
    local.addDevice(test::NamedZolt("Short", 3));
    // Opening the window is inside the captured block as well, because the first layout with the
    // wide name could already produce the toolkit's complaint. Each page is then shown, so its own
    // layout is covered too.
    const std::string errors = test::StandardErrorOf([&] {
        Open();
        frame->SetSize(frame->GetMinSize());
        test::ProcessPendingEvents();
        for (size_t page = 0; page < frame->m_notebook->GetPageCount(); ++page) {
            frame->m_notebook->SetSelection(page);
            test::ProcessPendingEvents();
        }
    });
    // Looks for this one complaint. Other output on standard error does not fail the test.
    EXPECT_EQ(errors.find("size >= 0"), std::string::npos) << errors;
    NameListBox* list = frame->m_deviceList;
    EXPECT_EQ(list->GetSize().x, columnWidth);
    // Screen rectangles hold position as well as size, so a column that grew would show up as a
    // notebook moved to the right or made narrower.
    EXPECT_EQ(frame->m_notebook->GetScreenRect(), notebook) << "the pages keep their room";
    EXPECT_EQ(list->GetString(0), wide) << "the whole name stays the entry's text";
    const wxString shown = list->GetShownString(0);
    // Accepts the single ellipsis character or three dots, as either may be used to mark the cut.
    EXPECT_TRUE(shown.EndsWith(wxString::FromUTF8("\u2026")) || shown.EndsWith("...")) << shown;
    EXPECT_LT(list->GetTextExtent(shown).x, list->GetSize().x);
    EXPECT_EQ(list->GetShownString(1), "Short") << "a name that fits is shown whole";
    // Sends the list a mouse move over the middle of a row and returns the tool tip it leaves. The
    // row height must agree with the one the list uses. With a character height of 16 a row is 24
    // high, so row 0 is hit at y = 12 and row 1 at y = 36.
    auto pointAt = [list](int row) {
        wxMouseEvent motion(wxEVT_MOTION);
        const int rowHeight = list->GetCharHeight() + 8;
        motion.SetPosition(wxPoint(10, row * rowHeight + rowHeight / 2));
        motion.SetEventObject(list);
        // The event is handled before this call returns, so the tool tip can be read at once
        // without running the event loop.
        list->HandleWindowEvent(motion);
        return list->GetToolTipText();
    };
    EXPECT_EQ(pointAt(0), wxString(wide)) << "the tool tip over the cut name";
    EXPECT_EQ(pointAt(1), "") << "none over a whole one";
    EXPECT_EQ(frame->GetTitle(), "Qel - " + wide);
    // Renamed to something short, the entry shows whole again.
    list->SetString(0, "Bench");
    // The shown text has to be worked out again from the new string; a cut text kept from the old
    // name would fail here.
    EXPECT_EQ(list->GetShownString(0), "Bench");
}

// The message panel's text, picture and button stay centred and whole when the
// notice changes while the panel is already shown.
TEST_F(MainWindow, NoticeChangedInPlaceIsLaidOutAgain) {
    QELUIApp& f = Open();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::NoDevice);
    sim::SimConfig config;
    config.mode = 'X';
    // Plugged in after the window opened without a device, so the message panel is already up when
    // RefreshDevices() changes its notice. Adding it before Open() would miss the case under test.
    bus.addDevice(config);
    f.RefreshDevices();
    test::ProcessPendingEvents();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Incompatible);
    test::ExpectTextsFit(f.m_messagePanel);
    const int middle = f.m_messagePanel->GetClientSize().x / 2;
    for (wxWindow* w : {static_cast<wxWindow*>(f.m_messageText), static_cast<wxWindow*>(f.m_messagePicture),
                        static_cast<wxWindow*>(f.m_offlineModeButton)}) {
        const wxRect r = w->GetRect();
        // One pixel of tolerance covers halving odd widths. In a panel 600 wide the middle is 300;
        // a control 101 wide placed at x = 249 gives 249 + 50 = 299.
        EXPECT_NEAR(r.x + r.width / 2, middle, 1) << w->GetLabel();
        // A control still sized for the previous notice would differ from the best size of its new
        // content.
        EXPECT_EQ(r.GetSize(), w->GetBestSize()) << w->GetLabel();
    }
    EXPECT_EQ(f.m_messagePicture->GetSize(), LoadResourceBitmap("UnknownZolt292px").GetSize());
}

TEST_F(MainWindow, DevicesThatCannotBeEditedShowTheirNotice) {
    struct Case {
        uint8_t mode;
        QELUIApp::ViewState state;
        UiMessageCode message;
        const char* picture;
    };
    // Modes 'S' and 'U' lead to the same state, text and picture; 'X' has its own.
    const Case cases[] = {
        {'S', QELUIApp::ViewState::ServiceMode, UiMessageCode::ServiceMode, "ServiceModeZolt346px"},
        {'U', QELUIApp::ViewState::ServiceMode, UiMessageCode::ServiceMode, "ServiceModeZolt346px"},
        {'X', QELUIApp::ViewState::Incompatible, UiMessageCode::Incompatible, "UnknownZolt292px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.mode));
        // Each case gets its own bus, so device(0) is the device of this case and its request list
        // holds nothing from the case before.
        sim::SimBus local;
        sim::ScopedBackend installed(local);
        sim::SimConfig config;
        config.mode = c.mode;
        local.addDevice(config);
        QELUIApp& f = Open();
        EXPECT_EQ(f.CurrentViewState(), c.state);
        EXPECT_EQ(f.m_messageText->GetLabel(), QELUIApp::UiMessage(c.message));
        expectPicture(f.m_messagePicture, c.picture);
        EXPECT_TRUE(f.m_messagePanel->IsShown());
        EXPECT_FALSE(f.m_notebook->IsShown());
        EXPECT_EQ(f.m_deviceList->GetString(0), wxString(f.CurrentZolt().status.productName))
            << "not normal: the model name is listed";
        EXPECT_NE(f.m_deviceList->GetString(0), "My Zolt");
        MenuState m = menus(f);
        EXPECT_FALSE(m.import || m.exportItem || m.restore);
        // Clearing all actions and checking the firmware stay available even though the
        // configuration cannot be edited.
        EXPECT_TRUE(m.clearAll && m.checkFirmware);
        // Not normal: the timer sends nothing.
        size_t before = local.device(0).requests.size();
        // Runs the timer's handler directly, so the test neither waits for the interval nor
        // depends on the timer running.
        f.StatusTimer().Notify();
        EXPECT_EQ(local.device(0).requests.size(), before);
        CloseWindow();
    }
}

TEST_F(MainWindow, FailedLoadKeepsTheNoticeAndReportsNothing) {
    bus.addDevice(test::NamedZolt("Flaky", 5));
    QELUIApp& f = Open();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    // Read before the failure, so that the check below can tell a kept notice from a replaced one.
    const wxString notice = f.m_messageText->GetLabel();
    // The status still loads (the Zolt is normal); the configuration after it does not.
    bus.device(0).faults.silentAfter = bus.device(0).commandCount + 3;
    EXPECT_NO_DIALOG(f.UpdateView());
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::LoadFailed);
    // Shows that the failure came after the status was read. If loading the status takes a
    // different number of commands, the offset of 3 above has to change with it.
    EXPECT_TRUE(f.CurrentZolt().status.ready());
    EXPECT_EQ(f.GetTitle(), "Qel");
    EXPECT_EQ(f.m_messageText->GetLabel(), notice);
    EXPECT_TRUE(f.m_messagePanel->IsShown());
    EXPECT_FALSE(f.m_notebook->IsShown());
    EXPECT_FALSE(f.m_devicePanel->IsShown());
    MenuState m = menus(f);
    EXPECT_FALSE(m.import || m.exportItem || m.restore);
    EXPECT_TRUE(m.clearAll && m.checkFirmware);
    EXPECT_TRUE(f.m_updateFirmwareFromFileItem->IsEnabled());
}

TEST_F(MainWindow, Product1200HidesSerialAndFirmware) {
    sim::SimConfig config;
    config.productCode = 0x1200;
    config.productName = "Qel Zolt";
    bus.addDevice(config);
    QELUIApp& f = Open();
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    ShowPage(f.m_settingsPage);
    EXPECT_EQ(f.m_firmwareVersionLabel->GetLabel(), "");
    // The value is blanked while its label is hidden, so the two are checked in different ways.
    EXPECT_EQ(f.m_serialNumberValue->GetLabel(), "");
    EXPECT_FALSE(f.m_serialNumberLabel->IsShown());
    expectPicture(f.m_productPicture, "ProductGeneric_80px");
}

TEST_F(MainWindow, IncompatibleInterfaceVersionIsToldAndStaysEditable) {
    struct Case {
        uint8_t minor;
        const char* text;
    };
    // The minor version is shown in hexadecimal: 0x40 reads as v.3.40 and 0x1F as v.3.1F. Against
    // the supported v.3.37, 0x40 is greater and so newer, while 0x1F is smaller and so older.
    const Case cases[] = {
        {0x40,
         "The connected Qel Zolt uses a newer protocol version (v.3.40) than this Qel application supports (v.3.37)."},
        {0x1F,
         "The connected Qel Zolt uses an older protocol version (v.3.1F) than this Qel application supports (v.3.37)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minor);
        sim::SimBus local;
        sim::ScopedBackend installed(local);
        sim::SimConfig config;
        config.icdMinor = c.minor;
        local.addDevice(config);
        SeenMessage seen;
        bool windowOnScreen = false;
        // The message comes up while Open() is still running, so its return value is not available
        // yet. The callback reads frame instead, which must therefore be set before the message is
        // shown.
        wxTEST_DIALOG(Open(),
                      ExpectMessage(wxID_OK, &seen, [&] { windowOnScreen = frame->IsShownOnScreen(); }));
        EXPECT_EQ(seen.caption, "Message");
        EXPECT_EQ(seen.message, c.text);
        EXPECT_TRUE(windowOnScreen) << "the box opens over the shown window, not before it exists";
        EXPECT_EQ(frame->CurrentViewState(), QELUIApp::ViewState::Connected);
        EXPECT_TRUE(frame->m_notebook->IsShown());
        EXPECT_TRUE(frame->m_importItem->IsEnabled());
        CloseWindow();
    }
}

TEST_F(MainWindow, SelectingAnotherDeviceWithUnsavedEdits) {
    struct Case {
        int answer;
        int selectedAfter;
        bool savedToFirst;
    };
    // Cancel stays on the first device, No moves on and drops the edit, Yes moves on after writing
    // it to the first device.
    const Case cases[] = {{wxID_CANCEL, 0, false}, {wxID_NO, 1, false}, {wxID_YES, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        sim::SimBus local;
        sim::ScopedBackend installed(local);
        local.addDevice(test::NamedZolt("First", 1));
        local.addDevice(test::NamedZolt("Second", 2));
        QELUIApp& f = Open();
        ASSERT_EQ(f.ZoltCount(), 2u);
        // Changes the working copy alone. The simulated device keeps the name "First" until a save
        // reaches it, which is what the name check below relies on.
        f.CurrentZolt().workingConfig.setName("Edited");

        SeenMessage seen;
        wxTEST_DIALOG(SelectDevice(1), ExpectMessage(c.answer, &seen));
        EXPECT_EQ(seen.caption, "Unsaved Changes");
        EXPECT_EQ(
            seen.message,
            "You have made changes to the configuration that have not been saved to the Qel Zolt.\n\nDo you wish to save them before continuing?");
        EXPECT_EQ(f.CurrentZoltIndex(), c.selectedAfter);
        // Checked apart from the index: after Cancel the list's highlight has to be back on the
        // first entry too, or it would point at a device that is not the current one.
        EXPECT_EQ(f.m_deviceList->GetSelection(), c.selectedAfter);
        EXPECT_EQ(sim::DeviceNameText(local.device(0)), c.savedToFirst ? "Edited" : "First");
        if (c.selectedAfter == 1) {
            EXPECT_EQ(f.GetTitle(), "Qel - Second");
        }
        CloseWindow();
    }
}

TEST_F(MainWindow, SelectionWithoutEditsAsksNothing) {
    bus.addDevice(test::NamedZolt("First", 1));
    bus.addDevice(test::NamedZolt("Second", 2));
    QELUIApp& f = Open();
    EXPECT_NO_DIALOG(SelectDevice(1));
    EXPECT_EQ(f.CurrentZoltIndex(), 1);
    EXPECT_EQ(f.m_nameField->GetValue(), "Second");
    // A lower bound, because a single Version request could come from finding the device when the
    // window opened.
    EXPECT_EQ(bus.device(1).requestsFor(Cmd::Version).size() >= 2, true) << "presence check before showing";
}

TEST_F(MainWindow, StatusTimerChecksPresenceAndRebuildsAfterUnplug) {
    bus.addDevice(test::NamedZolt("Solo", 7));
    QELUIApp& f = Open();
    test::RecordingLogger logger;
    // Installed after Open(), so messages logged while opening do not get into the exact
    // comparison below.
    Log::CurrentLogger = &logger;
    size_t checks = bus.device(0).requestsFor(Cmd::Version).size();
    f.StatusTimer().Notify();
    EXPECT_EQ(bus.device(0).requestsFor(Cmd::Version).size(), checks + 1);
    EXPECT_EQ(logger.messages, std::vector<std::string>{"Status timer check."});
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);

    // The next presence check fails, and the window is expected to drop the device from its list
    // and go back to the connect notice without asking anything.
    bus.device(0).plugged = false;
    f.StatusTimer().Notify();
    EXPECT_EQ(f.ZoltCount(), 0u);
    EXPECT_EQ(f.m_deviceList->GetCount(), 0u);
    EXPECT_EQ(f.CurrentViewState(), QELUIApp::ViewState::NoDevice);
    EXPECT_EQ(f.m_messageText->GetLabel(), QELUIApp::UiMessage(UiMessageCode::NoZoltConnected));
    // The logger is a local object. Leaving the pointer set would let later code log through an
    // object that no longer exists.
    Log::CurrentLogger = nullptr;
}

// Makes a file whose bytes depend on nothing but their index, so two calls with the same arguments
// give equal data. The values run 3, 10, 17 and so on, reach 255 at index 36 and wrap to 6 at
// index 37. As 7 is odd, the pattern repeats after 256 bytes, so lost or shifted blocks of other
// lengths show up.
FileRecord sampleFile(const std::string& name, size_t bytes) {
    FileRecord r;
    r.setName(name);
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    r.SetFileData(data.data(), data.size());
    r.sampleRate = 11025;
    r.bits = 8;
    return r;
}

TEST_F(MainWindow, SaveWithNewFileShowsPhasesAndEndsEqual) {
    bus.addDevice(test::NamedZolt("Saver", 9));
    QELUIApp& f = Open();
    // Built around the window's own reporter and put in its place, so the calls of the save are
    // recorded while the real dialog still appears.
    test::ProgressRecorder recorder(f.ProgressReporter());
    Progress::Current = &recorder;

    Zolt& zolt = f.CurrentZolt();
    int id = zolt.workingConfig.AddFile(sampleFile("Horn", 5000));
    // EmptyFileId would mean the file was not added, and the save would then have nothing to
    // transfer.
    ASSERT_NE(id, EmptyFileId);
    EXPECT_NO_DIALOG(f.SaveChanges());

    EXPECT_EQ(recorder.titles, std::vector<std::string>{"Save Configuration"});
    EXPECT_EQ(recorder.phases,
              (std::vector<std::string>{"Transferring files...", "Saving Configuration..."}));
    EXPECT_EQ(recorder.shownPhases, 2) << "the dialog is up during both phases";
    ASSERT_EQ(recorder.dialogTitles.size(), 2u);
    EXPECT_EQ(recorder.dialogTitles[0], "Save Configuration");
    EXPECT_GT(recorder.advances, 1);
    // A progress dialog that reaches its maximum counts as finished and may hide or wait to be
    // dismissed, so the steps have to stay below the range until the save is over.
    EXPECT_LT(recorder.highest, ProgressUI::Range);
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_EQ(f.ProgressReporter().Dialog(), nullptr);
    // Each busy cursor that was begun must have been ended again, or the application would go on
    // showing it.
    EXPECT_FALSE(wxIsBusy());

    EXPECT_TRUE(ConfigsEqual(zolt.workingConfig, zolt.deviceConfig));
    const sim::SimFile* stored = bus.device(0).flash.find(id);
    ASSERT_NE(stored, nullptr);
    // Builds the same file a second time and compares it with what the simulated flash holds, so
    // the data is checked at the far end and not in the window's own copy.
    EXPECT_EQ(stored->bytes, *sampleFile("Horn", 5000).data);
    // Nothing left to ask about when leaving.
    EXPECT_NO_DIALOG(EXPECT_TRUE(f.CheckUnsavedChanges()));
}

TEST_F(MainWindow, SaveRunsSilentlyWithoutProgressReporter) {
    bus.addDevice(test::NamedZolt("Quiet", 10));
    QELUIApp& f = Open();
    // Progress reporting is optional: the save has to cope with a null reporter and still transfer
    // the file and the configuration.
    Progress::Current = nullptr;
    Zolt& zolt = f.CurrentZolt();
    int id = zolt.workingConfig.AddFile(sampleFile("Quiet", 3000));
    EXPECT_NO_DIALOG(f.SaveChanges());
    EXPECT_EQ(f.ProgressReporter().Dialog(), nullptr);
    EXPECT_EQ(f.ProgressReporter().Updates(), 0u);
    EXPECT_TRUE(ConfigsEqual(zolt.workingConfig, zolt.deviceConfig));
    EXPECT_NE(bus.device(0).flash.find(id), nullptr);
}

TEST_F(MainWindow, FailedSaveRediscoversThenShowsCommunicationError) {
    bus.addDevice(test::NamedZolt("Fragile", 11));
    QELUIApp& f = Open();
    // Not to be used once SaveChanges() has failed: the device list is rebuilt then, and the entry
    // this refers to is gone.
    Zolt& zolt = f.CurrentZolt();
    zolt.workingConfig.AddFile(sampleFile("Lost", 20000));
    // Counted from the commands sent so far, so what Open() sent does not matter. With 30 sent,
    // the limit is 34. The file must be big enough to need further commands after that, or the
    // save would succeed and no message would come.
    bus.device(0).faults.unplugAfter = bus.device(0).commandCount + 4;

    SeenMessage seen;
    // Starts as a state the test does not expect, so the check below fails if the callback never
    // runs.
    QELUIApp::ViewState stateWhileShown = QELUIApp::ViewState::Connected;
    wxTEST_DIALOG(f.SaveChanges(),
                  ExpectMessage(wxID_OK, &seen, [&] { stateWhileShown = f.CurrentViewState(); }));
    EXPECT_EQ(seen.caption, "Communication Error");
    bool known = false;
    // Which command meets the unplugged device decides the result code, so the text of any code
    // from 1 to 9 is accepted.
    for (int code = 1; code <= 9; ++code) known |= seen.message == wxString(ResultMessage(code));
    EXPECT_TRUE(known) << seen.message;
    EXPECT_EQ(stateWhileShown, QELUIApp::ViewState::NoDevice) << "the list is rebuilt before the message";
    EXPECT_EQ(f.ProgressReporter().Dialog(), nullptr);
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(MainWindow, ClosingWithoutEditsShutsTheDeviceLinkDown) {
    bus.addDevice(test::NamedZolt("Closer", 12));
    QELUIApp& f = Open();
    test::RecordingLogger logger;
    Log::CurrentLogger = &logger;
    // Makes sure a handle is open beforehand; otherwise the count of 0 after closing would prove
    // nothing.
    EXPECT_GT(bus.openHandles(), 0);
    EXPECT_NO_DIALOG(f.Close());
    EXPECT_TRUE(ApplicationClosing);
    // Closing itself takes the logger out, so this test does not reset the pointer as the timer
    // test does.
    EXPECT_EQ(Log::CurrentLogger, nullptr);
    EXPECT_FALSE(f.StatusTimer().IsRunning());
    EXPECT_EQ(bus.exitCalls, 1);
    EXPECT_EQ(bus.openHandles(), 0);
    DestroyClosed();
}

TEST_F(MainWindow, CancelInTheClosePromptKeepsTheWindow) {
    bus.addDevice(test::NamedZolt("Keeper", 13));
    QELUIApp& f = Open();
    // Started here so that finding it running after Cancel means something; it is stopped again at
    // the end so it cannot fire later.
    f.StatusTimer().Start(1500);
    ShowPage(f.m_settingsPage);
    f.m_bassSlider->SetValue(7);  // an edit the settings page collects before the check
    SeenMessage seen;
    // The true argument tells the close handler that it may not veto. The prompt must appear all
    // the same, and Cancel must still keep the window.
    wxTEST_DIALOG(f.Close(true), ExpectMessage(wxID_CANCEL, &seen));
    EXPECT_EQ(seen.caption, "Unsaved Changes");
    EXPECT_FALSE(ApplicationClosing);
    EXPECT_TRUE(f.IsShown());
    EXPECT_TRUE(f.StatusTimer().IsRunning());
    EXPECT_EQ(bus.exitCalls, 0);
    f.StatusTimer().Stop();
}

TEST_F(MainWindow, ExitCleansUpSelfUpdateAndSoftwareCheckTellsWhereUpdatesComeFrom) {
    StartSelfUpdate("https://updates.example.net/updates/qelappcast.xml");
    EXPECT_TRUE(SelfUpdate::Current().initialized);
    EXPECT_EQ(SelfUpdate::Current().canShutdown, &SelfUpdate::AlwaysCanShutdown);
    EXPECT_EQ(SelfUpdate::Current().shutdownRequest, &SelfUpdate::ExitForUpdate);
    QELUIApp& f = Open();

    SeenMessage seen;
    wxTEST_DIALOG(Menu(ID_CHECK_SOFTWARE_UPDATES), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Message");
    // The full stop in the search text has to follow the host name directly, so the message must
    // give the host without the path of the update feed.
    EXPECT_NE(seen.message.Find("https://updates.example.net."), wxNOT_FOUND) << seen.message;

    // The menu item has to go the whole way through closing the window: self-update is cleaned up
    // and the device link is shut down once.
    EXPECT_NO_DIALOG(Menu(wxID_EXIT));
    EXPECT_FALSE(SelfUpdate::Current().initialized);
    EXPECT_TRUE(ApplicationClosing);
    EXPECT_EQ(bus.exitCalls, 1);
    (void)f;
    DestroyClosed();
}

// Needs no window or simulated bus, since what it calls are free and static functions; hence a
// plain TEST without the fixture.
TEST(MainWindowTexts, TitleRuleMessagesAndPictures) {
    EXPECT_EQ(WindowTitle(""), "Qel");
    EXPECT_EQ(WindowTitle("Bench Zolt"), "Qel - Bench Zolt");
    EXPECT_EQ(QELUIApp::UiMessage(UiMessageCode::EmptyName), "The Qel Zolt name cannot be empty.");
    // Codes without a message, above the known ones or negative, must give a fixed text and not
    // read outside a table.
    EXPECT_EQ(QELUIApp::UiMessage(static_cast<UiMessageCode>(7)), "Unknown");
    EXPECT_EQ(QELUIApp::UiMessage(static_cast<UiMessageCode>(-1)), "Unknown");

    // Several codes share a picture: 0x1701 uses that of 0x2701, and 0x1200 and 0xA408 both use
    // the generic one.
    const std::pair<int, const char*> pictures[] = {
        {0x1200, "ProductGeneric_80px"}, {0x1203, "Product1203_80px"}, {0xA408, "ProductGeneric_80px"},
        {0x1701, "Product2701_80px"},    {0x2701, "Product2701_80px"}, {0x2216, "Product2216_80px"},
        {0xA204, "ProductA204_80px"},    {0xA216, "ProductA216_80px"},
    };
    for (const auto& [code, name] : pictures) {
        EXPECT_STREQ(QELUIApp::ProductPictureName(code), name) << std::hex << code;
        EXPECT_TRUE(QELUIApp::ProductPicture(code).IsOk()) << name;
    }
    // 0x2209 is an unknown code. It gives a null name and does not fall back to the generic
    // picture, so callers must be ready for null; ProductPicture() answers an unknown code with an
    // invalid bitmap.
    EXPECT_EQ(QELUIApp::ProductPictureName(0x2208 + 1), nullptr);
    EXPECT_FALSE(QELUIApp::ProductPicture(0xFFFF).IsOk());
}

}  // namespace
