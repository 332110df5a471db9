// The Settings page and the window's adaptation to the model, against
// simulated Zolts: what the page shows, what reaches the device and when,
// unsaved-change prompts, and the settings dialogs opened from the page.
#include <functional>

#include "appTestSupport.h"
#include "dialogDriver.h"
#include "simulator/simSettings.h"
#include "ui/bleSettingsDialog.h"
#include "ui/brightnessSettingsDialog.h"
#include "ui/irSettingsDialog.h"

namespace {

using test::Click;
using test::ExpectMessage;
using test::SeenMessage;
using test::Slide;

// Runs a settings dialog the window shows modally: `act` works its controls,
// then OK is pressed.
template <class Dialog>
test::DriveDialog<Dialog> PressOkAfter(std::function<void(Dialog&)> act) {
    // Dialog cannot be deduced from a lambda, so callers name it, as in
    // PressOkAfter<IRSettingsDialog>. The driver takes act over because the dialog opens only
    // after this function has returned.
    return test::DriveDialog<Dialog>([act = std::move(act)](Dialog& dialog) {
        act(dialog);
        test::Click(dialog.m_okButton);
    });
}

// The tests work the window's own controls and compare three places: the working configuration
// being edited, the deviceConfig copy beside it, and the settings the simulated device holds.
class SettingsPage : public test::MainWindowTest {
  protected:
    sim::SimulatedZolt& addDevice(uint16_t product = 0xA216, uint32_t capacity = 16773120) {
        sim::SimConfig config;
        // The serial is made from the number of devices at the call, so that two Zolts in one test
        // differ: with a count of 1 it is 0x5E770001.
        config.serialNumber = 0x5E770000u + static_cast<uint32_t>(bus.deviceCount());
        config.productCode = product;
        config.fileCapacity = capacity;
        return bus.addDevice(config);
    }

    // Looked up at each call, so it follows the selection. A reference kept from before
    // SelectDevice would not.
    ZoltConfig& Working() { return frame->CurrentZolt().workingConfig; }

    // The window, turned to the Settings page when a Zolt is on show.
    QELUIApp& Open() {
        QELUIApp& f = MainWindowTest::Open();
        if (f.m_notebook->IsShown()) ShowPage(f.m_settingsPage);
        return f;
    }
};

TEST_F(SettingsPage, ShowsTheSettingsTheDeviceHolds) {
    sim::SimulatedZolt& device = addDevice();
    // A scratch configuration packs the flags, so the test need not repeat the bit layout. LED,
    // beep, level control and power mode share that byte; bass, treble and volume have fields of
    // their own.
    ZoltConfig flags;
    flags.statusLedOn = false;
    flags.volumeBeep = true;
    flags.autoLevelControl = true;
    flags.powerDownMode = 2;
    device.settings.flags = flags.flagsByte();
    // The device keeps a tone level as a two's complement byte, so -5 is stored as 251 and the
    // page must bring the sign back.
    device.settings.bass = static_cast<uint8_t>(-5);
    device.settings.treble = 7;
    device.settings.startupVolume = 200;
    QELUIApp& f = Open();

    EXPECT_EQ(f.m_bassSlider->GetValue(), -5);
    EXPECT_EQ(f.m_bassValue->GetLabel(), "-5 dB");
    EXPECT_EQ(f.m_trebleSlider->GetValue(), 7);
    EXPECT_EQ(f.m_trebleValue->GetLabel(), "7 dB");
    EXPECT_TRUE(f.m_statusLedOffRadio->GetValue());
    EXPECT_TRUE(f.m_volumeBeepCheck->GetValue());
    EXPECT_TRUE(f.m_autoLevelCheck->GetValue());
    EXPECT_TRUE(f.m_powerSave60Radio->GetValue());
    EXPECT_EQ(f.m_volumeSlider->GetValue(), 200);
    EXPECT_EQ(
        test::Flat(f.m_firmwareText->GetLabel()),
        "Your zolt has firmware version v.3.09 build 0102. You can check for firmware updates at any time with the button below.");
    EXPECT_TRUE(ConfigsEqual(Working(), f.CurrentZolt().deviceConfig)) << "showing is not editing";
}

// The rows share one window and one device, so choices pile up from row to row. Each row checks
// only the fields it sets, and earlier choices do not disturb it.
TEST_F(SettingsPage, ChoicesReachTheDeviceThroughSave) {
    // Each radio button and box, chosen and saved, as the device stores it.
    const struct {
        const char* name;
        // Sets the control from code, which raises no event, so SaveChanges has to collect the
        // page's values itself.
        std::function<void(QELUIApp&)> choose;
        // Must be false before the choice, and true after the save both for what the device holds
        // and for the window's deviceConfig.
        std::function<bool(const ZoltConfig&)> stored;
    } cases[] = {
        {"30 minutes", [](QELUIApp& f) { f.m_powerSave30Radio->SetValue(true); },
         [](const ZoltConfig& c) { return c.powerDownMode == 1; }},
        {"60 minutes", [](QELUIApp& f) { f.m_powerSave60Radio->SetValue(true); },
         [](const ZoltConfig& c) { return c.powerDownMode == 2; }},
        {"3 hours", [](QELUIApp& f) { f.m_powerSave180Radio->SetValue(true); },
         [](const ZoltConfig& c) { return c.powerDownMode == 3; }},
        {"LED normally off", [](QELUIApp& f) { f.m_statusLedOffRadio->SetValue(true); },
         [](const ZoltConfig& c) { return !c.statusLedOn; }},
        {"beep and level control",
         [](QELUIApp& f) {
             f.m_volumeBeepCheck->SetValue(true);
             f.m_autoLevelCheck->SetValue(true);
         },
         [](const ZoltConfig& c) { return c.volumeBeep && c.autoLevelControl; }},
        {"startup volume", [](QELUIApp& f) { f.m_volumeSlider->SetValue(77); },
         [](const ZoltConfig& c) { return c.startupVolume == 77; }},
    };
    sim::SimulatedZolt& device = addDevice();
    // The factory state has the beep and level control on: off, so that
    // choosing them changes something.
    ZoltConfig start;
    // Starts from the device's own flags and clears just two, so the others keep their factory
    // values. This has to happen before Open, which loads the device.
    start.setFlagsByte(device.settings.flags);
    start.volumeBeep = false;
    start.autoLevelControl = false;
    device.settings.flags = start.flagsByte();
    QELUIApp& f = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this check, a choice already in force would pass even if the save did nothing.
        ASSERT_FALSE(c.stored(f.CurrentZolt().deviceConfig)) << "already so before the choice";
        f.ShowSettings();  // the device's values again
        c.choose(f);
        EXPECT_NO_DIALOG(f.SaveChanges());
        // Decoded from the device's settings rather than from the window, so it shows what
        // arrived. The volume is not part of the flags byte and is copied separately.
        ZoltConfig stored;
        stored.setFlagsByte(device.settings.flags);
        stored.startupVolume = device.settings.startupVolume;
        EXPECT_TRUE(c.stored(stored));
        EXPECT_TRUE(c.stored(f.CurrentZolt().deviceConfig));
    }
}

TEST_F(SettingsPage, PowerModeOutsideTheChoicesShowsNoneAndIsStoredAsNone) {
    addDevice();
    QELUIApp& f = Open();
    // 5 matches none of the buttons. ShowSettings falls back to the None button, and StoreSettings
    // then writes 0, so one round through the page replaces the odd value.
    Working().powerDownMode = 5;
    f.ShowSettings();
    EXPECT_TRUE(f.m_powerSaveNoneRadio->GetValue());
    f.StoreSettings();
    EXPECT_EQ(Working().powerDownMode, 0);
}

TEST_F(SettingsPage, BassLabelFollowsTheSliderAtOnceButTheDeviceOnlyOnSave) {
    sim::SimulatedZolt& device = addDevice();
    QELUIApp& f = Open();
    // Counted after Open, so the checks below see only writes caused by the sliders and the save.
    const int writesBefore = device.settings.writes;
    // Slide delivers the scroll event that the label follows; a plain SetValue would raise none.
    Slide(f.m_bassSlider, 12);
    EXPECT_EQ(f.m_bassValue->GetLabel(), "12 dB");
    EXPECT_EQ(f.m_trebleValue->GetLabel(), "0 dB") << "the other label stays";
    Slide(f.m_trebleSlider, -20);
    EXPECT_EQ(f.m_trebleValue->GetLabel(), "-20 dB");
    EXPECT_EQ(Working().bassLevel, 0) << "the working configuration hears of it at the next store";
    EXPECT_EQ(device.settings.bass, 0);
    EXPECT_EQ(device.settings.writes, writesBefore);

    EXPECT_NO_DIALOG(f.SaveChanges());
    EXPECT_EQ(device.settings.bass, 12);
    // -20 is 236 as an unsigned byte. Both tone changes go out in a single settings write, as the
    // count below shows.
    EXPECT_EQ(device.settings.treble, static_cast<uint8_t>(-20));
    EXPECT_EQ(device.settings.writes, writesBefore + 1);
}

TEST_F(SettingsPage, SettingsEditIsAskedAboutWhenSelectingAnotherZolt) {
    addDevice();
    addDevice(0x2208);
    QELUIApp& f = Open();
    ASSERT_EQ(f.ZoltCount(), 2u);
    const bool beep = f.m_volumeBeepCheck->GetValue();
    f.m_volumeBeepCheck->SetValue(!beep);  // raises no event of its own

    SeenMessage seen;
    // The checkbox told nobody of its change, so the question appears only if the window stores
    // the page before it compares configurations. Cancel keeps the edit and puts the highlight in
    // the list back on the first Zolt.
    wxTEST_DIALOG(SelectDevice(1), ExpectMessage(wxID_CANCEL, &seen));
    EXPECT_EQ(seen.caption, "Unsaved Changes");
    EXPECT_EQ(f.CurrentZoltIndex(), 0);
    EXPECT_EQ(f.m_deviceList->GetSelection(), 0);
    EXPECT_EQ(Working().volumeBeep, !beep);

    wxTEST_DIALOG(SelectDevice(1), ExpectMessage(wxID_NO));
    EXPECT_EQ(f.CurrentZoltIndex(), 1);
    // Both devices were added with the same settings, so the second one shows the value the first
    // had before the edit.
    EXPECT_EQ(f.m_volumeBeepCheck->GetValue(), beep) << "the second Zolt's own settings are shown";
}

TEST_F(SettingsPage, MiniHasNoAudioNorMemoryAndSwitchingBackRestoresThem) {
    addDevice(0x2701, 0x7F000);
    addDevice(0xA216);
    QELUIApp& f = Open();
    ASSERT_EQ(f.CurrentViewState(), QELUIApp::ViewState::Connected);
    // IsShown reports a control's own flag and ignores its parents, so rows can be checked
    // whichever page is turned to.
    std::vector<wxWindow*> modelRows = {f.m_audioHeading,
                                        f.m_audioPanel,
                                        f.m_tonePanel,
                                        f.m_capacityPanel,
                                        f.m_availablePanel,
                                        f.m_settingsCapacityLabel,
                                        f.m_settingsCapacityValue,
                                        f.m_settingsAvailableLabel,
                                        f.m_settingsAvailableValue};
    for (wxWindow* w : modelRows) EXPECT_FALSE(w->IsShown()) << w->GetLabel();
    // The pages are taken out of the notebook rather than hidden, so FindPage no longer knows them
    // and the count is 4 instead of 6.
    EXPECT_EQ(f.m_notebook->FindPage(f.m_filesPage), wxNOT_FOUND);
    EXPECT_EQ(f.m_notebook->FindPage(f.m_motorPage), wxNOT_FOUND);
    EXPECT_EQ(f.m_notebook->GetPageCount(), 4u);

    SelectDevice(1);
    ASSERT_EQ(f.CurrentZoltIndex(), 1);
    for (wxWindow* w : modelRows) EXPECT_TRUE(w->IsShown()) << w->GetLabel();
    ASSERT_EQ(f.m_notebook->GetPageCount(), 6u);
    // The position matters: the two pages must return to indexes 3 and 4, not to the end. Once put
    // back, the Files page is titled Audio Files, whereas a window opened on this model shows
    // Files, as FullModelKeepsItsPagesAsBuilt expects.
    EXPECT_EQ(f.m_notebook->GetPage(3), f.m_filesPage);
    EXPECT_EQ(f.m_notebook->GetPageText(3), "Audio Files");
    EXPECT_EQ(f.m_notebook->GetPage(4), f.m_motorPage);
    EXPECT_EQ(f.m_notebook->GetPageText(4), "Motor Configuration");

    // A second removal, after the pages were put back, must work like the first.
    SelectDevice(0);  // and away again
    EXPECT_EQ(f.m_notebook->GetPageCount(), 4u);
}

// Taking the Files and Motor pages out turns the notebook to another page by
// itself; whatever page it lands on has its controls and shows the Zolt.
TEST_F(SettingsPage, ThePageOnShowAfterAModelChangeIsBuilt) {
    addDevice(0xA216);
    addDevice(0x2701, 0x7F000);
    for (const bool files : {true, false}) {
        SCOPED_TRACE(files ? "from the Files page" : "from the Motor page");
        // The base class's Open, because the fixture's own would turn to the Settings page first,
        // and a page already built that way could hide a missing build later.
        QELUIApp& f = MainWindowTest::Open();
        ShowPage(files ? f.m_filesPage : f.m_motorPage);
        SelectDevice(1);
        ASSERT_EQ(f.CurrentZoltIndex(), 1);
        wxWindow* shown = f.m_notebook->GetCurrentPage();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(f.IsPageBuilt(shown)) << f.m_notebook->GetPageText(f.m_notebook->GetSelection());
        EXPECT_FALSE(shown->GetChildren().empty());
        // The next round needs a new window, since pages built in this one would stay built.
        CloseWindow();
    }
}

TEST_F(SettingsPage, FullModelKeepsItsPagesAsBuilt) {
    addDevice(0xA216);
    // No model change happens here, so page 3 keeps the title it was built with.
    QELUIApp& f = Open();
    ASSERT_EQ(f.m_notebook->GetPageCount(), 6u);
    EXPECT_EQ(f.m_notebook->GetPageText(3), "Files");
    EXPECT_EQ(f.m_notebook->GetPage(4), f.m_motorPage);
}

TEST_F(SettingsPage, BluetoothSettingsOnlyForModelsWithARadio) {
    const struct {
        uint16_t product;
        bool enabled;
    } cases[] = {{0x2208, false}, {0xA216, true}, {0xA404, true}, {0x2701, false}, {0x1200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.product);
        sim::SimulatedZolt& device = addDevice(c.product);
        QELUIApp& f = Open();
        EXPECT_EQ(f.m_bluetoothSettingsButton->IsEnabled(), c.enabled);
        CloseWindow();
        // Unplugged once its window is closed, so the next round's window finds only the next
        // model.
        device.plugged = false;
    }
}

TEST_F(SettingsPage, ModelWithoutFirmwareVersionShowsNoFirmwareText) {
    addDevice(0x1200);
    QELUIApp& f = Open();
    // The whole sentence goes, not just the version number inside it.
    EXPECT_EQ(f.m_firmwareText->GetLabel(), "");
}

TEST_F(SettingsPage, DialogButtonsEditTheWorkingConfigurationOfTheCurrentZolt) {
    sim::SimulatedZolt& device = addDevice();
    QELUIApp& f = Open();

    // Click returns only when the modal dialog has closed, so the work to do in it is handed to
    // wxTEST_DIALOG beforehand.
    wxTEST_DIALOG(Click(f.m_irSettingsButton), PressOkAfter<IRSettingsDialog>([&](IRSettingsDialog& d) {
                      EXPECT_EQ(d.GetParent(), static_cast<wxWindow*>(&f));
                      d.m_sensorMode[2]->SetValue(true);
                      d.m_lockoutMode[1]->SetValue(true);
                  }));
    // The power slider runs backwards: position 1 is stored as 5 - 1 = 4.
    wxTEST_DIALOG(
        Click(f.m_bluetoothSettingsButton),
        PressOkAfter<BLESettingsDialog>([](BLESettingsDialog& d) { d.m_connectedSlider->SetValue(1); }));
    wxTEST_DIALOG(Click(f.m_startupBrightnessButton),
                  PressOkAfter<BrightnessSettingsDialog>([](BrightnessSettingsDialog& d) {
                      // Position 40 is stored as 40 * 255 / 100 = 102. All ten channels being
                      // equal, 102 also becomes the common value.
                      for (wxSlider* s : d.m_channelSliders) s->SetValue(40);
                  }));
    EXPECT_EQ(Working().irSensorMode, 2);
    EXPECT_EQ(Working().irLockoutMode, 1);
    EXPECT_EQ(Working().blePowerConnected, 4);
    EXPECT_EQ(Working().startupBrightnessAll, 102);
    EXPECT_EQ(device.settings.irSensorMode, 0) << "nothing is sent before the save";

    EXPECT_NO_DIALOG(f.SaveChanges());
    EXPECT_EQ(device.settings.irSensorMode, 2);
    EXPECT_EQ(device.settings.blePowerConnected, 4);
    EXPECT_EQ(device.settings.brightnessAll, 102);
    EXPECT_EQ(device.settings.brightness[0], 102);
    // The sensor mode has its own field on the device, but the lockout mode sits in the flags byte
    // and must be unpacked first.
    ZoltConfig stored;
    stored.setFlagsByte(device.settings.flags);
    EXPECT_EQ(stored.irLockoutMode, 1);
}

}  // namespace
